// The whole start-up step in installed copies of this program: each child finds its own folder
// as the program folder and the Hostcore folder, as an installed host does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Registry.h"
#include "unit/platform_services/NoDisplay.h"
#include "unit/platform_services/TempDir.h"
#include "unit/startup/InstalledCopy.h"

using namespace startuptest;

namespace {

// Each test lays out a program folder under its own temporary directory, runs the copy there as a
// child and compares the values it prints. The child's machine settings go under "root" in the
// same directory, next to "app", so the parent can open them once the child has ended.
class InitSystemTest : public ::testing::Test {
protected:
    // The trailing slash matters: the helpers append relative names straight to it, and the
    // expected engine paths are built the same way.
    void SetUp() override { folder = dir.path() + "/app/"; }
    std::string Install(const std::string& core) {
        std::string program = InstallCopy(folder);
        // The settings file is the full program path plus ".ini". "0" comes back as core "CEF" and
        // "1" as "IE". The unnamed stream closes at the end of the statement, so the text is on
        // disk before a child starts.
        std::ofstream(program + ".ini") << "[system]\nCore=" << core << "\n";
        std::ofstream(folder + "probe.txt") << "probe";
        return program;
    }
    void PlaceEngine(const std::string& built, const std::string& relative) {
        // copy_file does not make missing folders, so a target such as "CefLib/libcvengine.so"
        // needs its parent first.
        std::filesystem::create_directories(std::filesystem::path(folder + relative).parent_path());
        std::filesystem::copy_file(BuiltFile(built), folder + relative);
    }
    ChildRun Run(const std::string& program) {
        return RunChild(program, "initsystem", {"CORVANE_SYSTEM_ROOT=" + dir.path() + "/root"});
    }
    std::uint32_t EmulationValue() const {
        // This must name the same root that Run hands to the child. It is set only around the
        // read, so the rest of the parent does not see it.
        setenv("CORVANE_SYSTEM_ROOT", (dir.path() + "/root").c_str(), 1);
        platform::Registry reg(platform::RegHive::LocalMachine);
        auto v = reg.ReadDWord("Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION",
                               "unit_startup");
        unsetenv("CORVANE_SYSTEM_ROOT");
        // A value that was not written reads as 0 and so fails the comparisons with 8000.
        return v.value_or(0);
    }

    TempDir dir;
    std::string folder;
};

// A usable library lies in second place, yet the engine path stays empty: a refused first
// candidate ends the search. The refusal is no failed start either, as result stays 1 while cef is
// 0.
TEST_F(InitSystemTest, ModuleOfAnotherVersionFallsBackToIe) {
    const std::string program = Install("0");
    PlaceEngine("fixtures/engine_partial/libcvengine.so", "CefLib/libcvengine.so");
    PlaceEngine("libcvengine.so", "libcvengine.so");  // found after the one in CefLib
    ChildRun run = Run(program);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.values["result"], "1");
    EXPECT_EQ(run.values["cef"], "0");
    EXPECT_EQ(run.values["core"], "CEF") << "the configured engine stays published";
    EXPECT_EQ(run.values["engine"], "");
    EXPECT_EQ(run.values["native"], "");
    EXPECT_EQ(run.values["document"], "probe") << "the document engine has the scheme in-process";
    EXPECT_EQ(run.values["plugins"], "1");
    EXPECT_EQ(EmulationValue(), 8000u);
}

TEST_F(InitSystemTest, EngineWithoutDisplayFallsBackToIe) {
    ForgetDisplay();  // the child inherits it
    const std::string program = Install("0");
    PlaceEngine("libcvengine.so", "libcvengine.so");
    PlaceEngine("fixtures/weblogin/libCvWebLogin.so", "libCvWebLogin.so");
    // Run passes only the system root, so this test calls RunChild itself to name the log as well.
    const std::string calls = dir.path() + "/weblogin.log";
    ChildRun run = RunChild(program, "initsystem",
                            {"CORVANE_SYSTEM_ROOT=" + dir.path() + "/root", "WEBLOGIN_FIXTURE_LOG=" + calls});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.values["result"], "1");
    EXPECT_EQ(run.values["cef"], "0");
    EXPECT_EQ(run.values["core"], "CEF");
    EXPECT_EQ(run.values["engine"], folder + "libcvengine.so") << "loaded, but it cannot start";
    EXPECT_EQ(run.values["native"], "");
    EXPECT_EQ(run.values["document"], "probe") << "the document engine has the scheme in-process";
    EXPECT_EQ(EmulationValue(), 8000u);
    // The web-login library still learns where the offline login page lies.
    std::ifstream in(calls);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::vector<std::string> expected = {"attach registered module", "object working",
                                               "offline file://" + folder + "offLine/weblogin_offline.html terminated"};
    // The whole list is compared, so a missing, extra or reordered call fails too.
    EXPECT_EQ(lines, expected);
}

// A usable engine lies beside the program, so the empty engine path shows that the setting alone
// keeps it from being loaded.
TEST_F(InitSystemTest, SettingsAskingForIeSearchNothing) {
    const std::string program = Install("1");
    PlaceEngine("libcvengine.so", "libcvengine.so");
    ChildRun run = Run(program);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.values["result"], "1");
    EXPECT_EQ(run.values["cef"], "0");
    EXPECT_EQ(run.values["core"], "IE");
    EXPECT_EQ(run.values["engine"], "");
    EXPECT_EQ(run.values["native"], "");
    EXPECT_EQ(run.values["document"], "probe") << "the document engine has the scheme in-process";
    // Install never makes this folder. It is there after the fallback from a refused engine, but
    // not when the settings ask for IE.
    EXPECT_EQ(run.values["plugins"], "0");
    EXPECT_EQ(EmulationValue(), 8000u);
}

}  // namespace
