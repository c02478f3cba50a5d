/*
 * Decides who answers an engine request. Native host addresses go to the native scheme handler,
 * ".pas" scripts and addresses with a buffer folder to the offline cache's handler, and the rest
 * gets an empty handler and stays with the engine. For a script, a shared page record joins the
 * view at request time and is filled when the handler reports; the view's script host reads it at
 * load end. InstallResourceRouting has to run before any of this takes effect.
 */
#include "Hostcore/browser/BrowserResourceRouting.h"

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/native/NativeTrust.h"
#include "Hostcore/native/WebNativeScheme.h"
#include "Hostcore/offline/ResManage.h"
#include "Hostcore/offline/ResourceHandle.h"
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// From the last "." on, unless a "\" or ":" comes after it (a "/" does not end the search).
std::string UrlFileExt(const std::string& url) {
    // "x/a.pas" gives ".pas"; "x/a.pas?v=1" gives ".pas?v=1" and so is not seen as a script.
    const std::size_t at = url.find_last_of(".\\:");
    return at == std::string::npos || url[at] != '.' ? std::string() : url.substr(at);
}

// "/data" and "site" give "/data/site/"; BufferDir stands in while the manager has no store root.
std::string StoreRootOf(const std::string& buffer) {
    std::string root = GetResManage()->StoreRoot();
    if (root.empty()) root = GetPortico().ControlParams.BufferDir;
    if (!root.empty() && root.back() != '/') root += '/';
    return root + buffer + "/";
}

}  // namespace

bool IsNativeHostUrl(const std::string& url) {
    return StartsWith(url, "https://native//") || StartsWith(url, "http://native//");
}

engine::CefRefPtr<engine::ICefResourceHandler> cefBrowserGetResourceHandler(
    TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
    engine::CefRefPtr<engine::ICefRequest> request) {
    if (!request) return {};
    const std::string url = request->GetUrl();
    WriteLogLine("请求:" + UrlForLog(url));
    if (IsNativeHostUrl(url))
        return engine::CefRefPtr<engine::ICefResourceHandler>(new TWebNativeScheme(browser, frame, "native", request));
    const std::string ext = UrlFileExt(url);
    const bool script = request->GetResourceType() == engine::RT_SCRIPT && platform::SameTextAscii(ext, ".pas");
    std::string host;
    const std::string buffer = GetPortico().GetBufferDir(url, host);
    // A script goes on without a buffer folder, because the view needs its text at load end.
    if (buffer.empty() && !script) return {};

    auto* rec = new TCvResoureData();
    rec->iCefHandle = view.HandleIfAllocated();  // read only: the IO thread makes no window
    rec->sUrl = url;
    rec->sFileExt = ext;
    rec->bIsPsScript = script;
    rec->sBufferDir = buffer;
    rec->sBufferHost = host;
    rec->sStoreRoot = StoreRootOf(buffer);
    rec->sIndexKey = url;
    TcvCefResourceHandle::TScriptReady onScript;
    if (script) {
        auto page = std::make_shared<TPageScriptRecord>();
        page->sUrl = url;
        page->sFileName = UrlLastPart(url);
        page->bTrustedOrigin = NativeOriginTrusted(url);
        // Added while still unfinished, so scripts keep their request order and one that has not
        // arrived is reported at load end.
        view.AddResData(page);
        onScript = [page](const TCvResoureData& r) {
            page->Append(r.mResource);
            // Set after Append, because Usable takes a finished record's content as complete.
            page->bFinished = r.bFinished;
        };
    }
    // PreLoadAllowed is asked here, so a request that gets this far during the quiet time prolongs
    // it.
    return engine::CefRefPtr<engine::ICefResourceHandler>(
        new TcvCefResourceHandle(rec, browser, frame, "", request, view.PreLoadAllowed(), nullptr, std::move(onScript)));
}

void InstallResourceRouting() { BrowserHooks().ResourceHandler = cefBrowserGetResourceHandler; }
