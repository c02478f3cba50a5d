/*
 * Drives real browser windows on the web engine under a display and checks what the framework
 * makes of page loads, host scripts, developer tools, pop-ups and downloads. Each test starts the
 * engine through StartViewEngine, writes its pages into a temporary folder, creates the hub window
 * and a TfrmSubBrowser, and pumps messages until the page's effect shows. The host hooks, the file
 * dialog's answer and the Hostcore folder outlive a test, so a test that sets one puts it back at
 * its end.
 */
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
#include "ScriptedHttpServer.h"
#include "platform/AtomicFile.h"
#include "platform/Modules.h"
#include "platform/ui/FileDialogs.h"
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
    // Only events of type 3 that carry httpStatusCode are kept, so the length of the list is the
    // number of finished-load reports.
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
    // The condition never holds, so this pumps for the full 500 ms. It gives a second report time
    // to arrive; without it the comparison below would run right after the first.
    windows_test::PumpUntil([] { return false; }, 500);
    EXPECT_EQ(events, (std::vector<std::string>{url}));
    EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "first"; }, 5000))
        << "the page's title becomes the window's";

    // The caption can only change if the script ran in the page and the new title came back to the
    // window.
    view->ExcuteScript("document.title = 'from host';");
    EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "from host"; }, 5000));

    // Emptied before the reload, or the wait below would end at once on the first load's report.
    events.clear();
    view->Reload();
    ASSERT_TRUE(windows_test::PumpUntil([&] { return !events.empty(); }, 20000));
    windows_test::PumpUntil([] { return false; }, 500);
    EXPECT_EQ(events.size(), 1u);
    // The reload reads the file again, so the title set by the script gives way to the file's own.
    EXPECT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption() == "first"; }, 5000));
    // The hook refers to this test's local list and must not outlive it.
    BrowserHooks() = TBrowserHooks{};
}

// Whether the inspector's page (a web view of WebKit's own) sits in the given container.
bool HoldsInspector(void* container) {
    // The GTK calls below need a real widget, so a null container counts as holding nothing.
    if (!container) return false;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(container));
    bool found = false;
    for (GList* k = kids; k; k = k->next)
        found |= g_type_is_a(G_OBJECT_TYPE(k->data), g_type_from_name("WebKitWebViewBase"));
    // GTK hands over the list but not the widgets in it, so only the list is freed.
    g_list_free(kids);
    return found;
}

TEST(BrowserViewGui, DeveloperToolsOpenInsideTheViewsOwnDebugWindowOnlyWhenDebuggingIsOn) {
    ASSERT_NO_FATAL_FAILURE(StartViewEngine());
    TempDir dir;
    // The config.ini files written below lie in this folder. The closing slash matters because
    // file names are appended to the folder directly.
    SetHostcoreFolderForTests(dir.path() + "/");
    std::ofstream(dir / "page.html") << "<html><body>page</body></html>";
    std::ofstream(dir / "config.ini") << "[system]\nDebug=0\n";
    CreateHubWindow(false);
    auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{nullptr, nullptr});
    w->SetUrl("file://" + dir.path() + "/page.html");
    TMyBrowser* view = w->getCurrentCef();
    // The engine's browser appears some time after SetUrl. Waiting for it makes sure that a
    // missing debug window below is due to the setting and not to a view that is not ready.
    ASSERT_TRUE(windows_test::PumpUntil([&] { return view->EngineBrowser() != nullptr; }, 20000));

    view->ShowDebugForm();
    windows_test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(view->DebugForm(), nullptr) << "debugging is off";

    // The file is rewritten while the view lives: the same view has to follow the new value at its
    // next request, without a restart.
    std::ofstream(dir / "config.ini") << "[system]\nDebug=1\n";
    view->ShowDebugForm();
    // Read without pumping first, so the form has to exist by the time ShowDebugForm returns.
    TfrmWEBDebug* debug = view->DebugForm();
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->Visible());
    EXPECT_EQ(debug->Caption(), "调试窗口");
    EXPECT_EQ(debug->FormStyle(), ui::TFormStyle::fsStayOnTop);
    // Looked up once and used again after the second request, which therefore also checks that the
    // inspector stays in the same container.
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

// The window that is not among `before`.
TMainForm* NewWindow(const std::vector<ui::TForm*>& before) {
    // New forms of other kinds are passed over; the result is null when no new TMainForm exists.
    for (ui::TForm* f : ui::Screen().Forms())
        if (std::find(before.begin(), before.end(), f) == before.end())
            if (auto* m = dynamic_cast<TMainForm*>(f)) return m;
    return nullptr;
}

