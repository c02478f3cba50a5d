/*
 * Performs a client's request with libcurl on a thread of its own and reports to the client on the
 * IO thread. StartUrlRequest starts the thread; Run sets up the transfer and blocks in it while
 * the static callbacks build the response, pass data on and watch for cancelling or silence;
 * Complete posts the outcome. The client may ask from other threads meanwhile, so the status,
 * error and cancel flag are atomic and lock_ guards response_.
 */
#include "engine/webkit/UrlRequest.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <mutex>
#include <thread>
#include "engine/CefClient.h"
#include "engine/webkit/BrowserSide.h"
#include "engine/webkit/EngineCookies.h"
#include "engine/webkit/IoThread.h"
#include "platform/CodePage.h"

namespace engine::wk {
namespace {

using Clock = std::chrono::steady_clock;
// The limit handed to the cookie store twice per request: when reading cookies before the transfer
// and when writing them after it.
constexpr int kCookieStoreWaitMs = 5000;

// A cookie of the engine's store in the cookie-file form curl reads.
std::string CookieLine(const TStoredCookie& c) {
    // A leading dot means that subdomains match too, which the second field states. For
    // ".a.example" with a secure cookie id=7 the fields are .a.example, TRUE, /, TRUE, 0, id, 7;
    // the 0 for expiry makes it a session cookie to curl.
    const bool domain = !c.domain.empty() && c.domain[0] == '.';
    return c.domain + "\t" + (domain ? "TRUE" : "FALSE") + "\t" + (c.path.empty() ? "/" : c.path) + "\t" +
           (c.secure ? "TRUE" : "FALSE") + "\t0\t" + c.name + "\t" + c.value;
}

class TUrlRequest : public CefRefCounted<ICefUrlRequest> {
public:
    TUrlRequest(CefRefPtr<ICefRequest> r, CefRefPtr<ICefUrlRequestClient> c) : request_(r), client_(c) {}
    CefRefPtr<ICefRequest> GetRequest() const override { return request_; }
    CefRefPtr<ICefUrlRequestClient> GetClient() const override { return client_; }
    TCefUrlRequestStatus GetRequestStatus() const override { return status_.load(); }
    int GetRequestError() const override { return error_.load(); }
    CefRefPtr<ICefResponse> GetResponse() const override { std::lock_guard g(lock_); return response_; }
    // Only sets the flag. The transfer stops when OnData or OnProgress next sees it, and the
    // client still gets its OnRequestComplete.
    void Cancel() override { cancelled_ = true; }

