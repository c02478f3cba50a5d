#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PseudoUrl.h"
#include "Hostcore/contexts/AppContext.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/SubBrowser.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"
#include "ScriptedHttpServer.h"
#include "Loopback.h"
#include "unit/platform_services/TempDir.h"
#include "unit/windows/WindowTestSupport.h"
#include "integration/browser_view/ViewEngine.h"

namespace {

// The engine, with the log in the folder PAGE_FAILURES_LOG names when it is set.
void StartPageEngine() {
    StartViewEngine();
    if (const char* log = std::getenv("PAGE_FAILURES_LOG")) {
        SetLogFolderForTests(log);
        LogEnabled = true;
    }
}

// The Hostcore folder inside `dir`, with an offline page titled "offline".
void UseHostcoreWithOfflinePage(const TempDir& dir) {
    SetHostcoreFolderForTests(dir / "core");
    // An ofstream creates no folders, so the path has to exist before the page is written; without
    // it the write would fail without a word.
    platform::ForceDirectories(dir / "core/offLine");
    std::ofstream(dir / "core/offLine/OffLine.html") << "<html><head><title>offline</title></head><body>offline</body></html>";
}

// The callback is a plain function, so the recorder travels beside it as the `self` pointer. It
// has to outlive the window that reports to it, which is why the tests declare it before the
// window.
struct TEvents {
    std::vector<int> types;
    static void On(void* self, void*, void*, std::int32_t type, const char*, IAppContext*) {
        static_cast<TEvents*>(self)->types.push_back(type);
    }
    bool Saw(int type) const { return std::find(types.begin(), types.end(), type) != types.end(); }
};

TEST(PageFailuresGui, AFailingAddressShowsTheOfflinePageAndAFailingFrameKeepsItsPage) {
    // A fatal failure inside a helper leaves only that helper; this wrapper is what ends the test
    // when the engine did not start.
    ASSERT_NO_FATAL_FAILURE(StartPageEngine());
    TempDir dir;
    UseHostcoreWithOfflinePage(dir);
    // This file is never created. The same address fails first inside a frame and later as the
    // page itself, so the two outcomes differ only by where it was loaded.
    const std::string missing = "file://" + dir.path() + "/missing.html";
    std::ofstream(dir / "framed.html") << "<html><head><title>framed</title></head><body><iframe src=\"" << missing
                                       << "\"></iframe></body></html>";
    TEvents events;
    CreateHubWindow(false);
    auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{&TEvents::On, &events});
    w->SetUrl("file://" + dir.path() + "/framed.html");
    TMyBrowser* view = w->getCurrentCef();
    ASSERT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "framed"; }, 20000));
    // The condition is never true, so this pumps for the full 1500 ms and gives the frame's
    // failure time to do its harm before the title is checked again.
    windows_test::PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(w->lblTitle->Caption(), "framed") << "a frame's failure leaves the page";
    EXPECT_FALSE(view->Offlined());

    w->SetUrl(missing);
    EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "offline"; }, 20000));
    EXPECT_TRUE(view->Offlined());
    EXPECT_TRUE(events.Saw(11)) << "the host was asked for its offline page";
    EXPECT_EQ(view->url(), missing) << "a reload goes back to the failed page";
    delete w;
    SetHostcoreFolderForTests("");
}

