// The sample application end to end: started through the launcher on the real engine, driven by
// its own pages' scripts, checked through the framework's log and the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "e2e/sample/SampleApp.h"
#include "integration/deskshell/ScreenCheck.h"
#include "unit/platform_services/WaitFor.h"

namespace {

using deskshelltest::CountNear;
using deskshelltest::IndexPageShown;
using deskshelltest::WatchStart;
using deskshelltest::Keep;
using e2etest::TSampleApp;

constexpr int kStartMs = 40000;
// The second page's header, the bubble's background, the offline page's header and the offline
// host's.
constexpr unsigned kSecondHeader = 0x2E8B57, kBubbleBackground = 0xFFF8E1, kOfflineHeader = 0x6B7280,
                   kOfflineHostHeader = 0x3B5BDB;

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// The page calls of that name the framework received.
std::size_t CallsReceived(const std::string& log, const std::string& name) {
    std::size_t n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        n += line.find("cefBrowserProcessMessageReceived") != std::string::npos &&
             line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0 &&
             line.find("sFunName = " + name) != std::string::npos;
    }
    return n;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "\n  " + l;
    return all;
}

class SampleAppE2e : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
    }
    // Waits until the screen shows at least `pixels` of the colour; false when it did not come.
    static bool WaitForColour(unsigned rgb, int pixels, int ms, const std::string& shotName, bool present = true) {
        auto grabber = platform::MakeX11Grabber();
        return WaitFor([&] {
            platform::ScreenImage shot = grabber->Grab(0, 0, 1280, 1024);
            const bool seen = (CountNear(shot, rgb) >= pixels) == present;
            if (seen) Keep(shot, shotName);
            return seen;
        }, ms);
    }
    // Waits until the index page is on the screen; false when it did not come.
    bool WaitForIndexPage(TSampleApp& app, pid_t host, const std::string& shotName) {
        auto grabber = platform::MakeX11Grabber();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (std::chrono::steady_clock::now() < end && app.install.Running(host)) {
            platform::ScreenImage shot = grabber->Grab(0, 0, 1280, 1024);
            if (IndexPageShown(shot)) {
                Keep(shot, shotName);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(SampleAppE2e, StartsThroughTheLauncherWithItsSplashThenItsMainWindow) {
    TSampleApp app;
    const pid_t host = app.Launch();
    ASSERT_NE(host, 0) << "the launcher started no host program";
    const deskshelltest::TStartSeen seen = WatchStart([&] { return app.install.Running(host); }, kStartMs, "sample-");
    ASSERT_TRUE(app.install.Running(host)) << app.install.Log();
    EXPECT_TRUE(seen.splash) << app.install.Log();
    EXPECT_TRUE(seen.page) << app.install.Log();
    EXPECT_FALSE(seen.splashWithPage) << "the splash closes when the main window shows";
}

TEST_F(SampleAppE2e, ItsPagesCallTheHostAndItsPlugInAndGetTheirAnswers) {
    TSampleApp app;
    const pid_t host = app.Launch();
    ASSERT_NE(host, 0);
    // What the index page checks by itself, as it reports it.
    const char* expected[] = {
        "reply ok ",           // sys.Enc answered to the page's callback
        "decrypted ok hello",  // and sys.Dec turned the answer back into the text
        "appinfo ok",          // a synchronous call: app.appinfor as the call's value
        "apphost ok",          // the offline host's address from the application's configuration
        "login ok",            // app.login through the account library
        "fetched ok",          // msg.GetMessage through the push-message library
        "zip ok",              // a stylesheet and a script out of Res.zip
        "plugin ok",           // a script written by the native plug-in
        "calc ok",             // a method of the native plug-in called by the page
    };
    for (const char* line : expected)
        EXPECT_TRUE(app.WaitReported(line, kStartMs)) << line << "; reported:" << Joined(app.Reports());
    for (const std::string& r : app.Reports()) EXPECT_EQ(r.find("failed"), std::string::npos) << r;
    EXPECT_TRUE(app.install.Running(host));
}

TEST_F(SampleAppE2e, ThePageScriptRunsInTheFrameworksScriptHost) {
    TSampleApp app("offline");
    ASSERT_NE(app.Launch(), 0);
    // MainScript.pas is a script resource of the offline host's account page: the framework takes
    // its text and runs it once the page has loaded; the page never sees it.
    EXPECT_TRUE(WaitFor([&] { return app.install.LogHas("程序运行OK"); }, kStartMs)) << app.install.Log();
    EXPECT_TRUE(app.install.LogHas("hello from the page script")) << app.install.Log();
    EXPECT_TRUE(app.Reported("account logged-in-as-demo")) << Joined(app.Reports());
}

TEST_F(SampleAppE2e, AMessageTheHostFetchesIsPushedToThePagesRegisteredFunction) {
    TSampleApp app;
    ASSERT_NE(app.Launch(), 0);
    // The host's message worker fetches again in the background and calls the function the page
    // registered as "MessageNotify"; the withdrawn message of the stand-in's store stays out.
    EXPECT_TRUE(app.WaitReported("pushed ok", kStartMs)) << Joined(app.Reports()) << app.install.Log();
    EXPECT_TRUE(app.install.LogHas("消息通知已送达[000000_ZYTZ]")) << app.install.Log();
}

TEST_F(SampleAppE2e, ASecondStartHandsOverToTheRunningInstanceAndEnds) {
    TSampleApp app;
    const pid_t first = app.Launch();
    ASSERT_NE(first, 0);
    ASSERT_TRUE(WaitForIndexPage(app, first, "sample-before-second-start")) << app.install.Log();
    const pid_t second = app.Launch();
    ASSERT_NE(second, 0) << "the second launch started no host program";
    // Exit code 0xFFFFFFFF once the running instance answered with its main window.
    EXPECT_EQ(app.install.Wait(second, 20000), 255) << app.install.Log();
    EXPECT_TRUE(app.install.LogHas("收到Restore")) << app.install.Log();
    EXPECT_TRUE(app.install.Running(first));
    EXPECT_EQ(Occurrences(app.install.Log(), "启动结束!"), 1u) << "the second start started no framework";
    EXPECT_TRUE(WaitForIndexPage(app, first, "sample-after-second-start"));
}

TEST_F(SampleAppE2e, TheIndexPageOpensItsSecondPageInANewWindow) {
    struct Case {
        const char* road;
        const char* how;    // what the second page reports of how it was opened
        bool besideIndex;   // the index page stays in sight (the host sizes pop-ups as its own)
    };
    // Form.Show with a window name, and window.open after the host was asked: each a window of
    // the framework, its page served from the application's folder, reporting to the same host.
    for (const Case& c : {Case{"second", "window", true}, Case{"popup", "popup", false}}) {
        SCOPED_TRACE(c.road);
        TSampleApp app(c.road);
        const pid_t host = app.Launch();
        ASSERT_NE(host, 0);
        EXPECT_TRUE(app.WaitReported(std::string("second-") + c.how + " ok", kStartMs))
            << Joined(app.Reports()) << app.install.Log();
        EXPECT_TRUE(WaitForColour(kSecondHeader, 20000, 10000, std::string("sample-") + c.road)) << app.install.Log();
        if (c.besideIndex) EXPECT_TRUE(WaitForIndexPage(app, host, std::string("sample-beside-") + c.road));
        EXPECT_TRUE(app.install.Running(host));
    }
}

TEST_F(SampleAppE2e, TheIndexPagePopsUpABubbleThatClosesByItself) {
    TSampleApp app("bubble");
    ASSERT_NE(app.Launch(), 0);
    EXPECT_TRUE(app.WaitReported("bubble ok", kStartMs)) << Joined(app.Reports()) << app.install.Log();
    ASSERT_TRUE(WaitForColour(kBubbleBackground, 10000, 10000, "sample-bubble")) << app.install.Log();
    // Its close delay is 5 s.
    EXPECT_TRUE(WaitForColour(kBubbleBackground, 10000, 15000, "sample-bubble-gone", false));
}

TEST_F(SampleAppE2e, ALoggedInPageOfTheOfflineHostStillLoadsAfterItsServerStopped) {
    TSampleApp app("offline");
    ASSERT_NE(app.Launch(), 0);
    // The index page logs in on the offline host; its account page reloads itself every few
    // seconds. Loaded twice from the server, it is in the offline cache.
    ASSERT_TRUE(app.WaitReported("account logged-in-as-demo load-2", kStartMs)) << Joined(app.Reports()) << app.install.Log();
    app.StopServer();
    const std::size_t before = app.Reports().size();
    // Served from the cache, with the login cookie the engine kept.
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::string> r = app.Reports();
        return r.size() > before && r.back().rfind("account logged-in-as-demo load-", 0) == 0;
    }, 20000)) << Joined(app.Reports()) << app.install.Log();
    EXPECT_TRUE(WaitForColour(kOfflineHostHeader, 20000, 10000, "sample-account-from-cache")) << app.install.Log();
    // The framework's cache answered it: after the failed request, or at once once the network
    // counts as down.
    const std::string log = app.install.Log();
    const bool afterFailure = log.find("从缓存中获取[" + app.install.Folder() + "DataBuffer/sample/{") != std::string::npos;
    const bool whileDown = log.find("缓存中加载End：" + app.Host()) != std::string::npos && log.find(" [{") != std::string::npos;
    EXPECT_TRUE(afterFailure || whileDown) << log;
}

