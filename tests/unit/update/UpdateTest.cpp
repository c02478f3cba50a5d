#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Hostcore/portico/OnlineUpdate.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/update/InstallerBoot.h"
#include "Hostcore/update/RkAuthorize.h"
#include "Hostcore/update/UpdateSequence.h"
#include "unit/platform_services/TempDir.h"
#include "unit/update/UpdateFixtures.h"

using namespace updatetest;

namespace {

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(program.path() + "/app");
        // The trailing slash is needed, since file names are appended to this string directly.
        folder = program.path() + "/app/";
        log = program / "calls.log";
        setenv("RKGATE_FIXTURE_LOG", log.c_str(), 1);
        // Some tests set the mode or the result and TearDown leaves them, so they are cleared here
        // before the next test.
        unsetenv("RKGATE_FIXTURE_MODE");
        unsetenv("RKGATE_FIXTURE_RESULT");
        setenv("CORVANE_SYSTEM_ROOT", systemRoot.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("RKGATE_FIXTURE_LOG");
        unsetenv("CORVANE_SYSTEM_ROOT");
    }
    // To be called before TRkAuthorize is constructed, as the tests with a library do.
    void InstallLibrary() { CopyFile(FixtureFile("rkgate/libRkgate.so"), folder + "libRkgate.so"); }
    TUpdateRequest Request() const {
        TUpdateRequest r;
        r.programFolder = folder;
        r.programFileName = "Deskshell";
        // The title holds both separators of the parameter text, = and ;, so the sequence has to
        // escape them.
        r.title = "税务=申报;端";
        r.productCode = "P01";
        r.version = "1.2.3";
        r.taxOfficeCode = "14400100000";
        return r;
    }

    TempDir program;
    TempDir systemRoot;
    std::string folder;
    std::string log;
};

TEST_F(UpdateTest, SequenceCallsTheLibraryInOrderWithItsTexts) {
    const std::string boot = InstallerBootFile();
    std::filesystem::create_directories(std::filesystem::path(boot).parent_path());
    const std::string started = systemRoot / "boot-started";
    WriteFile(boot, "#!/bin/sh\ntouch '" + started + "'\n");
    // Without the execute permission the script could not be started.
    std::filesystem::permissions(boot, std::filesystem::perms::owner_all);
    InstallLibrary();

    TRkAuthorize authorize(folder);
    EXPECT_TRUE(RunUpdateSequence(authorize, Request()));

    // Escaped form of the title: = becomes &eq% and ; becomes &lim%.
    const std::string title = "ProductName=税务&eq%申报&lim%端";
    const std::string regParams = "ShowUpdateUI=1;" + title;
    const std::string upParams = "mainProductID=P01;SWJG_DM=14400100000;";
    // The number before a parameter text is its length in bytes: "ShowUpdateUI=1;" has 15, and the
    // upgrade text 18 + 20 = 38.
    std::vector<std::string> expected = {
        "InitializeAuthorize|15|ShowUpdateUI=1;",
        "RegBackgroundUpdate|" + folder + "|Deskshell|" + folder + "libHostcore.so|" +
            std::to_string(regParams.size()) + "|" + regParams,
        "UpgradeOnline|P01|P01=V1.2.3||" + std::to_string(upParams.size()) + "|" + upParams,
    };
    EXPECT_EQ(ReadLines(log), expected);

    // The installer boot program is started and not waited for.
    for (int i = 0; i < 200 && !std::filesystem::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // The wait above gives the script up to 200 times 25 ms, five seconds, and ends early once the
    // marker file exists.
    EXPECT_TRUE(std::filesystem::exists(started));
}

TEST_F(UpdateTest, SequenceAnswersTheUpgradeResult) {
    InstallLibrary();
    setenv("RKGATE_FIXTURE_RESULT", "7", 1);
    TRkAuthorize authorize(folder);
    // All three calls are made, yet the non-zero result makes the sequence answer false.
    EXPECT_FALSE(RunUpdateSequence(authorize, Request()));
    EXPECT_EQ(ReadLines(log).size(), 3u);  // no installer boot program: the update still goes on
}

TEST_F(UpdateTest, MissingLibraryAnswersWithoutCalls) {
    struct Case {
        const char* name;
        bool updater;
        std::int32_t initialize;
    };
    // The order counts: both rounds share one folder and the updater file is not removed, so the
    // empty case must come first.
    for (const Case& c : {Case{"nothing", false, 99}, Case{"updater only", true, 0}}) {
        SCOPED_TRACE(c.name);
        if (c.updater) WriteFile(folder + "RkEnvUpdate", "");
        TRkAuthorize authorize(folder);
        EXPECT_EQ(authorize.FDLLHandle, nullptr);
        std::string params = "ShowUpdateUI=1;";
        EXPECT_EQ(authorize.CheckSdkFiles(), c.initialize);
        EXPECT_EQ(authorize.Initialize(params), c.initialize);
        EXPECT_EQ(authorize.RegBackgroundUpdate(folder, "Deskshell", folder, params), -1);
        EXPECT_EQ(authorize.UpgradeOnline("P01", "P01=V1", "", params), -1);
        // Calls that reach no library leave the caller's text as it was.
        EXPECT_EQ(params, "ShowUpdateUI=1;");
        EXPECT_FALSE(RunUpdateSequence(authorize, Request()));
        EXPECT_TRUE(ReadLines(log).empty());
    }
}

TEST_F(UpdateTest, ParameterTextIsCutToTheBufferOnACharacterBoundary) {
    InstallLibrary();
    TRkAuthorize authorize(folder);
    // 102,398 bytes and a three-byte character: the character does not fit before the zero.
    std::string params = std::string(kFuncParamsBufferSize - 2, 'a') + "中";
    ASSERT_EQ(authorize.Initialize(params), 0);
    // The parameter is also the way back: after a successful call it holds the library's answer.
    EXPECT_EQ(params, "Entry=InitializeAuthorize;Result=0;");
    std::string cut = std::string(kFuncParamsBufferSize + 5000, 'b');
    ASSERT_EQ(authorize.UpgradeOnline("P", "P=V1", "", cut), 0);
    auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 2u);
    // 102,398 bytes plus 3 would be 102,401, over the 102,399 that fit before the zero, so the
    // whole character goes rather than a part of it.
    EXPECT_EQ(lines[0], "InitializeAuthorize|102398|" + std::string(kFuncParamsBufferSize - 2, 'a'));
    EXPECT_EQ(lines[1], "UpgradeOnline|P|P=V1||102399|" + std::string(kFuncParamsBufferSize - 1, 'b'));
}