    void Run() {
        CefRefPtr<TUrlRequest> self(this);
        CURL* curl = curl_easy_init();
        // Even without a curl handle the client hears of the end.
        if (!curl) return Complete(UR_FAILED, ERR_FAILED);
        curl_ = curl;
        const std::string url = request_->GetUrl();
        const std::string method = request_->GetMethod();
        const TEngineState& st = State();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Upstream as the engine goes: through its proxy or directly, never back through the
        // framework's routing, whatever the environment says.
        curl_easy_setopt(curl, CURLOPT_PROXY, st.proxyServer.c_str());
        if (!st.proxyServer.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
        // A setting of zero or less means the default: 15 seconds to connect, 30 seconds of
        // silence.
        const int connectMs = st.settings.urlRequestConnectTimeoutMs > 0 ? st.settings.urlRequestConnectTimeoutMs : 15000;
        idleMs_ = st.settings.urlRequestIdleTimeoutMs > 0 ? st.settings.urlRequestIdleTimeoutMs : 30000;
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
        // Starts the idle clock, so a server that never sends a byte is timed out as well.
        lastActivity_ = Clock::now();
        // Cookies of the engine's store go with the request and its answers' come back to it.
        credentials_ = (request_->GetFlags() & UR_FLAG_ALLOW_CACHED_CREDENTIALS) != 0;
        if (credentials_) {
            curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
            // Curl gets the cookies themselves, not a ready header, so it decides again at each
            // redirect which of them apply.
            for (const auto& c : StoredCookiesFor(url, kCookieStoreWaitMs))
                curl_easy_setopt(curl, CURLOPT_COOKIELIST, CookieLine(c).c_str());
        }
        // Keeps curl from using signals for timeouts, which do not go with running on a thread
        // other than the main one.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_slist* headers = nullptr;
        // curl_slist_append copies the text, so the temporary may go; the list itself must last
        // until the transfer is over.
        for (const auto& [k, v] : request_->GetHeaderMap()) headers = curl_slist_append(headers, (k + ": " + v).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Declared out here because curl does not copy POSTFIELDS: the bytes must stay in place
        // until curl_easy_perform returns.
        std::string body;
        if (auto post = request_->GetPostData()) {
            for (const auto& e : post->GetElements()) {
                std::string part(e->GetBytesCount(), '\0');
                e->GetBytes(part.data(), part.size());
                body += part;
            }
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        }
        // POSTFIELDS alone makes the request a POST; this replaces the verb, so a PUT with a body
        // goes out as PUT.
        if (!method.empty() && method != "GET" && method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        else if (method == "POST" && body.empty()) curl_easy_setopt(curl, CURLOPT_POST, 1L), curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TUrlRequest::OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TUrlRequest::OnData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // Without this curl would not call OnProgress, and neither a cancel nor the idle limit
        // would be noticed during silence.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TUrlRequest::OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        const CURLcode rc = curl_easy_perform(curl);
        char* ctype = nullptr;
        // The text belongs to the curl handle and is copied before the cleanup below.
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ctype);
        if (ctype) {
            std::string mime = ctype;
            // "text/html; charset=utf-8" becomes "text/html".
            if (auto semi = mime.find(';'); semi != std::string::npos) mime.resize(semi);
            std::lock_guard g(lock_);
            if (response_) response_->SetMimeType(mime);
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        curl_ = nullptr;
        // Comes before Complete, so the cookies are handed to the store before the client hears of
        // the end. A cancelled request stores none.
        if (credentials_ && !cancelled_) StoreSetCookies(setCookies_, kCookieStoreWaitMs);
        // Cancelling and the idle limit both show up in `rc` as an aborted transfer, so the flags
        // are read first to tell them apart from network errors.
        if (cancelled_) return Complete(UR_CANCELED, ERR_ABORTED);
        if (timedOut_) return Complete(UR_FAILED, ERR_TIMED_OUT);
        if (rc != CURLE_OK) {
            int err = ERR_FAILED;
            if (rc == CURLE_COULDNT_RESOLVE_HOST) err = ERR_NAME_NOT_RESOLVED;
            else if (rc == CURLE_COULDNT_CONNECT) err = ERR_CONNECTION_REFUSED;
            else if (rc == CURLE_OPERATION_TIMEDOUT) err = ERR_TIMED_OUT;
            else if (rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION) err = ERR_CERT_INVALID;
            return Complete(UR_FAILED, err);
        }
        Complete(UR_SUCCESS, ERR_NONE);
    }

private:
    // Curl calls this once per header line, for every response on the way, redirects included. A
    // return value other than the size given would abort the transfer.
    static size_t OnHeader(char* p, size_t size, size_t n, void* self) {
        auto* r = static_cast<TUrlRequest*>(self);
        std::string line(p, size * n);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        r->lastActivity_ = Clock::now();
        std::lock_guard g(r->lock_);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line (also after a redirect) starts a new response.
            r->response_ = CefResponseCreate();
            auto sp = line.find(' ');
            if (sp != std::string::npos) {
                // "HTTP/1.1 404 Not Found" gives 404 and "Not Found"; "HTTP/2 200" has no second
                // space and gives an empty text.
                r->response_->SetStatus(std::atoi(line.c_str() + sp + 1));
                auto sp2 = line.find(' ', sp + 1);
                r->response_->SetStatusText(sp2 == std::string::npos ? "" : line.substr(sp2 + 1));
            }
            r->headers_.clear();
        } else if (auto colon = line.find(':'); colon != std::string::npos && r->response_) {
            std::string v = line.substr(colon + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            r->headers_.emplace_back(line.substr(0, colon), v);
            if (r->credentials_ && platform::SameTextAscii(line.substr(0, colon), "Set-Cookie")) {
                char* answered = nullptr;
                // The address of the hop now answering: a cookie set by a redirect belongs to the
                // address that redirected, not to the final one.
                curl_easy_getinfo(r->curl_, CURLINFO_EFFECTIVE_URL, &answered);
                if (answered) r->setCookies_.emplace_back(answered, v);
            }
            r->response_->SetHeaderMap(r->headers_);
        }
        return size * n;
    }
    static size_t OnData(char* p, size_t size, size_t n, void* self) {
        auto* r = static_cast<TUrlRequest*>(self);
        // Fewer bytes than offered makes curl stop the transfer.
        if (r->cancelled_) return 0;
        CefRefPtr<TUrlRequest> keep(r);
        // Curl's buffer is valid only during this call, while the client reads the bytes later on
        // the IO thread.
        std::string chunk(p, size * n);
        PostIo([keep, chunk = std::move(chunk)] {
            try { keep->client_->OnDownloadData(CefRefPtr<ICefUrlRequest>(keep.get()), chunk.data(), chunk.size()); } catch (...) {}
        });
        return size * n;
    }
    // Also the idle watch: nothing received or sent for idleMs_ ends the request.
    static int OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* r = static_cast<TUrlRequest*>(self);
        if (r->cancelled_) return 1;
        const auto now = Clock::now();
        // Any change of either counter is activity. With an idle limit of 30000, unchanged
        // counters and a last activity 31 seconds ago end the request.
        if (dlnow != r->seenDown_ || ulnow != r->seenUp_) {
            r->seenDown_ = dlnow;
            r->seenUp_ = ulnow;
            r->lastActivity_ = now;
        } else if (now - r->lastActivity_.load() > std::chrono::milliseconds(r->idleMs_)) {
            // Tells Run that the abort was the idle limit and not a cancel.
            r->timedOut_ = true;
            return 1;
        }
        return 0;
    }
    // The status changes on the IO thread just before the client is called, so until then
    // GetRequestStatus still says UR_IO_PENDING.
    void Complete(TCefUrlRequestStatus status, int error) {
        CefRefPtr<TUrlRequest> keep(this);
        PostIo([keep, status, error] {
            keep->status_ = status;
            keep->error_ = error;
            try { keep->client_->OnRequestComplete(CefRefPtr<ICefUrlRequest>(keep.get())); } catch (...) {}
        });
    }

    CefRefPtr<ICefRequest> request_;
    CefRefPtr<ICefUrlRequestClient> client_;
    std::atomic<TCefUrlRequestStatus> status_{UR_IO_PENDING};
    std::atomic<int> error_{0};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex lock_;
    CefRefPtr<ICefResponse> response_;
    TCefStringMultimap headers_;
    // The request's own thread only.
    CURL* curl_ = nullptr;
    bool credentials_ = false;
    std::vector<std::pair<std::string, std::string>> setCookies_;  // answering address, value
    int idleMs_ = 30000;
    std::atomic<Clock::time_point> lastActivity_{};
    curl_off_t seenDown_ = 0, seenUp_ = 0;
    bool timedOut_ = false;
};

}  // namespace

ICefUrlRequest* StartUrlRequest(CefRefPtr<ICefRequest> request, CefRefPtr<ICefUrlRequestClient> client) {
    if (!request || !client) return nullptr;
    static std::once_flag once;
    // Curl's global setup must be done once, before the first handle exists.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CefRefPtr<TUrlRequest> r(new TUrlRequest(request, client));
    // The detached thread holds its own reference, so the request outlives a caller that lets go
    // early.
    std::thread([r] { r->Run(); }).detach();
    // This reference goes out with the raw pointer and is the caller's to release; `r` drops its
    // own on return.
    r->AddRef();
    return r.get();
}

}  // namespace engine::wk
