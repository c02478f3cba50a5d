// The view's navigation: the url setter with its offline-page marker and debounce, WM_LOAD_URL,
// OpenUrl, Reload, running JavaScript in the page, and clearing the page's resources.
#include "Hostcore/browser/RegisteredFunctions.h"
#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/JsStringLiteral.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageFailures.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;

namespace {

constexpr char kOfflineMarker[] = "#Cv_OffLinePage=";

std::mutex gLastUrlLock;
// Shared by all views: the address set last in any of them.
std::string gLastUrl;

// A path or file URL is loaded as it is; anything else goes through the page's location.
bool LoadsDirectly(const std::string& url) { return (!url.empty() && url[0] == '/') || url.rfind("file:", 0) == 0; }

}  // namespace

std::string TMyBrowser::LastUrl() {
    std::lock_guard<std::mutex> guard(gLastUrlLock);
    return gLastUrl;
}

void TMyBrowser::Seturl(const std::string& value) {
    FOfflined = false;
    if (FOfflineURl.empty()) FOfflineURl = GetOfflinePagePath();
    std::string url = value;
    if (const auto at = url.find(kOfflineMarker); at != std::string::npos) {
        // sizeof counts the closing NUL, hence the - 1. "a.html#Cv_OffLinePage=b.html" gives
        // b.html as the offline page and a.html as the address.
        FOfflineURl = url.substr(at + sizeof kOfflineMarker - 1);
        url.resize(at);
    }
    const std::int64_t now = platform::GetClock().TickMs();
    // Drops a repeat of the same address within 300 ms; creating the engine control also sets
    // FpreLoadTime, so that moment counts too. A new offline address has already been taken over
    // by then.
    if (url == Furl && static_cast<std::uint32_t>(now - FpreLoadTime) < 300) return;
    Furl = url.empty() ? "about:blank" : url;
    FpreLoadTime = now;
    {
        std::lock_guard<std::mutex> guard(gLastUrlLock);
        gLastUrl = Furl;
    }
    platform::PostMessage(Handle(), WM_LOAD_URL, 1, 1);
}

void TMyBrowser::WMLoadUrl(WPARAM wParam) {
    WriteLogLine("begin Load URL:" + UrlForLog(Furl));
    // 200 reloads even without an address, 201 only with one; other values open Furl.
    if (wParam == 200) Reload();
    else if (Furl.empty()) OpenUrl("about:blank");
    else if (wParam == 201) Reload();
    else OpenUrl(Furl);
}

void TMyBrowser::OpenUrl(const std::string& url) {
    WriteLogLine("begin TMyBrowser.OpenUrl " + UrlForLog(url));
    // Done before the load, so that functions and script records of the old page do not mix with
    // the new page's.
    ClearResources();
    TraceProcessTime("........OpenUrl...");
    if (UseIE()) {
        // Off while navigating, since a missing document would be taken for a page that closed
        // itself; wbBrowserDocumentComplete can start it again.
        tmrChkWebIsClose->SetEnabled(false);
        // A control that has lost its document is replaced, not reused.
        if (ieWebBrowser_ && !ieWebBrowser_->Document()) {
            delete ieWebBrowser_;
            ieWebBrowser_ = nullptr;
        }
        if (!ieWebBrowser_) createCefBrowser();
        if (ieWebBrowser_) {
            ieWebBrowser_->SetSilent(true);
            ieWebBrowser_->Navigate(url);
            ieWebBrowser_->SetSilent(true);
        }
    } else if (auto b = EngineBrowser()) {
        // Before the browser exists nothing is loaded here; cefBrowserAfterCreated posts
        // WM_LOAD_URL to make up for it.
        b->GetMainFrame()->LoadUrl(url);
    }
    WriteLogLine("End TMyBrowser.OpenUrl " + UrlForLog(url));
}

void TMyBrowser::Reload() {
    ClearResources();
    if (UseIE()) {
        if (ieWebBrowser_) ieWebBrowser_->Refresh();
        return;
    }
    auto b = EngineBrowser();
    if (!b) return;
    if (LoadsDirectly(Furl)) b->GetMainFrame()->LoadUrl(Furl);
    else b->GetMainFrame()->ExecuteJavaScript("window.location.href=" + JsStringLiteral(Furl) + ";", "", 0);
}

void TMyBrowser::ExcuteScript(const std::string& sScript) {
    if (ieWebBrowser_) {
        // Without a document there is nothing to run the script in, and it is dropped.
        if (!ieWebBrowser_->Document()) return;
        ieWebBrowser_->SetSilent(true);
        ieWebBrowser_->execScript(sScript, "JavaScript");
        ieWebBrowser_->SetSilent(true);
        return;
    }
    if (auto b = EngineBrowser()) b->GetMainFrame()->ExecuteJavaScript(sScript, "", 0);
}

void TMyBrowser::ClearResources() {
    ClearRegisteredFunctions(*this);
    // Guards the list only: a record still loading is shared with its resource handler, which can
    // go on filling it after the list lets go.
    std::lock_guard<std::mutex> guard(FResLock);
    FlstResDatas.clear();
}

// Called while a request is being routed, on the engine's IO thread, hence the lock.
void TMyBrowser::AddResData(PPageScriptRecord record) {
    std::lock_guard<std::mutex> guard(FResLock);
    FlstResDatas.push_back(std::move(record));
}

std::size_t TMyBrowser::ResDataCount() const {
    std::lock_guard<std::mutex> guard(FResLock);
    return FlstResDatas.size();
}