TEST(BrowserViewGui, AScriptPopupNobodyAnswersOpensInANewBrowserWindow) {
    ASSERT_NO_FATAL_FAILURE(StartViewEngine());
    TempDir dir;
    std::vector<std::string> loaded;
    BrowserHooks().HostEvent = [&](TMyBrowser&, int type, const std::string&, const std::map<std::string, std::string>& v) {
        if (type == 3 && v.count("httpStatusCode")) loaded.push_back(v.at("URL"));
    };
    std::ofstream(dir / "opener.html") << "<html><body><script>window.open('popup.html');</script></body></html>";
    std::ofstream(dir / "popup.html") << "<html><head><title>popup</title></head><body>popup</body></html>";
    const std::string popup = "file://" + dir.path() + "/popup.html";

    CreateHubWindow(false);
    TOpenNewFormSet set = ShownViewWindow();
    set.iOpenStat = TOpenState::OSAuto;  // pop-ups are not loaded in the same view
    auto* w = new TfrmSubBrowser(&ui::Application(), set, TProcWebBrowserEventEx{nullptr, nullptr});
    // Taken after the opener's window exists and before its page loads, so that only windows
    // caused by the page count as new.
    const std::vector<ui::TForm*> before = ui::Screen().Forms();
    w->SetUrl("file://" + dir.path() + "/opener.html");
    // Waits for the pop-up's own address, because the opener's load is reported through the same
    // hook.
    ASSERT_TRUE(windows_test::PumpUntil([&] { return std::count(loaded.begin(), loaded.end(), popup) > 0; }, 20000));
    TMainForm* opened = NewWindow(before);
    ASSERT_NE(opened, nullptr) << "the pop-up is a browser window of the framework";
    EXPECT_TRUE(opened->Visible());
    EXPECT_EQ(opened->Url(), popup);
    EXPECT_EQ(opened->OpenFormSet().iOpenStat, TOpenState::OSInSelf);
    // Asks the engine itself, since the window's Url could be right while the view shows something
    // else.
    EXPECT_EQ(opened->getCurrentCef()->EngineBrowser()->GetMainFrame()->GetUrl(), popup);
    EXPECT_EQ(w->OpenFormSet().iOpenStat, TOpenState::OSAuto) << "the opener's window is as it was";
    BrowserHooks() = TBrowserHooks{};
}

TEST(BrowserViewGui, ADownloadPopupIsSavedWhereTheDialogSaysWithItsProgressShown) {
    ASSERT_NO_FATAL_FAILURE(StartViewEngine());
    TempDir dir;
    SetHostcoreFolderForTests(dir.path() + "/");
    const std::string content(400000, 'z');
    httptest::TScriptedHttpServer server([&](const httptest::TRequest&) {
        httptest::TResponse r = httptest::TResponse::Text(200, "OK", content);
        r.headers = {{"Content-Type", "application/zip"}};
        // The server pauses for one second after 200000 of the 400000 bytes. This holds the
        // download half done long enough for the pump below to see the panel and a gauge above
        // zero.
        r.stallAtBodyByte = content.size() / 2;
        r.stallInBodyMs = 1000;
        return r;
    });
    std::vector<std::string> proposed;
    // Stands in for the user: it notes the proposed name and answers with another one, so the file
    // must land in saved.zip and not under the proposal.
    ui::SetFileDialogAnswer([&](const ui::TFileDialogOptions& o) {
        proposed.push_back(o.DefaultName);
        return std::vector<std::string>{dir / "saved.zip"};
    });
    std::ofstream(dir / "page.html") << "<html><body><script>window.open('" << server.Url("/files/pack.zip")
                                     << "');</script></body></html>";

    CreateHubWindow(false);
    auto* w = new TfrmSubBrowser(&ui::Application(), ShownViewWindow(), TProcWebBrowserEventEx{nullptr, nullptr});
    const std::vector<ui::TForm*> before = ui::Screen().Forms();
    w->SetUrl("file://" + dir.path() + "/page.html");
    TMyBrowser* view = w->getCurrentCef();
    bool shown = false;
    int gauge = 0;
    // The condition also observes: on each call it notes whether the panel shows and the highest
    // gauge value so far. It needs both the hidden panel and the full content to end, because the
    // panel may also be hidden before the download starts.
    const bool saved = windows_test::PumpUntil([&] {
        if (view->pnlProgress->Visible()) {
            shown = true;
            gauge = std::max(gauge, view->gauProgress->Progress());
        }
        return !view->pnlProgress->Visible() && platform::ReadWholeFile(dir / "saved.zip") == content;
    }, 30000);
    EXPECT_TRUE(saved);
    // One entry means the dialog was asked once. The name is the last part of the address, so
    // /files/pack.zip is proposed as pack.zip in the Hostcore folder.
    EXPECT_EQ(proposed, (std::vector<std::string>{HostcoreFolder() + "pack.zip"}));
    EXPECT_TRUE(shown) << "the bar shows while the file comes";
    EXPECT_GT(gauge, 0);
    EXPECT_EQ(NewWindow(before), nullptr) << "a download opens no window";
    // The answer function refers to locals of this test, so it is taken back before they go.
    ui::SetFileDialogAnswer(nullptr);
    SetHostcoreFolderForTests("");
}

}  // namespace
