/*
 * Checks where the engine library is looked for, in which order, and what happens when it is
 * missing or unusable. Two temporary folders stand for the program folder and the system root, and
 * the tests place files in them to steer the search. The search itself goes by the files present,
 * so one-byte files serve there, while the loading tests use modules built beside the test
 * program. A library that is not found gives false; one that is found but cannot be used throws.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Hostcore/startup/EngineLibrary.h"
#include "platform/Error.h"
#include "unit/platform_services/TempDir.h"
#include "unit/startup/InstalledCopy.h"

namespace {

// Makes the missing parent folders as well, because opening the stream would not create them.
void Touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
}

class EngineSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CORVANE_SYSTEM_ROOT", root.path().c_str(), 1);
        setenv("CORVANE_DRIVES", "", 1);
        // The trailing slash is needed, as file names are appended to this text directly.
        program = app.path() + "/";
    }
    void TearDown() override {
        unsetenv("CORVANE_SYSTEM_ROOT");
        unsetenv("CORVANE_DRIVES");
        // The library state lives outside the fixture, so it is reset here before the next test
        // looks at it.
        ResetCefLibraryForTests();
    }
    TempDir root;
    TempDir app;
    std::string program;
};

TEST_F(EngineSearchTest, CandidatesInTheirOrder) {
    const std::string r = root.path();
    // The program's own folder comes before the system places. The three system paths appear
    // twice, and the list keeps the repeats instead of merging them.
    std::vector<std::string> expected = {
        program + "CefLib/libcvengine.so",
        program + "libcvengine.so",
        r + "/Corvane/CommonFiles/CefLib/3.1650/libcvengine.so",
        r + "/Corvane/CommonFiles/CefLib/libcvengine.so",
        r + "/Corvane/CefLib/libcvengine.so",
        r + "/Corvane/CommonFiles/CefLib/3.1650/libcvengine.so",
        r + "/Corvane/CommonFiles/CefLib/libcvengine.so",
        r + "/Corvane/CefLib/libcvengine.so",
    };
    EXPECT_EQ(CefLibCandidates(program), expected);
    // Without any file the drive's answer is its last candidate.
    EXPECT_EQ(CefLibPathOnDrive('C'), r + "/Corvane/CefLib/libcvengine.so");
    // Drive Q gets an empty answer, unlike drive C, which names its last candidate even when no
    // file is there.
    EXPECT_EQ(CefLibPathOnDrive('Q'), "");
}

TEST_F(EngineSearchTest, FirstExistingFileWins) {
    // Ordered by precedence; the numbers in each case's present and found are indexes into this
    // list.
    const std::vector<std::string> places = {
        program + "CefLib/libcvengine.so",                                 // 0
        program + "libcvengine.so",                                        // 1
        root.path() + "/Corvane/CommonFiles/CefLib/3.1650/libcvengine.so",  // 2
        root.path() + "/Corvane/CommonFiles/CefLib/libcvengine.so",         // 3
        root.path() + "/Corvane/CefLib/libcvengine.so",                     // 4
    };
    struct Case {
        std::vector<int> present;
        int found;  // -1: none
    };
    const Case cases[] = {
        {{}, -1},     {{0, 1, 2, 3, 4}, 0}, {{1, 2}, 1}, {{2, 3, 4}, 2},
        {{3, 4}, 3}, {{4}, 4},              {{1, 4}, 1}, {{0}, 0},
    };
    // The cases share the same folders, so all five places are emptied first. Otherwise the file
    // at place 0 from the second case would still win in the third, where 1 is expected.
    for (const Case& c : cases) {
        std::filesystem::remove_all(app.path() + "/CefLib");
        std::filesystem::remove(program + "libcvengine.so");
        std::filesystem::remove_all(root.path() + "/Corvane");
        for (int i : c.present) Touch(places[i]);
        EXPECT_EQ(FindCefLibrary(program), c.found < 0 ? "" : places[c.found]) << ::testing::PrintToString(c.present);
    }
}

// A bare test for existence would stop at the folder. The search has to pass over it and go on to
// the file in its last place.
TEST_F(EngineSearchTest, AFolderOfTheLibrarysNameIsNoLibrary) {
    std::filesystem::create_directories(program + "CefLib/libcvengine.so");
    Touch(root.path() + "/Corvane/CefLib/libcvengine.so");
    EXPECT_EQ(FindCefLibrary(program), root.path() + "/Corvane/CefLib/libcvengine.so");
}

TEST_F(EngineSearchTest, NoLibraryMeansNoEngine) {
    EXPECT_FALSE(LoadCefLibraryDefault(program, nullptr, {}));
    EXPECT_EQ(CefLibraryState().handle, nullptr);
}

TEST_F(EngineSearchTest, OnlyTheFoundAbsolutePathIsLoaded) {
    // The engine module lies beside this program, where the system's own search would find it.
    ASSERT_TRUE(std::filesystem::exists(startuptest::BuiltFile("libcvengine.so")));
    // The first path is a bare name, which dlopen would look up in its own search folders; the
    // second is absolute but has no file. Both must throw and leave the handle null instead of
    // ending with some other copy.
    for (const std::string& path : {std::string("libcvengine.so"), program + "libcvengine.so"}) {
        EXPECT_THROW(LoadCefLibrary(path, nullptr, {}), ECorvane) << path;
        EXPECT_EQ(CefLibraryState().handle, nullptr);
    }
}

TEST_F(EngineSearchTest, ModuleLackingAnEntryIsAnInvalidVersionAndIsFreed) {
    const std::string partial = startuptest::BuiltFile("fixtures/engine_partial/libcvengine.so");
    try {
        LoadCefLibrary(partial, nullptr, {});
        // Reached only when the load did not throw. The try block is written out so that the
        // message can be compared too.
        ADD_FAILURE() << "no error";
    } catch (const ECorvane& e) {
        EXPECT_STREQ(e.what(), "Invalid CEF Library version");
    }
    EXPECT_EQ(CefLibraryState().handle, nullptr);
    // With RTLD_NOLOAD, dlopen returns a handle only if the module is still in the process, so
    // null shows it was unloaded. A non-null result adds a reference, which the dlclose below
    // gives back.
    void* still = dlopen(partial.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    if (still) dlclose(still);
    // Found by the search, the error reaches the engine start, which falls back on it.
    std::filesystem::create_directories(program + "CefLib");
    std::filesystem::copy_file(partial, program + "CefLib/libcvengine.so");
    EXPECT_THROW(LoadCefLibraryDefault(program, nullptr, {}), ECorvane);
}

}  // namespace
