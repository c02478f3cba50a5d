// Requests answered by resource handlers on the IO thread, and the registered schemes' requests
// among them: read on the UI thread, the body handed to the engine piece by piece in memory.
#include <algorithm>
#include <mutex>
#include "engine/webkit/BodyStream.h"
#include "engine/webkit/Browser.h"
#include "engine/webkit/BrowserSide.h"
#include "engine/webkit/IoThread.h"
#include "engine/webkit/ResourceJob.h"
#include "engine/webkit/SoupHeaders.h"
#include "platform/CodePage.h"

namespace engine::wk {
namespace {

// The most one ReadResponse is asked for: 262144 bytes.
constexpr int kChunk = 256 * 1024;
constexpr int kMaxRedirects = 20;

class TSchemeJob;

// Given to the handler with the stage it belongs to: 0 for ProcessRequest, 1 for a ReadResponse.
// It holds a reference, so the job lives as long as the handler keeps the callback.
class TJobCallback : public CefRefCounted<ICefCallback> {
public:
    TJobCallback(TSchemeJob* job, int stage) : job_(job), stage_(stage) {}
    void Cont() override;
    void Cancel() override;
private:
    CefRefPtr<TSchemeJob> job_;
    int stage_;
    // Set by whichever of Cont and Cancel comes first; later calls on the same callback do
    // nothing.
    std::atomic<bool> used_{false};
};

// Takes one request through its handler. Start finds the handler and asks it, its callback leads
// to Headers, and Headers hands the sink the head and the pipe. Read then posts itself again after
// each piece until Finish. The steps are posted to the IO thread instead of calling each other, so
// a callback fired inside a handler call never re-enters the handler.
class TSchemeJob : public CefRefCounted<ICefBase> {
public:
    std::shared_ptr<IResourceJobSink> sink;
    CefRefPtr<TWkBrowser> browser;
    CefRefPtr<ICefRequest> request;
    std::string scheme;
    CefRefPtr<ICefResourceHandler> handler;
    std::shared_ptr<TBodyPipe> body;
    // `length` is -1 while the handler has named no size; `sent` counts the bytes taken from it so
    // far.
    int64_t length = -1, sent = 0;
    bool done = false;
    // Read state: a callback counts only while its read has delivered no bytes.
    std::mutex readLock;
    // kInCall holds while ReadResponse runs, kWaiting once it has promised more without giving
    // bytes. A Cont that arrives in kIdle is ignored.
    enum { kIdle, kInCall, kWaiting } readState = kIdle;
    // A Cont that came before ReadResponse returned, kept for Read to act on afterwards.
    bool contEarly = false;
    int redirects = 0;

    // A job can be released without Finish, for example when the handler drops its callback
    // unused; the pipe is ended all the same.
    ~TSchemeJob() override {
        if (body) body->End();
    }

    // IO thread.
    void Start() {
        CefRefPtr<TSchemeJob> self(this);
        try {
            CefRefPtr<ICefFrame> frame = browser ? browser->GetMainFrame() : CefRefPtr<ICefFrame>();
            // The client is asked first; the scheme's factory is tried only when it gives no
            // handler.
            if (browser) handler = browser->Client()->GetResourceHandler(CefRefPtr<ICefBrowser>(browser.get()), frame, request);
            if (!handler) {
                CefRefPtr<ICefSchemeHandlerFactory> factory;
                {
                    // The lock covers only the lookup: the factory is copied out and its Create
                    // runs unlocked.
                    std::lock_guard g(State().factoriesLock);
                    auto it = State().factories.find(scheme);
                    if (it != State().factories.end()) factory = it->second;
                }
                if (factory) handler = factory->Create(CefRefPtr<ICefBrowser>(browser.get()), frame, scheme, request);
            }
            if (!handler) {
                done = true;
                return sink->NoHandler();
            }
            // False means refused. True alone moves nothing on: Headers runs once the callback's
            // Cont is called, which may happen during this very call.
            if (!handler->ProcessRequest(request, CefRefPtr<ICefCallback>(new TJobCallback(this, 0))))
                return Fail(0, "request not handled");
        } catch (...) {
            Fail(0, "request failed");
        }
    }

