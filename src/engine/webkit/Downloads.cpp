/*
 * Reports WebKit downloads to the client of the browser they came from. When a download starts, an
 * item is created that wraps it, and the signal handlers share that item until the download
 * finishes. The client is asked for a destination once WebKit wants one, and its answer sets the
 * path or cancels. Progress and the end are then passed on as updates, with the item reading most
 * values live from WebKit. The item's reference to the browser keeps that object alive meanwhile.
 */
#include "engine/webkit/Downloads.h"

#include <atomic>
#include <vector>
#include "engine/webkit/Browser.h"
#include "engine/webkit/BrowserSide.h"

namespace engine::wk {
namespace {

std::atomic<uint32_t> gDownloadIds{0};

class TDownloadItem : public CefRefCounted<ICefDownloadItem> {
public:
    // The item takes its own reference on the download, so its getters work for as long as a
    // client holds the item.
    explicit TDownloadItem(WebKitDownload* d) : d_(d), id_(++gDownloadIds) { g_object_ref(d_); }
    ~TDownloadItem() override { g_object_unref(d_); }
    uint32_t GetId() const override { return id_; }
    std::string GetUrl() const override {
        WebKitURIRequest* r = webkit_download_get_request(d_);
        return r && webkit_uri_request_get_uri(r) ? webkit_uri_request_get_uri(r) : "";
    }
    std::string GetSuggestedFileName() const override { return suggested_; }
    std::string GetFullPath() const override {
        const char* dest = webkit_download_get_destination(d_);
        // Empty until a destination is set; one that does not convert to a local path is returned
        // as it stands.
        if (!dest) return {};
        char* path = g_filename_from_uri(dest, nullptr, nullptr);
        std::string out = path ? path : dest;
        g_free(path);
        return out;
    }
    bool IsInProgress() const override { return !finished_ && !failed_; }
    bool IsComplete() const override { return finished_ && !failed_; }
    bool IsCanceled() const override { return cancelled_; }
    int GetPercentComplete() const override {
        if (finished_ && !failed_) return 100;
        WebKitURIResponse* resp = webkit_download_get_response(d_);
        // -1 stands for an unknown size. Otherwise the fraction is cut, not rounded: 0.429 gives
        // 42.
        if (!resp || webkit_uri_response_get_content_length(resp) == 0) return -1;
        return static_cast<int>(webkit_download_get_estimated_progress(d_) * 100.0);
    }
    int64_t GetReceivedBytes() const override { return static_cast<int64_t>(webkit_download_get_received_data_length(d_)); }
    int64_t GetTotalBytes() const override {
        WebKitURIResponse* resp = webkit_download_get_response(d_);
        return resp ? static_cast<int64_t>(webkit_uri_response_get_content_length(resp)) : -1;
    }

    WebKitDownload* d_;
    uint32_t id_;
    std::string suggested_;
    bool finished_ = false, failed_ = false, cancelled_ = false;
    CefRefPtr<TWkBrowser> browser_;
};

class TBeforeDownload : public CefRefCounted<ICefBeforeDownloadCallback> {
public:
    explicit TBeforeDownload(WebKitDownload* d) : d_(d) {}
    void Cont(const std::string& path, bool showDialog) override {
        // Set before anything can fail, so every call counts as an answer, even one that ends in a
        // cancel.
        decided_ = true;
        std::string chosen = path;
        if (showDialog) {
            // The host's own save dialog, so that the host (and its tests) answer it.
            chosen.clear();
            if (TCefFileDialogRunner run = State().fileDialogRunner.load()) {
                std::vector<std::string> paths;
                try { paths = run(FILE_DIALOG_SAVE, "", path, {}); } catch (...) { paths.clear(); }
                if (!paths.empty()) chosen = paths.front();
            }
        }
        // Reached with an empty path when the dialog was dismissed, threw or has no runner, as
        // well as when the client passed none; each of these cancels.
        if (chosen.empty()) {
            webkit_download_cancel(d_);
            return;
        }
        // A file chosen in the dialog replaces the one there (the dialog asked about it).
        if (showDialog) webkit_download_set_allow_overwrite(d_, TRUE);
        // WebKit is given the destination as a URI. The conversion fails for a relative path, and
        // the download is then cancelled.
        char* uri = g_filename_to_uri(chosen.c_str(), nullptr, nullptr);
        if (uri) webkit_download_set_destination(d_, uri);
        else webkit_download_cancel(d_);
        g_free(uri);
    }
    WebKitDownload* d_;
    bool decided_ = false;
};

void Updated(TDownloadItem* item) {
    if (!item->browser_) return;
    try { item->browser_->Client()->OnDownloadUpdated(CefRefPtr<ICefBrowser>(item->browser_.get()), CefRefPtr<ICefDownloadItem>(item)); } catch (...) {}
}

gboolean OnDecideDestination(WebKitDownload* d, gchar* suggested, gpointer p) {
    auto* item = static_cast<TDownloadItem*>(p);
    item->suggested_ = suggested ? suggested : "";
    CefRefPtr<TBeforeDownload> cb(new TBeforeDownload(d));
    // Without a browser nobody can be asked, so the download stays undecided and is cancelled
    // below.
    if (item->browser_) {
        try {
            item->browser_->Client()->OnBeforeDownload(CefRefPtr<ICefBrowser>(item->browser_.get()),
                                                       CefRefPtr<ICefDownloadItem>(item), item->suggested_, cb);
        } catch (...) {}
    }
    // Undecided downloads are not kept: nothing is written where nobody asked.
    if (!cb->decided_) webkit_download_cancel(d);
    // TRUE tells WebKit that the destination was dealt with here, so its default handling does not
    // run.
    return TRUE;
}

void OnStarted(WebKitWebContext*, WebKitDownload* d, gpointer) {
    auto* item = new TDownloadItem(d);
    item->AddRef();  // held by the download's signal handlers until it ends
    WebKitWebView* view = webkit_download_get_web_view(d);
    item->browser_ = view ? BrowserOfView(view) : CefRefPtr<TWkBrowser>();
    g_signal_connect(d, "decide-destination", G_CALLBACK(OnDecideDestination), item);
    g_signal_connect(d, "received-data", G_CALLBACK(+[](WebKitDownload*, guint64, gpointer p) {
        Updated(static_cast<TDownloadItem*>(p));
    }), item);
    g_signal_connect(d, "failed", G_CALLBACK(+[](WebKitDownload*, GError* e, gpointer p) {
        auto* it = static_cast<TDownloadItem*>(p);
        // Only records the outcome: WebKit emits "finished" after "failed" too, and that handler
        // sends the update. This is why IsComplete tests both flags.
        it->failed_ = true;
        it->cancelled_ = e && g_error_matches(e, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    }), item);
    g_signal_connect(d, "finished", G_CALLBACK(+[](WebKitDownload* dl, gpointer p) {
        auto* it = static_cast<TDownloadItem*>(p);
        it->finished_ = true;
        Updated(it);
        // The order matters: the client is told while the item is still held, then the handlers
        // go, since they carry a plain pointer to it, and last the reference taken in OnStarted is
        // given up.
        g_signal_handlers_disconnect_by_data(dl, it);
        it->Release();
    }), item);
}

}  // namespace

void ConnectDownloads(WebKitWebContext* context) {
    static bool connected = false;
    // A second connection would create two items and ask the client twice for each download. The
    // flag is shared by all contexts, so only the first one passed in is connected.
    if (connected) return;
    connected = true;
    g_signal_connect(context, "download-started", G_CALLBACK(OnStarted), nullptr);
}

}  // namespace engine::wk
