#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/ProcessEnd.h"
#include "Hostcore/forms/SubBrowser.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/startup/EngineApp.h"
#include "Hostcore/startup/EngineLibrary.h"
#include "platform/Modules.h"
#include "platform/ui/Application.h"
#include "platform/ui/Presenter.h"
#include "unit/platform_services/TempDir.h"
#include "unit/windows/WindowTestSupport.h"

namespace {

TEST(BrowserViewGui, AWebKitViewLoadsReloadsRunsHostScriptAndReportsEachLoadOnce) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    ASSERT_TRUE(ui::InitPresenter());
    TempDir dir;
    SetEndProcessHookForTests([] {});
    const std::string built = platform::ProgramFolder();
    static engine::CefRefPtr<engine::ICefApp> app = NewCorvaneEngineApp();
    ASSERT_TRUE(LoadCefLibrary(built + "libcvengine.so", app.get(),
                               MakeEngineSettings(Tbrowser{}, built + "libHostcore.so")));
    GetPortico().ControlParams.gIsUseCef = true;
    GetPortico().ControlParams.bIsPreRun = true;
    std::vector<std::string> events;
    BrowserHooks().HostEvent = [&](TMyBrowser&, int type, const std::string&, const std::map<std::string, std::string>& v) {
        if (type == 3 && v.count("httpStatusCode")) events.push_back(v.at("URL"));
    };
    std::ofstream(dir / "page.html") << "<html><head><title>first</title></head><body>page</body></html>";
    const std::string url = "file://" + dir.path() + "/page.html";

    CreateHubWindow(false);
    TOpenNewFormSet s{};
    s.bNeedShow = 1;
    s.iWidth = 500;
    s.iHeight = 300;
    s.RunMode = TWebRunMode::RMAsAppForm;
    auto* w = new TfrmSubBrowser(&ui::Application(), s, TProcWebBrowserEventEx{nullptr, nullptr});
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

}  // namespace
