#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/ProcessEnd.h"
#include "Hostcore/forms/SubBrowser.h"
#include "Hostcore/forms/WebDebugForm.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/startup/EngineApp.h"
#include "Hostcore/startup/EngineLibrary.h"
#include "platform/Modules.h"
#include "platform/ui/Application.h"
#include "platform/ui/Presenter.h"
#include "unit/platform_services/TempDir.h"
#include "unit/windows/WindowTestSupport.h"
#include "ViewEngine.h"

namespace {

TEST(BrowserViewGui, AWebKitViewLoadsReloadsRunsHostScriptAndReportsEachLoadOnce) {
    ASSERT_NO_FATAL_FAILURE(StartViewEngine());
    TempDir dir;
    std::vector<std::string> events;
    BrowserHooks().HostEvent = [&](TMyBrowser&, int type, const std::string&, const std::map<std::string, std::string>& v) {
        if (type == 3 && v.count("httpStatusCode")) events.push_back(v.at("URL"));
    };
    std::ofstream(dir / "page.html") << "<html><head><title>first</title></head><body>page</body></html>";
    const std::string url = "file://" + dir.path() + "/page.html";

    CreateHubWindow(false);
    auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{nullptr, nullptr});
    w->SetUrl(url);
    TMyBrowser* view = w->getCurrentCef();
    ASSERT_TRUE(windows_test::PumpUntil([&] { return !events.empty(); }, 20000));
    windows_test::PumpUntil([] { return false; }, 500);
    EXPECT_EQ(events, (std::vector<std::string>{url}));
    EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "first"; }, 5000))
        << "the page's title becomes the window's";

    view->ExcuteScript("document.title = 'from host';");
    EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "from host"; }, 5000));

    events.clear();
    view->Reload();
    ASSERT_TRUE(windows_test::PumpUntil([&] { return !events.empty(); }, 20000));
    windows_test::PumpUntil([] { return false; }, 500);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "first"; }, 5000));
    BrowserHooks() = TBrowserHooks{};
}

// Whether the inspector's page (a web view of WebKit's own) sits in the given container.
bool HoldsInspector(void* container) {
    if (!container) return false;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(container));
    bool found = false;
    for (GList* k = kids; k; k = k->next)
        found |= g_type_is_a(G_OBJECT_TYPE(k->data), g_type_from_name("WebKitWebViewBase"));
    g_list_free(kids);
    return found;
}

TEST(BrowserViewGui, DeveloperToolsOpenInsideTheViewsOwnDebugWindowOnlyWhenDebuggingIsOn) {
    ASSERT_NO_FATAL_FAILURE(StartViewEngine());
    TempDir dir;
    SetHostcoreFolderForTests(dir.path() + "/");
    std::ofstream(dir / "page.html") << "<html><body>page</body></html>";
    std::ofstream(dir / "config.ini") << "[system]\nDebug=0\n";
    CreateHubWindow(false);
    auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{nullptr, nullptr});
    w->SetUrl("file://" + dir.path() + "/page.html");
    TMyBrowser* view = w->getCurrentCef();
    ASSERT_TRUE(windows_test::PumpUntil([&] { return view->EngineBrowser() != nullptr; }, 20000));

    view->ShowDebugForm();
    windows_test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(view->DebugForm(), nullptr) << "debugging is off";

    std::ofstream(dir / "config.ini") << "[system]\nDebug=1\n";
    view->ShowDebugForm();
    TfrmWEBDebug* debug = view->DebugForm();
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->Visible());
    EXPECT_EQ(debug->Caption(), "调试窗口");
    EXPECT_EQ(debug->FormStyle(), ui::TFormStyle::fsStayOnTop);
    void* container = ui::GetPresenter()->ContainerWidget(*debug->DebugBrowser());
    ASSERT_TRUE(windows_test::PumpUntil([&] { return HoldsInspector(container); }, 20000))
        << "the inspector is shown inside its form";

    // A second request keeps the window and its inspector and brings it to view.
    debug->Hide();
    view->ShowDebugForm();
    EXPECT_EQ(view->DebugForm(), debug);
    EXPECT_TRUE(debug->Visible());
    windows_test::PumpUntil([] { return false; }, 500);
    EXPECT_TRUE(HoldsInspector(container));
    SetHostcoreFolderForTests("");
}

}  // namespace