TEST(PageFailuresGui, AServerThatIsDownShowsTheOfflinePage) {
    ASSERT_NO_FATAL_FAILURE(StartPageEngine());
    TempDir dir;
    UseHostcoreWithOfflinePage(dir);
    CreateHubWindow(false);
    // Nothing listens there: the engine's proxy closes the request (or the tunnel) unanswered. Port 1
    // is one the engine never connects to at all.
    const std::string port = std::to_string(testnet::UnusedLoopbackPort());
    // The third address is wrapped in std::string because the elements of a braced list must share
    // one type, and the first two are already strings.
    for (const std::string& down : {"http://127.0.0.1:" + port + "/index.html", "https://127.0.0.1:" + port + "/index.html",
                                    std::string("http://127.0.0.1:1/page.html")}) {
        // A new recorder and window for each address, so an "offline" title or an event 11 left
        // from the last round cannot satisfy this one.
        TEvents events;
        auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{&TEvents::On, &events});
        w->SetUrl(down);
        TMyBrowser* view = w->getCurrentCef();
        EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "offline"; }, 20000)) << down;
        EXPECT_TRUE(view->Offlined()) << down;
        EXPECT_TRUE(events.Saw(11)) << down;
        EXPECT_EQ(view->url(), down) << "a reload goes back to the failed page";
        delete w;
    }
    // The server answered a page first and is gone by the next one.
    {
        TEvents events;
        // Every path gets the same page titled "up", so if the second address were still answered
        // the title would never become "offline".
        auto server = std::make_unique<httptest::TScriptedHttpServer>([&](const httptest::TRequest&) {
            return httptest::TResponse::Text(200, "OK", "<html><head><title>up</title></head><body>up</body></html>");
        });
        // Both addresses are built now, because the server object they come from is destroyed
        // before the second one is used.
        const std::string up = server->Url("/up.html"), next = server->Url("/next.html");
        auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{&TEvents::On, &events});
        w->SetUrl(up);
        EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "up"; }, 20000));
        // Only after the title "up" has been seen; stopping the server earlier could make the
        // first load fail instead of the second.
        server.reset();
        w->SetUrl(next);
        EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "offline"; }, 20000)) << next;
        EXPECT_TRUE(w->getCurrentCef()->Offlined());
        delete w;
    }
    SetHostcoreFolderForTests("");
}

TEST(PageFailuresGui, APageCommandsItsWindowAndOnlyATrustedPageWritesSettings) {
    ASSERT_NO_FATAL_FAILURE(StartPageEngine());
    TempDir dir;
    SetHostcoreFolderForTests(dir / "core");
    platform::ForceDirectories(dir / "core");
    // The settings command goes first, after 50 ms, and Max after 300 ms, so a maximized window
    // tells the test that the earlier command has had its turn.
    std::ofstream(dir / "page.html")
        << "<html><head><title>page</title></head><body><script>"
           "setTimeout(function(){ location.href = 'corvane://SetParams/Theme?blue'; }, 50);"
           "setTimeout(function(){ location.href = 'corvane://Max'; }, 300);"
           "</script></body></html>";
    CreateHubWindow(false);
    auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{nullptr, nullptr});
    w->SetUrl("file://" + dir.path() + "/page.html");
    ASSERT_TRUE(windows_test::PumpUntil([&] { return w->WindowState() == ui::TWindowState::wsMaximized; }, 20000));
    EXPECT_EQ(w->lblTitle->Caption(), "page") << "the command left the page where it was";
    EXPECT_EQ(platform::IniFile(UserConfigFileName()).ReadString("SysCofig", "Theme"), "blue");
    delete w;
    SetHostcoreFolderForTests("");
}

TEST(PageFailuresGui, AForeignPageOrFrameWritesNoSettingsButMayCommandTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartPageEngine());
    TempDir dir;
    SetHostcoreFolderForTests(dir / "core");
    platform::ForceDirectories(dir / "core");
    // A missing settings file alone could mean that the script never ran. The later Max command is
    // the proof that it did, since it must still maximize the window.
    const std::string commands =
        "<script>location.href = 'corvane://SetParams/Foreign?1';"
        "setTimeout(function(){ location.href = 'corvane://Max'; }, 300);</script>";
    httptest::TScriptedHttpServer server([&](const httptest::TRequest&) {
        return httptest::TResponse::Text(200, "OK", "<html><body>" + commands + "</body></html>");
    });
    std::ofstream(dir / "framed.html") << "<html><body><iframe src=\"" << server.Url("/frame.html")
                                       << "\"></iframe></body></html>";
    CreateHubWindow(false);
    // First the whole page is foreign, then a page from disk holds a foreign frame. The second
    // case shows that the frame's own origin counts, not just that of the page around it.
    for (const std::string& page : {server.Url("/page.html"), "file://" + dir.path() + "/framed.html"}) {
        auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{nullptr, nullptr});
        w->SetUrl(page);
        EXPECT_TRUE(windows_test::PumpUntil([&] { return w->WindowState() == ui::TWindowState::wsMaximized; }, 20000))
            << page;
        EXPECT_FALSE(platform::FileExists(UserConfigFileName())) << page;
        delete w;
    }
    SetHostcoreFolderForTests("");
}

}  // namespace
