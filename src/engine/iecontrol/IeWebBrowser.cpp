/*
 * Runs navigations for the control: a load is fetched, decoded and scanned on a worker thread,
 * then handed to the main loop, which replaces the document, raises the events and runs the page's
 * scripts. loading_ names the one load whose result still counts; a result from another is
 * dropped. Event handlers and page scripts can delete the control or change the page, so code that
 * goes on after them first checks a weak copy of alive_ and, where a page matters, its serial.
 */
#include "engine/iecontrol/IeWebBrowser.h"

#include <atomic>
#include <optional>
#include <vector>

#include "engine/iecontrol/DocumentCharset.h"
#include "engine/iecontrol/DocumentUrl.h"
#include "engine/iecontrol/FetchThreads.h"
#include "engine/iecontrol/HtmlScan.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace iecontrol {

// One navigation, shared by the main thread and its worker; the pointer's identity tells it from a
// later load of the same URL.
struct TIeWebBrowser::TLoad {
    std::string url;
    TFetchCancelFlag cancelled = std::make_shared<std::atomic<bool>>(false);
};

struct TIeWebBrowser::TLoadResult {
    bool ok = false;
    std::string error;
    std::string url;  // final address
    THtmlScan scan;
    // In a successful load both lists have one entry per scanned script, so ShowDocument can use
    // one index for both.
    std::vector<std::string> scriptUrls;                  // resolved src, per script ("" inline)
    std::vector<std::optional<std::string>> scriptCode;  // none = its src could not be loaded
};

namespace {

// A missing type and application/octet-stream are scanned as well; a type such as image/png yields
// a page without title or scripts.
bool LooksLikeHtml(const std::string& mime) {
    return mime.empty() || mime.find("html") != std::string::npos || mime.find("xml") != std::string::npos ||
           mime == "application/octet-stream";
}

}  // namespace

TIeWebBrowser::TIeWebBrowser(ui::TComponent* owner) : ui::TWinControl(owner), alive_(std::make_shared<bool>(true)) {}

TIeWebBrowser::~TIeWebBrowser() {
    // Expires the weak copies first, so results and page requests still queued on the main loop do
    // nothing.
    alive_.reset();
    if (loading_) loading_->cancelled->store(true);
    loading_.reset();
    if (document_) document_->Close();
    document_.reset();
}

std::string TIeWebBrowser::LocationURL() const { return document_ ? document_->URL() : std::string(); }

bool TIeWebBrowser::IsCurrent(std::uint64_t serial) const { return document_ && document_->serial == serial; }

void TIeWebBrowser::Navigate(const std::string& url) {
    std::string target = NormalizeNavigationUrl(url.empty() ? std::string("about:blank") : url);
    bool cancel = false;
    if (OnBeforeNavigate2) {
        std::weak_ptr<bool> alive = alive_;
        OnBeforeNavigate2(this, target, cancel);
        if (alive.expired()) return;
    }
    if (cancel) {
        WriteLogLine(UrlForLog("导航已取消：" + target));
        return;
    }
    StartLoad(target);
}

void TIeWebBrowser::Refresh() {
    // requestedUrl_ is the address asked for, so after a failed load this retries it and not the
    // error page.
    if (!document_ || requestedUrl_.empty()) return;
    StartLoad(requestedUrl_);
}

void TIeWebBrowser::Stop() {
    if (!loading_) return;
    // The flag ends the worker's part; a result already queued is dropped because loading_ no
    // longer matches.
    loading_->cancelled->store(true);
    loading_.reset();
    if (OnDownloadComplete) OnDownloadComplete(this);
}

void TIeWebBrowser::execScript(const std::string& script, const std::string& language) {
    if (!document_) throw ECorvane("没有可执行脚本的页面");
    document_->parentWindow()->execScript(script, language);
}