TEST_F(SampleAppE2e, APageTheOfflineHostCannotServeGivesTheOfflinePage) {
    TSampleApp app("news");
    ASSERT_NE(app.Launch(), 0);
    // The index page comes from the application's folder; the server is gone before the page
    // goes to the offline host's news, which was never loaded.
    app.StopServer();
    EXPECT_TRUE(app.WaitReported("offline-page ok", kStartMs)) << Joined(app.Reports()) << app.install.Log();
    EXPECT_TRUE(WaitForColour(kOfflineHeader, 20000, 10000, "sample-offline-page")) << app.install.Log();
}

TEST_F(SampleAppE2e, APageOfAnotherOriginReachesNoNativePower) {
    TSampleApp app("foreign");
    const pid_t host = app.Launch();
    ASSERT_NE(host, 0);
    // The index page goes to a page of another origin (the same server under "localhost"), which
    // tries the host's actions and then goes on to the offline host's login.
    ASSERT_TRUE(app.WaitReported("account logged-in-as-demo", 60000)) << Joined(app.Reports()) << app.install.Log();
    const std::string log = app.install.Log();
    const std::string foreign = "http://localhost:" + app.Host().substr(app.Host().rfind(':') + 1) + "/untrusted.html";
    EXPECT_NE(log.find("refused for a view holding " + foreign), std::string::npos) << log;
    // Only the index page's own call of sys.Enc reached the host; nothing the foreign page sent.
    EXPECT_EQ(CallsReceived(log, "sys.Enc"), 1u) << log;
    EXPECT_EQ(CallsReceived(log, "app.appinfor"), 1u) << log;
    EXPECT_FALSE(app.Reported("untrusted")) << Joined(app.Reports());
    EXPECT_TRUE(app.install.Running(host));
}

}  // namespace
