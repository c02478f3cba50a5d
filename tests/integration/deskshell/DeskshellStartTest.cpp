// The host program started as a user starts it, without a display: over a stand-in framework
// that journals the start-up calls, and as two real instances of one application.
#include <gtest/gtest.h>

#include <algorithm>

#include "integration/deskshell/DeskshellInstall.h"
#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "platform/NamedMutex.h"
#include "platform/Window.h"

namespace {

using deskshelltest::TFramework;
using deskshelltest::TInstall;

// Takes the display away from the started program even if the test itself runs under one.
const std::vector<std::string> kHeadless = {"-DISPLAY", "-WAYLAND_DISPLAY", "CORVANE_HEADLESS=1"};

std::vector<std::string> Env(std::vector<std::string> more) {
    // Put in front, because Start lets later entries win and a test can thus override them.
    more.insert(more.begin(), kHeadless.begin(), kHeadless.end());
    return more;
}

// The journal's calls (log lines left out), each cut to its export's name.
std::vector<std::string> Calls(const std::vector<std::string>& journal) {
    std::vector<std::string> calls;
    // "UpdateApp [] -1" becomes "UpdateApp"; a line without a space is kept whole.
    for (const std::string& line : journal)
        if (line.rfind("log: ", 0) != 0) calls.push_back(line.substr(0, line.find(' ')));
    return calls;
}

bool Has(const std::vector<std::string>& journal, const std::string& line) {
    return std::find(journal.begin(), journal.end(), line) != journal.end();
}

// The id names a lock shared across the user's sessions, so it has to differ between tests, by the
// word given, and between test programs, by the process id.
std::string UniqueAppId(const char* what) { return std::string("deskshell-test-") + what + "-" + std::to_string(::getpid()); }

TEST(DeskshellStart, FirstInstanceCallsTheFrameworkInItsOrderAndRecordsTheInstallation) {
    TInstall install(TFramework::StandIn);
    const std::string manifest = "{\"AppID\":\"" + UniqueAppId("order") + "\",\"AppTitle\":\"t\"}";
    install.WriteManifest(manifest);
    const pid_t pid = install.Start({}, Env({"STANDIN_VALUES=DyncConfig|DyncParams|ProductCode|P-42;"
                                             "Portico|System|ver|3.5;Portico|System|PopForm|http://wrap/"}));
    ASSERT_EQ(install.Wait(pid, 20000), 0) << install.Log();
    // Read after the program ended, so the journal is complete.
    const auto journal = install.Journal();
    EXPECT_EQ(Calls(journal), (std::vector<std::string>{"InitWebCore", "UpdateApp", "RegContext", "InitMainForm", "AppRun"}))
        << ::testing::PrintToString(journal);
    // The checks below read the first line, so an empty journal has to stop the test here.
    ASSERT_FALSE(journal.empty());
    // The manifest as JSON, the application window, not the main form; an update of nothing.
    EXPECT_NE(journal[0].find(" 0 instance [" + manifest + "]"), std::string::npos) << journal[0];
    // The field after the name is the application window; a line beginning with "InitWebCore 0 "
    // would mean there was none.
    EXPECT_NE(journal[0].rfind("InitWebCore 0 ", 0), 0u) << "no application window: " << journal[0];
    EXPECT_TRUE(Has(journal, "UpdateApp [] -1"));
    EXPECT_TRUE(Has(journal, "RegContext MivoContext object"));
    EXPECT_TRUE(Has(journal, "InitMainForm 0 event []"));
    // The installation facts under the product code.
    const std::string reg = install.Registry();
    // The store writes each backslash doubled, and the C++ literal doubles it again, hence four
    // here for one in the key.
    EXPECT_NE(reg.find("SOFTWARE\\\\Corvane\\\\P-42"), std::string::npos) << reg;
    for (const std::string& value : {install.Folder(), std::string("P-42"), std::string("3.5"), std::string("Deskshell")})
        EXPECT_NE(reg.find("\"data\": \"" + value + "\""), std::string::npos) << value << "\n" << reg;
}

TEST(DeskshellStart, AFrameworkWithoutAnUpdateLogsItAndGoesOn) {
    TInstall install(TFramework::StandInWithoutUpdate);
    install.WriteManifest("{\"AppID\":\"" + UniqueAppId("noupdate") + "\"}");
    const pid_t pid = install.Start({}, Env({}));
    ASSERT_EQ(install.Wait(pid, 20000), 0);
    const auto journal = install.Journal();
    // The logged text says that the update did not succeed. The exit code 0 above shows that this
    // does not stop the start.
    EXPECT_TRUE(Has(journal, "log: 升级未能成功！")) << ::testing::PrintToString(journal);
    // The same order as with a full framework, only without UpdateApp.
    EXPECT_EQ(Calls(journal), (std::vector<std::string>{"InitWebCore", "RegContext", "InitMainForm", "AppRun"}));
    // Without a product code the facts go under "NULL".
    EXPECT_NE(install.Registry().find("SOFTWARE\\\\Corvane\\\\NULL"), std::string::npos);
}

TEST(DeskshellStart, AnEngineSubProcessOnlyStartsTheFramework) {
    struct Case {
        std::vector<std::string> args;
        bool subProcess;
    };
    // The mark is a lower-case "prefetch:" in the last argument, with or without dashes in front;
    // both 1 and 7 after it are accepted. A --type argument alone does not make a sub-process.
    const Case cases[] = {
        {{"--type=renderer", "--prefetch:1"}, true},
        {{"prefetch:7"}, true},
        {{"prefetch:1", "--type=renderer"}, false},  // only the last argument counts
        {{"--PREFETCH:1"}, false},
    };
    for (const Case& c : cases) {
        // A fresh install for each case, so that its journal and registry hold nothing from the
        // case before.
        TInstall install(TFramework::StandIn);
        install.WriteManifest("{\"AppID\":\"" + UniqueAppId("sub") + "\"}");
        const pid_t pid = install.Start(c.args, Env({}));
        ASSERT_EQ(install.Wait(pid, 20000), 0);
        const auto journal = install.Journal();
        if (c.subProcess) {
            ASSERT_EQ(Calls(journal), std::vector<std::string>{"InitWebCore"}) << c.args.back();
            // The flag is 1 and the manifest empty, where the first instance passes 0 and the
            // manifest's text.
            EXPECT_NE(journal[0].find(" 1 instance []"), std::string::npos) << journal[0];
            EXPECT_EQ(install.Registry(), "") << "no installation facts in a sub-process";
        } else {
            // Five calls are the full start: InitWebCore, UpdateApp, RegContext, InitMainForm and
            // AppRun.
            EXPECT_EQ(Calls(journal).size(), 5u) << c.args.back();
        }
    }
}

TEST(DeskshellStart, AMissingManifestIsReportedBeforeAnyWindow) {
    TInstall install(TFramework::StandIn);
    // No manifest was written, and the constructor got no application folder to copy one from.
    const pid_t pid = install.Start({}, Env({}));
    EXPECT_EQ(install.Wait(pid, 20000), 1);
    // An empty list shows that the program gave up before its first call into the framework.
    EXPECT_EQ(Calls(install.Journal()), std::vector<std::string>{});
}

TEST(DeskshellStart, ASecondStartHandsOverToTheRunningInstanceAndEnds) {
    TInstall install(TFramework::Real);
    install.WriteFile("index.html", "<html><body>first</body></html>");
    // The debug log is switched on because this test follows both instances by their log lines.
    install.WriteManifest("{\"AppID\":\"" + UniqueAppId("handover") +
                          "\",\"macro\":{},\"IndexPage\":\"file://$(AppDir)index.html\",\"Browser\":{\"EnableDebugLog\":\"true\"}}");
    const pid_t first = install.Start({}, Env({}));
    // The awaited line marks the end of the start-up. The wait also ends when the process is gone,
    // so a failed start is reported at once and not after 30 seconds.
    ASSERT_TRUE(WaitFor([&] { return install.LogHas("启动结束!") || !install.Running(first); }, 30000)) << install.Log();
    ASSERT_TRUE(install.Running(first)) << install.Log();
    const pid_t second = install.Start({}, Env({}));
    // Exit code 0xFFFFFFFF once the running instance answered with its main window.
    EXPECT_EQ(install.Wait(second, 20000), 255) << install.Log();
    // Written by the running instance when the second one's request to restore reaches it.
    EXPECT_TRUE(install.LogHas("收到Restore")) << install.Log();
    EXPECT_TRUE(install.Running(first));
    // The second one started nothing of the framework.
    std::string log = install.Log();
    // Both instances log into the same folder, so a full start of the second would add another
    // such line. Moving on by one after a match keeps the search from finding the same one again.
    std::size_t starts = 0;
    for (std::size_t at = 0; (at = log.find("启动结束!", at)) != std::string::npos; ++at) ++starts;
    EXPECT_EQ(starts, 1u) << log;
}

TEST(DeskshellStart, AnOutsideProgramThatAsksIsToldTheContextWindow) {
    TInstall install(TFramework::Real);
    const std::string appId = UniqueAppId("announce");
    install.WriteManifest("{\"AppID\":\"" + appId + "\",\"Browser\":{\"EnableDebugLog\":\"true\"}}");
    ::setenv("CORVANE_WINDOW_SESSION", install.Session().c_str(), 1);
    const pid_t host = install.Start({}, Env({}));
    ASSERT_TRUE(WaitFor([&] { return install.LogHas("启动结束!") || !install.Running(host); }, 30000)) << install.Log();
    // This test is the outside program: it asks by broadcast and waits for message 3025.
    platform::HWND announced = 0;
    // Created after the session variable was set above, so this window belongs to the same window
    // session as the host started by Start.
    platform::HWND asker = platform::CreateWindow(
        platform::WindowParams{"Asker", "", 0, 0, false},
        [&](platform::HWND, platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) -> platform::LRESULT {
            // The answer repeats the 3 sent with the broadcast and carries the context window's
            // handle in lParam.
            if (msg == 3025 && wParam == 3) announced = static_cast<platform::HWND>(lParam);
            return 0;
        });
    platform::UINT recipients = platform::BSM_APPLICATIONS;
    // The message number is registered under the application's id, which both sides know. The
    // asker's handle travels along as the address for the answer, and the flags post the message
    // without waiting and leave out this test's own task.
    platform::BroadcastSystemMessage(platform::BSF_POSTMESSAGE | platform::BSF_IGNORECURRENTTASK, &recipients,
                                     platform::RegisterWindowMessage(appId), 3, static_cast<platform::LPARAM>(asker));
    WaitFor([&] {
        // The answer comes as a message to this thread, so messages have to be processed within
        // the wait or the handler would never run.
        platform::ProcessPendingMessages();
        return announced != 0;
    }, 10000);
    std::uint32_t pid = 0;
    EXPECT_NE(platform::GetWindowThreadProcessId(announced, &pid), 0u);
    // Shows that the announced window belongs to the started host and not to some other process.
    EXPECT_EQ(pid, static_cast<std::uint32_t>(host));
    EXPECT_EQ(platform::GetClassName(announced), "TMivoContext");
    EXPECT_TRUE(install.LogHas("收到广播")) << install.Log();
    platform::DestroyWindow(asker);
}

TEST(DeskshellStart, ASecondStartThatGetsNoAnswerGivesUpAfterItsWait) {
    // This test holds the instance lock itself and never answers.
    const std::string appId = UniqueAppId("silent");
    platform::NamedMutex held(appId);
    // Created proves that nobody else held the lock, so the started program meets this test as the
    // running instance.
    ASSERT_TRUE(held.Created());
    TInstall install(TFramework::Real);
    install.WriteManifest("{\"AppID\":\"" + appId + "\",\"InstanceWait\":300}");
    const pid_t second = install.Start({}, Env({}));
    // An unanswered start ends with 1, unlike the 255 after a successful handover.
    EXPECT_EQ(install.Wait(second, 20000), 1);
    // It must not start as an instance of its own once the wait is over.
    EXPECT_FALSE(install.LogHas("启动结束!"));
}

}  // namespace
