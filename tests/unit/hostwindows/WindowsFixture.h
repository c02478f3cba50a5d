#pragma once
// A started framework without a display: the hub made, a fixed screen and work area, message
// boxes answered from a queue, and the process end recorded instead of done.
#include <deque>
#include <string>
#include <vector>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/ProcessEnd.h"
#include "Hostcore/forms/SubBrowser.h"
#include "engine/iecontrol/FetchThreads.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"
#include "unit/portico/PorticoFixture.h"
#include "unit/hostwindows/FakeEngineBrowser.h"
#include "unit/windows/WindowTestSupport.h"

class WindowsTest : public PorticoTest {
protected:
    void SetUp() override {
        PorticoTest::SetUp();
        ui::ResetApplicationForTests();
        ui::Screen().SetMetricsForTests(ui::TRect{0, 0, 1600, 1000}, ui::TRect{0, 0, 1600, 960});
        SetEndProcessHookForTests([this] { ++ends; });
        platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text);
            if (answers.empty()) return static_cast<int>(platform::IDOK);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        GetPortico().LoadSettings();
        hub = CreateHubWindow(false);
    }
    void TearDown() override {
        ui::ResetApplicationForTests();
        // The windows' document loads are cancelled now; their fetches must end before the
        // program does.
        EXPECT_TRUE(iecontrol::WaitForFetchThreads(30000)) << "a page fetch did not end";
        ResetHubWindowForTests();
        ui::Screen().SetMetricsForTests({}, {});
        platform::SetMessageBoxSink(nullptr);
        SetEndProcessHookForTests(nullptr);
        PorticoTest::TearDown();
    }

    // A set that opens a visible window of 300 x 200.
    static TOpenNewFormSet ShownSet(TWebRunMode mode = TWebRunMode::RMAsAppForm) {
        TOpenNewFormSet s{};
        s.bNeedShow = 1;
        s.iWidth = 300;
        s.iHeight = 200;
        s.RunMode = mode;
        s.bUseIE = 1;
        return s;
    }
    TfrmSubBrowser* Open(const TOpenNewFormSet& s) {
        return new TfrmSubBrowser(&ui::Application(), s, TProcWebBrowserEventEx{nullptr, nullptr});
    }
    // A window of its own whose view runs on a new fake engine browser `id`, its first load
    // done and its main frame showing `url`.
    TMyBrowser* OpenEngineView(TfrmSubBrowser*& w, engine::CefRefPtr<TFakeBrowser>& b, int id, const std::string& url,
                               TWebRunMode mode = TWebRunMode::RMAsAppForm) {
        GetPortico().ControlParams.gIsUseCef = true;
        TOpenNewFormSet s = ShownSet(mode);
        s.bUseIE = 0;
        w = Open(s);
        TMyBrowser* view = w->getCurrentCef();
        view->createCefBrowser();
        b = engine::CefRefPtr<TFakeBrowser>(new TFakeBrowser(id));
        view->cefBrowserAfterCreated(b);
        Pump();  // the view's first load, before the page's address is set
        b->Main().SetUrl(url);
        return view;
    }
    void Pump(int ms = 50) {
        windows_test::PumpUntil([] { return false; }, ms);
    }

    TMainForm* hub = nullptr;
    int ends = 0;
    std::vector<std::string> boxes;
    std::deque<int> answers;
};