void TIeWebBrowser::StartLoad(const std::string& url) {
    if (loading_) loading_->cancelled->store(true);
    auto load = std::make_shared<TLoad>();
    load->url = url;
    loading_ = load;
    std::weak_ptr<bool> alive = alive_;
    if (OnDownloadBegin) {
        OnDownloadBegin(this);
        // The handler may have stopped this load or started another, and then no thread is needed.
        if (alive.expired() || loading_ != load) return;
    }
    std::shared_ptr<TDocumentRouter> router = GetDocumentRouter();
    TResourceRoute route = route_;
    TIeWebBrowser* self = this;
    // The worker has its own copies of the router, route and load and must not touch self; only
    // the queued main-thread step does, after checking alive.
    StartFetchThread([router, route, load, alive, self]() {
        auto result = std::make_shared<TLoadResult>();
        try {
            TFetchResponse page = router->Fetch(TFetchRequest{load->url, "GET", "", true}, route, load->cancelled);
            if (page.status >= 400) throw ECorvane("HTTP " + std::to_string(page.status) + " " + page.statusText);
            result->url = page.url;
            std::string charset = DetectPageCharset(page.body, page.charset);
            if (LooksLikeHtml(page.mimeType)) result->scan = ScanHtml(DecodeToUtf8(page.body, charset));
            for (const THtmlScript& script : result->scan.scripts) {
                if (script.src.empty()) {
                    result->scriptUrls.emplace_back();
                    result->scriptCode.emplace_back(script.code);
                    continue;
                }
                std::string src = ResolveUrl(result->url, script.src);
                result->scriptUrls.push_back(src);
                try {
                    TFetchResponse code = router->Fetch(TFetchRequest{src, "GET", result->url, false}, route, load->cancelled);
                    if (code.status >= 400) throw ECorvane("HTTP " + std::to_string(code.status));
                    // A byte-order mark, then the server's word, then the tag's, then the page's.
                    std::string cs = BomCharset(code.body);
                    if (cs.empty()) cs = !code.charset.empty() ? code.charset : !script.charset.empty() ? script.charset : charset;
                    result->scriptCode.emplace_back(DecodeToUtf8(code.body, cs));
                } catch (const ECorvane& e) {
                    // A cancel goes to the outer catch and ends the load; another ECorvane costs
                    // only this script, marked by nullopt to keep the two lists aligned.
                    if (load->cancelled->load()) throw;
                    WriteLogLine(UrlForLog("脚本加载失败：" + src + " " + e.what()));
                    result->scriptCode.emplace_back(std::nullopt);
                }
            }
            result->ok = true;
        } catch (const std::exception& e) {
            result->ok = false;
            result->error = e.what();
        }
        if (load->cancelled->load()) return;
        platform::QueueOnMainThread([alive, self, load, result]() {
            // Stop or a newer navigation may have changed loading_ while this waited in the queue.
            if (alive.expired() || self->loading_ != load) return;
            self->FinishLoad(load, std::move(*result));
        });
    });
}

void TIeWebBrowser::FinishLoad(const std::shared_ptr<TLoad>& load, TLoadResult result) {
    // Cleared before the event, so Busy() is already false in the handler, and a set loading_
    // afterwards means it began a newer navigation.
    loading_.reset();
    std::weak_ptr<bool> alive = alive_;
    if (OnDownloadComplete) {
        OnDownloadComplete(this);
        if (alive.expired() || loading_) return;  // gone, or a newer navigation began
    }
    requestedUrl_ = load->url;
    if (!result.ok) {
        WriteLogLine(UrlForLog("页面加载失败：" + load->url + " " + result.error));
        ShowDocument(ErrorPageUrl(load->url), TLoadResult{});
        return;
    }
    ShowDocument(result.url, result);
}