    // IO thread, after ProcessRequest continued.
    void Headers() {
        auto response = CefResponseCreate();
        std::string redirect;
        int64_t len = -1;
        try {
            handler->GetResponseHeaders(response, len, redirect);
        } catch (...) {
            return Fail(0, "response failed");
        }
        length = len;
        // A handler that leaves the status at zero is taken to mean 200.
        if (response->GetStatus() == 0) response->SetStatus(200);
        // Checked before the status is remembered and the pipe made, so a redirect yields neither.
        if (!redirect.empty()) return Redirect(redirect);
        RememberStatus(request->GetUrl(), response->GetStatus());
        body = std::make_shared<TBodyPipe>();
        CefRefPtr<TSchemeJob> self(this);
        sink->Answer(response, length, body);
        PostIo([self] { self->Read(); });
    }

    // IO thread. A redirect the sink does not answer itself is answered by the new address's
    // handler in its place.
    void Redirect(const std::string& url) {
        // The old handler is told that it is no longer needed; what it throws must not stop the
        // redirect.
        try { handler->Cancel(); } catch (...) {}
        handler = nullptr;
        // The count runs over the whole job: 20 redirects pass and the 21st fails.
        if (++redirects > kMaxRedirects) return Fail(0, "too many redirects");
        if (sink->Redirect(url, request->GetResourceType() == RT_MAIN_FRAME)) {
            done = true;
            return;
        }
        // The same request object goes on to the next handler, with only its address changed.
        request->SetUrl(url);
        const auto colon = url.find(':');
        scheme = platform::LowerAscii(colon == std::string::npos ? std::string() : url.substr(0, colon));
        Start();
    }

    // IO thread: one ReadResponse, then the next one or the end.
    void Read() {
        // A read posted earlier may still arrive after the job has ended.
        if (done) return;
        // A reader that leaves after the last counted byte took a whole answer: no cancel.
        if (length >= 0 && sent >= length) return Finish();
        if (body->ReaderGone()) return Abandon();
        CefRefPtr<TSchemeJob> self(this);
        // The engine is far behind: wait until it has read some, rather than hold the pieces.
        if (!body->RoomOrWake([self] { PostIo([self] { self->Read(); }); })) return;
        int want = kChunk;
        // Never asks past the announced length: with 300000 in all and 262144 sent, `want` is
        // 37856.
        if (length >= 0 && length - sent < want) want = static_cast<int>(length - sent);
        // Sized to what is left: a small answer costs no large buffer and no copy out of one.
        TBodyPipe::TPiece piece = body->TakeBuffer(static_cast<size_t>(want));
        char* buf = piece.data.get();
        int got = 0;
        {
            // Set before the call, because the callback may fire on another thread before
            // ReadResponse returns.
            std::lock_guard g(readLock);
            readState = kInCall;
            contEarly = false;
        }
        bool more = false;
        CefRefPtr<ICefCallback> cb(new TJobCallback(this, 1));
        try {
            // On false the body ends, whatever `got` says.
            more = handler->ReadResponse(buf, want, got, cb);
        } catch (...) {
            more = false;
        }
        bool again = false;
        {
            // Decided under the lock, so a Cont lands either before this, in contEarly, or after
            // it, in kWaiting, and is not lost between the two. `again` is the first case: more
            // promised, no bytes, and Cont already called.
            std::lock_guard g(readLock);
            if (more && got <= 0 && !contEarly) readState = kWaiting;
            else { readState = kIdle; again = more && got <= 0; }
        }
        if (!more) return Finish();
        if (again) {
            // The pause keeps a handler that calls Cont at once without having bytes from keeping
            // the IO thread busy.
            PostIoDelayed([self] { self->Read(); }, std::chrono::milliseconds(1));
            return;
        }
        if (got > 0) {
            // Caps the reported count at what was asked for: a `got` of 40000 for a `want` of
            // 37856 counts as 37856.
            piece.size = static_cast<size_t>(std::min(got, want));
            sent += static_cast<int64_t>(piece.size);
            if (!body->Push(std::move(piece))) return Abandon();
            PostIo([self] { self->Read(); });
        }
        // No bytes: the callback asks again when more are there.
    }

