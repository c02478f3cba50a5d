#include "engine/webkit/RoutedRequests.h"

#include <condition_variable>
#include <mutex>
#include "engine/webkit/Browser.h"
#include "engine/webkit/BrowserSide.h"
#include "engine/webkit/ResourceJob.h"
#include "platform/CodePage.h"

namespace engine::wk {
namespace {

// Hands the job's answer from the IO thread to the proxy's connection thread, which waits.
class TProxySink : public IResourceJobSink {
public:
    enum TState { kWaiting, kNoHandler, kAnswered, kRedirected, kFailed };

    void NoHandler() override { Settle(kNoHandler); }
    void Answer(CefRefPtr<ICefResponse> response, long long length, std::shared_ptr<TBodyPipe> body) override {
        std::lock_guard g(lock_);
        response_ = response;
        length_ = length;
        body_ = std::move(body);
        state_ = kAnswered;
        wake_.notify_all();
    }
    // Redirects become the host's own: the engine follows them as for any network answer.
    bool Redirect(const std::string& url, bool) override {
        std::lock_guard g(lock_);
        location_ = url;
        state_ = kRedirected;
        wake_.notify_all();
        return true;
    }
    void Fail(int, const std::string&) override { Settle(kFailed); }

    // Proxy thread.
    TState Wait() {
        std::unique_lock g(lock_);
        wake_.wait(g, [this] { return state_ != kWaiting; });
        return state_;
    }

    bool WriteTo(IRoutedAnswer& answer, bool headRequest) {
        if (state_ == kRedirected)
            return answer.Head(302, "Found", {{"Location", location_}}, 0);
        // A handler that failed the request: nothing is written, so that the engine sees a failed
        // load, as for a host that cannot be reached.
        if (state_ == kFailed) return true;
        if (state_ != kAnswered) return answer.Head(502, "Bad Gateway", {}, 0);
        TProxyHeaders headers;
        bool typed = false;
        for (const auto& [k, v] : response_->GetHeaderMap()) {
            typed = typed || platform::LowerAscii(k) == "content-type";
            headers.emplace_back(k, v);
        }
        const std::string mime = response_->GetMimeType();
        if (!typed && !mime.empty()) headers.emplace_back("Content-Type", mime);
        const std::string text = response_->GetStatusText();
        bool ok = answer.Head(response_->GetStatus(), text, headers, length_);
        if (headRequest) ok = false;  // nothing of the body is wanted
        char buf[256 * 1024];
        long long taken = 0;
        // A counted body is whole once its bytes are there; the end is not waited for.
        while (ok && (length_ < 0 || taken < length_)) {
            bool ready = false;
            const long n = body_->Take(buf, sizeof buf, [this, &ready] {
                std::lock_guard g(lock_);
                ready = true;
                wake_.notify_all();
            });
            if (n == 0) break;
            if (n > 0) {
                taken += n;
                ok = answer.Body(buf, static_cast<size_t>(n));
                continue;
            }
            // The engine gets the head while the handler is still at work.
            if (!answer.Flush()) break;
            std::unique_lock g(lock_);
            wake_.wait_for(g, std::chrono::milliseconds(50), [&] { return ready; });
            ready = false;
        }
        body_->ClearReady();
        body_->Close();  // the handler hears of a reader that went before the end
        return true;
    }

private:
    void Settle(TState s) {
        std::lock_guard g(lock_);
        state_ = s;
        wake_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable wake_;
    TState state_ = kWaiting;
    CefRefPtr<ICefResponse> response_;
    long long length_ = -1;
    std::shared_ptr<TBodyPipe> body_;
    std::string location_;
};

}  // namespace

bool AnswerRoutedRequest(TRoutedRequest& r, IRoutedAnswer& answer) {
    std::string page;
    TCefStringMultimap headers;
    TProxyHeaders kept;
    for (auto& h : r.headers) {
        if (platform::LowerAscii(h.first) == platform::LowerAscii(kRoutedPageHeader)) page = h.second;
        else {
            headers.emplace_back(h.first, h.second);
            kept.push_back(std::move(h));
        }
    }
    r.headers = std::move(kept);  // the host never sees which page asked
    const bool main = page.size() > 5 && page.compare(page.size() - 5, 5, ";main") == 0;
    CefRefPtr<TWkBrowser> browser =
        page.empty() ? CefRefPtr<TWkBrowser>() : BrowserOfPageId(static_cast<uint32_t>(std::strtoul(page.c_str(), nullptr, 10)));
    if (!browser) return false;
    auto request = CefRequestCreate();
    request->SetUrl(r.url);
    request->SetMethod(r.method);
    request->SetHeaderMap(headers);
    request->SetResourceType(main ? RT_MAIN_FRAME : GuessResourceType(r.url));
    if (!r.body.empty()) {
        auto element = CefPostDataElementCreate();
        element->SetToBytes(r.body.data(), r.body.size());
        auto post = CefPostDataCreate();
        post->AddElement(element);
        request->SetPostData(post);
    }
    auto sink = std::make_shared<TProxySink>();
    const std::string scheme = platform::LowerAscii(r.url.substr(0, r.url.find(':')));
    StartResourceJob(browser, request, scheme, sink);
    const TProxySink::TState state = sink->Wait();
    if (state == TProxySink::kNoHandler) return false;
    return sink->WriteTo(answer, r.method == "HEAD");
}

}  // namespace engine::wk