TEST_F(UpdateTest, AnswersAreBoundedByTheBufferAndFailuresAnswerMinusOne) {
    InstallLibrary();
    TRkAuthorize authorize(folder);

    setenv("RKGATE_FIXTURE_MODE", "fill", 1);
    std::string params = "ShowUpdateUI=1;";
    EXPECT_EQ(authorize.RegBackgroundUpdate(folder, "Deskshell", folder, params), 0);
    // The longest possible answer is one byte shorter than the buffer, the last byte being the
    // zero.
    EXPECT_EQ(params, std::string(kFuncParamsBufferSize - 1, 'x'));

    setenv("RKGATE_FIXTURE_MODE", "throw", 1);
    params = "ShowUpdateUI=1;";
    EXPECT_EQ(authorize.UpgradeOnline("P01", "P01=V1", "", params), -1);
    EXPECT_EQ(authorize.Initialize(params), -1);
    // Two calls failed with the same string, and neither changed it.
    EXPECT_EQ(params, "ShowUpdateUI=1;");
}

TEST(TaxOfficeCode, KeepsElevenCharacters) {
    struct Case {
        const char* area;
        const char* code;
    };
    // The code is a 1 followed by the area, filled with zeros or cut to eleven characters: 44001
    // gives 1 + 44001 + 00000, and a longer area keeps its first ten digits.
    for (const Case& c : {Case{"", "10000000000"}, Case{"44001", "14400100000"},
                          Case{"12345678901234", "11234567890"}}) {
        // The area code sits in state shared by the whole process, so it is reset before each case
        // and once more at the end.
        ResetPorticoForTests();
        GetPortico().ControlParams.AreaCode = c.area;
        EXPECT_EQ(GetTaxOfficeCode(), c.code) << c.area;
    }
    ResetPorticoForTests();
}

}  // namespace
