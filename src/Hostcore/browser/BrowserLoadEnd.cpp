// Load end on both engines: the page scripts, the offline cache's save, pre-load mode and its
// late OnLoadEnd, the automatic test, the document-complete event and WM_PAGE_LOADED; the IE
// page that closed itself; title changes.
#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageFailures.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/portico/Portico.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;

namespace {
// Quiet time before the late load end. With a load end at 10000 ms, a request at 11500 restarts
// it, and the notice goes out at the first Timer3 tick from 14000 on.
constexpr std::int64_t kPreLoadQuietMs = 2500;
}

void TMyBrowser::StartAutoTest() {
    const Tbrowser& b = GetPortico().ControlParams.Browser;
    if (!LogEnabled || b.AutoTestCnt <= 0) return;
    if (ui::Application().MainForm() == GetRootForm()) return;
    tmrTest->SetInterval(static_cast<unsigned>(b.CloseDelay > 0 ? b.CloseDelay : 1300));
    tmrTest->SetEnabled(true);
}

void TMyBrowser::tmrTestTimer() {
    // Off first, so the test closes the window once for each start.
    tmrTest->SetEnabled(false);
    CloseRootForm();
    if (ui::TForm* main = ui::Application().MainForm()) platform::PostMessage(main->Handle(), WM_AUTO_TEST, 1, 1);
}

// The first block runs only for the view's own main frame; the event and messages after it go out
// for other frames too, unless the main page is about:blank.
void TMyBrowser::cefBrowserLoadEnd(engine::CefRefPtr<engine::ICefBrowser> browser,
                                   engine::CefRefPtr<engine::ICefFrame> frame, int httpStatusCode) {
    if (IsOwnMainFrame(browser, frame)) {
        BeginInitPsScript(*FPSScriptMgnt, true);
        if (BrowserHooks().OfflineSaveAsync) BrowserHooks().OfflineSaveAsync();
        // Clearing the flag ends open pre-loading; from here PreLoadAllowed answers true only
        // within the quiet time that Timer3 watches.
        if (FbCanPreLoad) {
            FbCanPreLoad = false;
            Timer3->SetEnabled(true);
            FbNeedNotifyLoadEnd = true;
            FiCanPreLoadSetTime = platform::GetClock().TickMs();
            WriteLogLine("缓存加载已完成：" + UrlForLog(Furl));
        }
        StartAutoTest();
    }
    auto main = browser ? browser->GetMainFrame() : engine::CefRefPtr<engine::ICefFrame>();
    if (!main || main->GetUrl() == "about:blank") return;
    if (HasEventTarget())
        RaiseHostEvent(*this, 3, "OnDocumentComplete",
                       {{"URL", frame ? frame->GetUrl() : std::string()}, {"httpStatusCode", std::to_string(httpStatusCode)}});
    if (auto* owner = dynamic_cast<TMainForm*>(Owner())) {
        // The view and its owner form each get the message; a view with another kind of owner
        // posts neither.
        platform::PostMessage(Handle(), WM_PAGE_LOADED, 0, 0);
        platform::PostMessage(owner->Handle(), WM_PAGE_LOADED, 0, 0);
    }
}

// Asked by the resource routing. A yes inside the quiet time also moves its start to now, so a
// chain of late requests keeps delaying WM_NOTIFY_LOAD_END.
bool TMyBrowser::PreLoadAllowed() {
    if (FbCanPreLoad) return true;
    const std::int64_t now = platform::GetClock().TickMs();
    if (FbNeedNotifyLoadEnd && now - FiCanPreLoadSetTime < kPreLoadQuietMs) {
        FiCanPreLoadSetTime = now;
        return true;
    }
    return false;
}

void TMyBrowser::Timer3Timer() {
    if (platform::GetClock().TickMs() - FiCanPreLoadSetTime < kPreLoadQuietMs || FbCanPreLoad || !FbNeedNotifyLoadEnd)
        return;
    // Clearing the flag makes later PreLoadAllowed calls answer false and keeps the notice single
    // until another pre-load ends.
    FbNeedNotifyLoadEnd = false;
    platform::PostMessage(Handle(), WM_NOTIFY_LOAD_END, 1, 1);
    Timer3->SetEnabled(false);
}

void TMyBrowser::cefBrowserTitleChange(engine::CefRefPtr<engine::ICefBrowser> browser, const std::string& title) {
    auto own = EngineBrowser();
    // Ignores titles of other browsers; with either browser unknown the title is taken.
    if (own && browser && own->GetIdentifier() != browser->GetIdentifier()) return;
    FTitle = title;
    if (TMainForm* root = GetRootForm(); root && !title.empty()) root->SetTitle(title);
}

void TMyBrowser::wbBrowserDocumentComplete(const std::string& url) {
    // The check gets a copy, and that copy becomes the offline address only if none is set. A
    // failed page skips the automatic test and the document event.
    if (std::string offline = url; IsIeErrorPage(offline)) {
        if (FOfflineURl.empty()) FOfflineURl = offline;
        platform::PostMessage(Handle(), WM_LOAD_FAILED, 1, 1);
        return;
    }
    StartAutoTest();
    if (OpenFormSet().iOpenStat != TOpenState::OSInSelf) tmrChkWebIsClose->SetEnabled(true);
    const bool target = HasEventTarget();
    WriteLogLine(std::string("wbBrowserDocumentComplete bInSubProc=") + (target ? "-1" : "0"));
    if (target) RaiseHostEvent(*this, 3, "OnDocumentComplete", {{"URL", url}});
    WriteLogLine("end browser URL:" + UrlForLog(url));
}

void TMyBrowser::tmrChkWebIsCloseTimer() {
    try {
        // The watch starts only after a document has completed, so a missing document means the
        // page closed itself. The timer goes off before posting, to report it once.
        if (ieWebBrowser_ && !ieWebBrowser_->Document()) {
            tmrChkWebIsClose->SetEnabled(false);
            const auto self = reinterpret_cast<WPARAM>(this);
            platform::PostMessage(GetRootHandle(), WM_BROWSER_CLOSED, self, static_cast<LPARAM>(self));
        }
    } catch (...) {
        tmrChkWebIsClose->SetEnabled(false);
    }
}
