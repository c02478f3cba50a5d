// A page of an offline host in a real view: loaded through the cache's handler from a real server,
// stored, then answered from the store once the server is gone; the login cookie the server set
// stays in the engine's store for later requests.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/BrowserResourceRouting.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/SubBrowser.h"
#include "Hostcore/offline/ResManage.h"
#include "Hostcore/portico/Portico.h"
#include "integration/browser_view/ViewEngine.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"
#include "unit/http/support/ScriptedHttpServer.h"
#include "unit/platform_services/TempDir.h"
#include "unit/windows/WindowTestSupport.h"

namespace {

httptest::TResponse Site(const httptest::TRequest& r) {
    if (r.target == "/app/index.html") {
        auto a = httptest::TResponse::Text(
            200, "OK",
            "<html><head><title>start</title><script src=\"app.js\"></script></head>"
            "<body><script>document.title = 'ok:' + window.appLoaded;</script></body></html>");
        a.headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "login=yes; Path=/"}};
        return a;
    }
    if (r.target == "/app/app.js") {
        auto a = httptest::TResponse::Text(200, "OK", "window.appLoaded = 1;");
        a.headers = {{"Content-Type", "application/javascript"}};
        return a;
    }
    auto a = httptest::TResponse::Text(200, "OK", "<html><head><title>checked</title></head></html>");
    a.headers = {{"Content-Type", "text/html"}};
    return a;
}

}  // namespace

TEST(OfflineCacheGui, APageOfAnOfflineHostOutlivesItsServerAndTheLoginCookieStays) {
    TempDir dir;
    SetLogFolderForTests(dir / "log");
    LogEnabled = true;
    auto server = std::make_unique<httptest::TScriptedHttpServer>(Site);
    const std::string prefix = server->Url("/app/");
    GetPortico().FlstOffLineHost.SetValue("web", prefix);
    ASSERT_NO_FATAL_FAILURE(StartViewEngine());  // the offline host is routed from the start
    TResManage& manage = *GetResManage();
    manage.LoadIndex(dir.path() + "/store/", "", 1000, {{"web", prefix}});
    manage.Timings.idle = 5;
    // The probe asks a closed port: once the network counts as down, it stays so.
    manage.Start("http://127.0.0.1:1/");
    InstallResourceRouting();

    CreateHubWindow(false);
    auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{nullptr, nullptr});
    TMyBrowser* view = w->getCurrentCef();
    w->SetUrl(prefix + "index.html");
    ASSERT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "ok:1"; }, 20000))
        << w->lblTitle->Caption();
    std::vector<httptest::TRequest> asked = server->Requests();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0].target, "/app/index.html");
    EXPECT_EQ(asked[1].target, "/app/app.js");
    EXPECT_EQ(asked[1].Header("Cookie"), "login=yes") << "the page's own requests carry its login cookie";
    ASSERT_TRUE(windows_test::PumpUntil([&] { return manage.PendingCount() == 0 && manage.EntryCount("web") == 2; }, 10000));

    // The server is gone: the page comes from the store.
    server.reset();
    view->ExcuteScript("document.title = 'before';");
    ASSERT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "before"; }, 5000));
    view->Reload();
    EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "ok:1"; }, 20000))
        << w->lblTitle->Caption();
    std::string log;
    for (const auto& f : std::filesystem::directory_iterator(dir / "log")) {
        std::ifstream in(f.path(), std::ios::binary);
        log += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The page itself (the engine may keep the script in its own memory).
    EXPECT_NE(log.find("] = " + prefix + "index.html"), std::string::npos) << log;

    // A server of the same host again (another port): the engine's own load still carries the cookie.
    httptest::TScriptedHttpServer later(Site);
    w->SetUrl(later.Url("/check.html"));
    ASSERT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "checked"; }, 20000));
    ASSERT_FALSE(later.Requests().empty());
    EXPECT_EQ(later.Requests()[0].Header("Cookie"), "login=yes");
    BrowserHooks() = TBrowserHooks{};
    GetPortico().FlstOffLineHost.Clear();
    LogEnabled = false;
    SetLogFolderForTests("");
}