    // Stage 0 goes on to the head. For a read, Cont during the call is only noted, and Cont while
    // waiting posts the next Read; the state returns to kIdle first, so one wait gives one read.
    void Continued(int stage) {
        CefRefPtr<TSchemeJob> self(this);
        if (stage == 0) PostIo([self] { self->Headers(); });
        else {
            std::lock_guard g(readLock);
            if (readState == kInCall) contEarly = true;
            else if (readState == kWaiting) {
                readState = kIdle;
                PostIo([self] { self->Read(); });
            }
        }
    }

    // Before the head a cancel is reported as a failure. During the body the sink already has its
    // answer, so the body just ends.
    void Cancelled(int stage) {
        if (stage == 0) return Fail(0, "request cancelled");
        CefRefPtr<TSchemeJob> self(this);
        PostIo([self] { self->Finish(); });
    }

    // The engine stopped reading (page gone, request cancelled): the handler is told.
    void Abandon() {
        try { handler->Cancel(); } catch (...) {}
        Finish();
    }

    // May be reached more than once, from Read, Abandon or a cancelled callback; `done` lets only
    // the first through.
    void Finish() {
        if (done) return;
        done = true;
        if (body) body->End();
    }

    void Fail(int status, const std::string& why) {
        done = true;
        sink->Fail(status, why);
    }
};

void TJobCallback::Cont() { if (!used_.exchange(true)) job_->Continued(stage_); }
void TJobCallback::Cancel() { if (!used_.exchange(true)) job_->Cancelled(stage_); }

// Blocks until the stream ends. A read error also stops it, and what was gathered up to then is
// returned; a null stream gives an empty string.
std::string ReadAll(GInputStream* in) {
    std::string out;
    if (!in) return out;
    char buf[16384];
    for (;;) {
        gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Answers go to the engine's scheme request, on the UI thread. WebKit does not follow redirects
// of scheme answers: a main frame navigates to the new address.
class TSchemeRequestSink : public IResourceJobSink {
public:
    // Takes a reference of its own, given back on the UI thread by the destructor.
    explicit TSchemeRequestSink(WebKitURISchemeRequest* request) : wk_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    // Posted after every step this sink posted, so the request outlives them.
    ~TSchemeRequestSink() override {
        WebKitURISchemeRequest* r = wk_;
        PostUi([r] { g_object_unref(r); });
    }
    CefRefPtr<TWkBrowser> browser;

    void NoHandler() override { Fail(404, "Not Found"); }
    void Answer(CefRefPtr<ICefResponse> response, long long length, std::shared_ptr<TBodyPipe> body) override {
        WebKitURISchemeRequest* wk = wk_;
        PostUi([wk, response, length, body] {
            GInputStream* in = BodyStreamNew(body);
            WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(in, length);
            // The response keeps its own reference to the stream.
            g_object_unref(in);
            const int status = response->GetStatus();
            std::string text = response->GetStatusText();
            webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), text.empty() ? nullptr : text.c_str());
            std::string mime = response->GetMimeType();
            if (!mime.empty()) webkit_uri_scheme_response_set_content_type(resp, mime.c_str());
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            for (const auto& [k, v] : response->GetHeaderMap()) soup_message_headers_append(headers, k.c_str(), v.c_str());
            webkit_uri_scheme_response_set_http_headers(resp, headers);  // takes the headers
            webkit_uri_scheme_request_finish_with_response(wk, resp);
            g_object_unref(resp);
        });
    }
    bool Redirect(const std::string& url, bool mainFrame) override {
        // Anything but a main frame is left to the job, which asks the new address's handler and
        // answers under the old address.
        if (!mainFrame) return false;
        WebKitURISchemeRequest* wk = wk_;
        CefRefPtr<TWkBrowser> b = browser;
        PostUi([wk, b, url] {
            // The pending request must still be finished; this code marks it as interrupted, not
            // as a network failure, before the view loads the new address.
            GError* e = g_error_new_literal(WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
                                            "redirected");
            webkit_uri_scheme_request_finish_error(wk, e);
            g_error_free(e);
            // Looked up when the UI thread gets here, as the view may have gone since the post.
            if (b && b->View()) webkit_web_view_load_uri(b->View(), url.c_str());
        });
        return true;
    }
    void Fail(int status, const std::string& why) override {
        WebKitURISchemeRequest* wk = wk_;
        PostUi([wk, status, why] {
            // The status leads the text when there is one: "404 Not Found"; with 0 only the reason
            // is shown.
            GError* e = g_error_new(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, "%s%s",
                                    status ? (std::to_string(status) + " ").c_str() : "", why.c_str());
            webkit_uri_scheme_request_finish_error(wk, e);
            g_error_free(e);
        });
    }

private:
    WebKitURISchemeRequest* wk_;
};

}  // namespace

// Returns at once. From here on the posted steps and the handler's callbacks hold the job, so the
// caller has nothing to keep.
void StartResourceJob(CefRefPtr<TWkBrowser> browser, CefRefPtr<ICefRequest> request, const std::string& scheme,
                      std::shared_ptr<IResourceJobSink> sink) {
    CefRefPtr<TSchemeJob> job(new TSchemeJob);
    job->sink = std::move(sink);
    job->browser = std::move(browser);
    job->request = std::move(request);
    job->scheme = scheme;
    PostIo([job] { job->Start(); });
}

// Copies the address, method, headers and body out of WebKit's request before the job starts, so
// the IO thread works on the copy and only the sink touches the original, on the UI thread.
void HandleSchemeRequest(WebKitURISchemeRequest* wk, gpointer) {
    auto sink = std::make_shared<TSchemeRequestSink>(wk);
    const char* scheme = webkit_uri_scheme_request_get_scheme(wk);
    CefRefPtr<TWkBrowser> browser;
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(wk)) browser = BrowserOfView(view);
    sink->browser = browser;
    auto request = CefRequestCreate();
    const char* uri = webkit_uri_scheme_request_get_uri(wk);
    request->SetUrl(uri ? uri : "");
    request->SetResourceType(GuessResourceType(request->GetUrl()));
    const char* method = webkit_uri_scheme_request_get_http_method(wk);
    request->SetMethod(method ? method : "GET");
    request->SetHeaderMap(HeaderMapOf(webkit_uri_scheme_request_get_http_headers(wk)));
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(wk)) {
        std::string bytes = ReadAll(body);
        g_object_unref(body);
        auto element = CefPostDataElementCreate();
        element->SetToBytes(bytes.data(), bytes.size());
        auto post = CefPostDataCreate();
        post->AddElement(element);
        request->SetPostData(post);
    }
    if (browser) {
        WebKitWebView* view = browser->View();
        const char* main = view ? webkit_web_view_get_uri(view) : nullptr;
        // The view's current address equal to the request's marks the page itself, and overrides
        // the type guessed from the address above.
        if (main && uri && g_str_equal(main, uri)) request->SetResourceType(RT_MAIN_FRAME);
        if (main) request->SetFirstPartyForCookies(main);
    }
    StartResourceJob(browser, request, platform::LowerAscii(scheme ? scheme : ""), sink);
}

}  // namespace engine::wk