void TIeWebBrowser::ShowDocument(const std::string& url, const TLoadResult& result) {
    std::weak_ptr<bool> alive = alive_;
    // The old page is closed first, which kills its timers before the new page's events begin.
    if (document_) document_->Close();
    document_.reset();
    std::uint64_t serial = ++serial_;
    document_ = std::make_unique<TIeDocument>(*this, url, serial);
    document_->SetTitleFromPage(result.scan.hasTitle ? result.scan.title : std::string());
    if (OnNavigateComplete2) {
        OnNavigateComplete2(this, url);
        if (!(!alive.expired() && IsCurrent(serial))) return;
    }
    if (OnTitleChange) {
        // A page without a title shows its address, as the control always did.
        OnTitleChange(this, result.scan.title.empty() ? url : result.scan.title);
        if (!(!alive.expired() && IsCurrent(serial))) return;
    }
    // The scripts share one page and run in order; an inline one reports errors under the page's
    // URL. An error does not stop the later ones, but losing the page or the control does.
    for (size_t i = 0; i < result.scriptCode.size(); ++i) {
        const std::string& src = result.scriptUrls[i];
        if (!result.scriptCode[i]) continue;  // logged when its fetch failed
        try {
            document_->RunScript(*result.scriptCode[i], src.empty() ? url : src);
        } catch (const ECorvane& e) {
            // ReportScriptError uses members, so a control deleted by the script must be noticed
            // here.
            if (alive.expired()) return;
            ReportScriptError(e.what());
        }
        if (!(!alive.expired() && IsCurrent(serial))) return;
    }
    if (OnDocumentComplete) OnDocumentComplete(this, url);
}

void TIeWebBrowser::ReportScriptError(const std::string& message) {
    WriteLogLine(UrlForLog("页面脚本错误：" + message + " URL=" + LocationURL()));
    if (!silent_) platform::ShowMessageBox(message, "脚本错误", platform::MB_OK | platform::MB_ICONERROR);
}

void TIeWebBrowser::PageTitleChanged(TIeDocument& document, const std::string& title) {
    if (document_.get() != &document) return;
    if (OnTitleChange) OnTitleChange(this, title);
}

// Left to the main loop, because the asking script is still running in the page. Only the serial
// is kept, since document may be gone by then; if another page is shown, the request lapses.
void TIeWebBrowser::PageWantsNavigate(TIeDocument& document, const std::string& url) {
    std::weak_ptr<bool> alive = alive_;
    std::uint64_t serial = document.serial;
    platform::QueueOnMainThread([this, alive, serial, url]() {
        if ((!alive.expired() && IsCurrent(serial))) Navigate(url);
    });
}

// Queued as well: closing at once would destroy the document under its running script.
void TIeWebBrowser::PageWantsClose(TIeDocument& document) {
    std::weak_ptr<bool> alive = alive_;
    std::uint64_t serial = document.serial;
    platform::QueueOnMainThread([this, alive, serial]() {
        if (!(!alive.expired() && IsCurrent(serial))) return;
        WriteLogLine(UrlForLog("页面已关闭窗口：" + document_->URL()));
        Stop();
        // Stop can raise OnDownloadComplete, whose handler may have deleted the control or changed
        // the page.
        if (alive.expired() || !document_ || document_->serial != serial) return;
        document_->Close();
        document_.reset();
    });
}

void TIeWebBrowser::PageStatusChanged(const std::string& text) {
    statusText_ = text;
    if (OnStatusTextChange) OnStatusTextChange(this, text);
}

void TIeWebBrowser::PageWantsWindow(TIeDocument& document, const std::string& url) {
    IWebBrowserAutomation* ppDisp = nullptr;
    bool cancel = false;
    std::weak_ptr<bool> alive = alive_;
    // The handler may set ppDisp to the control that is to show the page, or set cancel to refuse;
    // leaving both alone opens nothing.
    if (OnNewWindow2) OnNewWindow2(this, ppDisp, cancel);
    if (alive.expired() || cancel) return;
    if (!ppDisp) {
        // This control has no window of its own to open.
        WriteLogLine(UrlForLog("新窗口未打开：" + url));
        return;
    }
    ppDisp->Navigate(url);
}

}  // namespace iecontrol
