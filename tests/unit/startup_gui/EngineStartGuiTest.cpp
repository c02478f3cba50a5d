/*
 * Starts the engine where a display is present: once through the whole start-up step in an
 * installed copy, and once by loading the library in this process. Both tests fail at once without
 * DISPLAY instead of being skipped. The second leaves the engine loaded, which later code in the
 * same process will find.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Hostcore/startup/EngineLibrary.h"
#include "unit/platform_services/TempDir.h"
#include "unit/startup/InstalledCopy.h"

using namespace startuptest;

namespace {

TEST(EngineStart, EngineBesideTheProgramStartsAndServesTheNativeScheme) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TempDir dir;
    const std::string folder = dir.path() + "/app/";
    const std::string program = InstallCopy(folder);
    std::ofstream(program + ".ini") << "[system]\nCore=0\n";
    std::filesystem::create_directories(folder + "CefLib");
    std::filesystem::copy_file(BuiltFile("libcvengine.so"), folder + "CefLib/libcvengine.so");

    // Nothing in the test makes "root", so its absence at the end shows that the child wrote no
    // machine values.
    ChildRun run = RunChild(program, "initsystem", {"CORVANE_SYSTEM_ROOT=" + dir.path() + "/root"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.values["result"], "1");
    EXPECT_EQ(run.values["cef"], "1");
    EXPECT_EQ(run.values["core"], "CEF");
    EXPECT_EQ(run.values["engine"], folder + "CefLib/libcvengine.so");
    EXPECT_EQ(run.values["native"], folder) << "the scheme's root is the program folder";
    EXPECT_EQ(run.values["plugins"], "1");
    // The IE values are left alone when the engine runs.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/root"));
}

TEST(EngineStart, AStartedEngineAnswersAtOnceEvenWhenItsFileIsGone) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    ::setenv("CORVANE_DRIVES", "", 1);  // no drive's Corvane folder takes part
    TempDir dir;
    const std::string folder = dir.path() + "/";
    std::filesystem::copy_file(BuiltFile("libcvengine.so"), folder + "libcvengine.so");
    // This first load needs the file; the later ones succeed without it and even with a folder
    // that does not exist, so their answer comes from the state of the process.
    ASSERT_TRUE(LoadCefLibraryDefault(folder, nullptr, {}));
    // Removing the file does not disturb a library that is already mapped.
    std::filesystem::remove(folder + "libcvengine.so");
    EXPECT_TRUE(LoadCefLibraryDefault(folder, nullptr, {}));
    EXPECT_TRUE(LoadCefLibraryDefault("/nonexistent/", nullptr, {}));
    ::unsetenv("CORVANE_DRIVES");
}

}  // namespace
