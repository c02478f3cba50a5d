// Round trips and resource throughput through the engine seam, each next to the same work done
// with WebKitGTK directly; page loads and throughput of a routed host (answered by a resource
// handler through the local proxy) next to the seam's scheme handler and a direct load from a
// local server (plain and over TLS). The two sides of each measure take turns over the rounds and every
// answer is checked; medians, ranges and ratios are printed, nothing about time is asserted.
// Needs a display (without one it starts an X server of its own).
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <openssl/ssl.h>
#include <webkit2/webkit2.h>
#include "Hostcore/ShareMem.h"
#include "Hostcore/SharedCallData.h"
#include "bench/engine/BenchFutex.h"
#include "bench/engine/bare/BareAnswers.h"
#include "bench/shared/BenchEngine.h"
#include "bench/shared/WebViewBench.h"
#include "engine/EngineApi.h"
#include "engine/webkit/RouteCertificates.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

using namespace engine;
using namespace benchview;

namespace {

constexpr size_t kBodySize = 8 * 1024 * 1024;
constexpr int kCalls = 2000;
constexpr int kFetches = 6;
constexpr int kLoads = 40;
// Figures swing between runs with the machine; rounds alternate between the two sides (each
// going first in every other round) and the medians are compared.
constexpr int kRounds = 7;
// The letter 'b' is byte 98, the value FetchLoop looks for. Both bodies live as long as the
// process, so handlers and streams can point into them without copying.
const std::string gBody(kBodySize, 'b');
const std::string gIndex = "<!DOCTYPE html><html><body>bench</body></html>";

// Every loop checks each answer ("r" from both sides, whole bodies) and fails the script on a
// wrong one, which ends the benchmark.
std::string AsyncLoop(const std::string& call) { return AsyncCallLoop(call, kCalls, "'r'"); }

std::string SyncLoop(const std::string& call) { return SyncCallLoop(call, kCalls, "'r'"); }

// Builds a script that fetches the body kFetches times in sequence and returns MiB per second. The
// length and the first, middle and last bytes are compared, which catches a short or wrong body
// without scanning 8 MiB inside the timed part. Six bodies are 48 MiB, so a run of 0.5 s returns
// 96.
std::string FetchLoop(const std::string& url) {
    return "const t0 = performance.now(); let total = 0; for (let i = 0; i < " + std::to_string(kFetches) +
           "; ++i) { const b = await (await fetch('" + url + "')).arrayBuffer(); const u = new Uint8Array(b);"
           " if (b.byteLength !== " + std::to_string(kBodySize) + " || u[0] !== 98 || u[b.byteLength >> 1] !== 98 ||"
           " u[b.byteLength - 1] !== 98) throw new Error('wrong body'); total += b.byteLength; }"
           " return total / ((performance.now() - t0) / 1000) / 1048576;";
}

// ---- the seam ----

class TBenchHandler : public CefRefCounted<ICefResourceHandler> {
public:
    // The answer is already in memory, so the callback is continued before returning. The address
    // alone picks the body: one containing "big" gets the 8 MiB block, anything else the index
    // page.
    bool ProcessRequest(CefRefPtr<ICefRequest> request, CefRefPtr<ICefCallback> callback) override {
        body_ = request->GetUrl().find("big") != std::string::npos ? &gBody : &gIndex;
        callback->Cont();
        return true;
    }
    void GetResponseHeaders(CefRefPtr<ICefResponse> response, int64_t& length, std::string&) override {
        response->SetStatus(200);
        response->SetMimeType(body_ == &gBody ? "application/octet-stream" : "text/html");
        // The exact length is announced here, and ReadResponse must deliver that many bytes in
        // total.
        length = static_cast<int64_t>(body_->size());
    }
    // Hands out the next piece of the body, at most want bytes, and moves offset_ on. The index
    // page has 46 bytes, so with a want of 4096 the first call copies 46 and the second finds n
    // equal to 0 and returns false, which marks the end.
    bool ReadResponse(void* out, int want, int& got, CefRefPtr<ICefCallback> callback) override {
        const size_t n = std::min(static_cast<size_t>(want), body_->size() - offset_);
        if (n == 0) return false;
        std::memcpy(out, body_->data() + offset_, n);
        offset_ += n;
        got = static_cast<int>(n);
        callback->Cont();
        return true;
    }
    void Cancel() override {}
private:
    const std::string* body_ = nullptr;
    size_t offset_ = 0;
};

// Makes a new handler for each request, because a handler's offset_ belongs to one answer and is
// not rewound.
class TBenchFactory : public CefRefCounted<ICefSchemeHandlerFactory> {
public:
    CefRefPtr<ICefResourceHandler> Create(CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame>, const std::string&,
                                          CefRefPtr<ICefRequest>) override {
        return CefRefPtr<ICefResourceHandler>(new TBenchHandler);
    }
};

class TBenchApp : public CefRefCounted<ICefApp> {
public:
    void OnRegisterCustomSchemes(CefRefPtr<ICefSchemeRegistrar> r) override { r->AddCustomScheme("cvbench", true, false, false); }
};

// The browser side of the seam for one view. Its callbacks record the browser, the finished load
// and the pongs, and main polls these fields through RunUntil. It also answers the page's calls
// with "r", the text the loops expect.
class TBenchClient : public CefRefCounted<ICefClient> {
public:
    void OnAfterCreated(CefRefPtr<ICefBrowser> b) override { browser = b; }
    CefRefPtr<ICefResourceHandler> GetResourceHandler(CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame>,
                                                      CefRefPtr<ICefRequest> r) override {
        // An empty result leaves the request to its normal route, so cvbench addresses still reach
        // the scheme handler factory.
        if (r->GetUrl().find("://routed.bench/") == std::string::npos) return {};
        return CefRefPtr<ICefResourceHandler>(new TBenchHandler);
    }
    // Frames inside the page do not count. The flag is not reset, so it tells about the first load
    // of a view; later loads are followed by LoadAndWait.
    void OnLoadEnd(CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame> f, int) override { if (f->IsMain()) loaded = true; }
    bool OnProcessMessageReceived(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame>, TCefProcessId,
                                  CefRefPtr<ICefProcessMessage> m) override {
        auto a = m->GetArgumentList();
        // The values the answer needs sit at the end of the argument list, after the page's own
        // arguments, so they are addressed from n backwards.
        const size_t n = a->GetSize();
        if (m->GetName() == "Pong") { ++pongs; return true; }
        if (m->GetName() == "CallFun") {
            auto reply = CefProcessMessageCreate("CallJsFunObj");
            reply->GetArgumentList()->SetString(0, "r");
            // The last argument goes back unchanged beside the text, so the reply can be matched
            // to the call that asked for it.
            reply->GetArgumentList()->SetInt(1, a->GetInt(n - 1));
            b->SendProcessMessage(PID_RENDERER, reply);
            return true;
        }
        if (m->GetName() == "SyncCallFun") {
            // The block is opened again only when a call names a different one. Repeated calls
            // with the same name reuse the mapping, and the cost of opening stays out of them.
            if (!mem || mem->ShareMemName() != a->GetString(n - 2)) {
                mem = std::make_unique<TShareMem>(a->GetString(n - 2), false);
                mem->OpenMap();
            }
            // The text must be in the block before the event is set, since the event is what tells
            // the waiting side to read it.
            WriteSharedCallText(mem->pData(), TShareMem::GetMapSize(), "r");
            mem->SetSyEvent();
            return true;
        }
        return false;
    }
    CefRefPtr<ICefBrowser> browser;
    bool loaded = false;
    int pongs = 0;
    std::unique_ptr<TShareMem> mem;
};

// ---- bare WebKitGTK ----

void BareScheme(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    const bool big = path && std::strstr(path, "big");
    const std::string& body = big ? gBody : gIndex;
    // No free function is passed because the stream reads straight from the global body. This
    // keeps a copy of 8 MiB out of the bare side's figure.
    GInputStream* in = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(in, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_content_type(resp, big ? "application/octet-stream" : "text/html");
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(in);
}

// ---- a local server for direct loads ----

// The same index page and body over HTTP on 127.0.0.1 (over TLS when given a context),
// connections kept open as a real host keeps them.
class TLocalServer {
public:
    // Binds to port 0, so the system picks a free port, and getsockname then reads back which one
    // it was. If a step fails, port stays 0 and no thread is started, and main notices when the
    // page does not load.
    explicit TLocalServer(SSL_CTX* tls = nullptr) : tls_(tls) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        // The thread takes copies of the descriptor and the context and does not touch the object.
        // It and the connection threads are detached and run until they fail or the process ends.
        std::thread([fd = fd_, tls] {
            for (int c; (c = accept(fd, nullptr, nullptr)) >= 0;) {
                const int one = 1;  // a head and its body are separate writes
                setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::thread([c, tls] { Serve(c, tls); }).detach();
            }
        }).detach();
    }
    std::string Url(const std::string& path) const {
        return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port) + path;
    }
    std::uint16_t port = 0;

private:
    // Serves one connection, request after request, until the peer closes it or a read or write
    // fails. With a context the TLS handshake comes first; without one ssl stays null and
    // SSL_free(null) at the end does nothing.
    static void Serve(int c, SSL_CTX* tls) {
        SSL* ssl = tls ? SSL_new(tls) : nullptr;
        if (ssl && (SSL_set_fd(ssl, c) != 1 || SSL_accept(ssl) != 1)) {
            SSL_free(ssl);
            close(c);
            return;
        }
        // Lets the loop below write the same way with or without TLS. On a plain socket
        // MSG_NOSIGNAL turns a write to a closed connection into an error result instead of a
        // SIGPIPE that would end the benchmark.
        auto put = [ssl, c](const char* data, size_t n) -> ssize_t {
            return ssl ? SSL_write(ssl, data, static_cast<int>(n)) : send(c, data, n, MSG_NOSIGNAL);
        };
        std::string got;
        char buf[8192];
        for (;;) {
            // A request is complete at the blank line that ends its head. Until then more bytes
            // are read and appended, so a head split over several reads is put together first.
            const auto end = got.find("\r\n\r\n");
            if (end == std::string::npos) {
                const ssize_t n = ssl ? SSL_read(ssl, buf, sizeof buf) : recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
                continue;
            }
            const std::string line = got.substr(0, got.find("\r\n"));
            // Removes just this request, with the 4 bytes of its blank line. Bytes of a following
            // request that arrived in the same read stay in got for the next turn.
            got.erase(0, end + 4);
            const bool big = line.find("big") != std::string::npos;
            const std::string& body = big ? gBody : gIndex;
            const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") +
                                     (big ? "application/octet-stream" : "text/html") +
                                     "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
            if (put(head.data(), head.size()) != static_cast<ssize_t>(head.size())) break;
            size_t off = 0;
            // A write may take less than it was given, so the rest is sent from off onwards until
            // the whole body is out.
            while (off < body.size()) {
                const ssize_t w = put(body.data() + off, body.size() - off);
                if (w <= 0) break;
                off += static_cast<size_t>(w);
            }
            // The head has promised the full length, so after a short body the connection cannot
            // carry another answer and is closed.
            if (off < body.size()) break;
        }
        SSL_free(ssl);
        close(c);
    }
    int fd_ = -1;
    SSL_CTX* tls_;
};

// Pages loaded one after another (a fresh address each time, so nothing comes from a cache);
// every page must be the index page. Loads per second.
double LoadLoop(WebKitWebView* view, const std::string& url) {
    // Shared by every view and every round, so a number used once does not come back in a later
    // call.
    static int serial = 0;
    double seconds = 0;
    for (int i = 0; i < kLoads; ++i) {
        const std::string uri = url + "?n=" + std::to_string(++serial);
        const auto t0 = std::chrono::steady_clock::now();
        if (!LoadAndWait(view, uri.c_str())) {
            std::fprintf(stderr, "page did not load: %s\n", uri.c_str());
            // Leaves without running destructors or exit handlers, as the engine's threads are
            // still running.
            std::_Exit(1);
        }
        // Only the load itself is added up; the check below is outside the time. Forty loads that
        // sum to 2 s give 20 loads per second.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Comparing the address as well as the text makes sure the answer comes from this load and
        // not from the page before it, whose text is the same.
        if (Checked(view, "return document.body.textContent === 'bench' && location.href === '" + uri + "' ? 1 : -1") != 1)
            std::_Exit(1);
    }
    return kLoads / seconds;
}

// Runs kCalls round trips one at a time and returns microseconds per trip. The ping must see to it
// that done goes up by one when its answer arrives, because turn i waits until done is above i.
// With 2000 trips in 0.1 s the result is 50.
double PingLoop(const std::function<void(int&)>& ping) {
    int done = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        ping(done);
        RunUntil([&] { return done > i; });
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kCalls;
}

// Two processes passing a futex word back and forth: the floor of any cross-process answer.
double FutexFloor() {
    // The mapping is shared and made before fork, so parent and child work on the same two words:
    // words[0] wakes the child, words[1] wakes the parent.
    auto* words = static_cast<std::atomic<uint32_t>*>(
        mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    words[0] = 0;
    words[1] = 0;
    // Takes the signal by changing 1 to 0, and sleeps if there is none. FUTEX_WAIT sleeps only
    // while the word is still 0, so a post that lands between the exchange and the call is not
    // lost: the call returns at once and the loop takes it.
    auto wait = [](std::atomic<uint32_t>& w) {
        for (;;) {
            uint32_t one = 1;
            if (w.compare_exchange_strong(one, 0)) return;
            syscall(SYS_futex, &w, FUTEX_WAIT, 0, nullptr, nullptr, 0);
        }
    };
    auto post = [](std::atomic<uint32_t>& w) {
        w.store(1);
        syscall(SYS_futex, &w, FUTEX_WAKE, 1, nullptr, nullptr, 0);
    };
    const int n = 20000;
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < n; ++i) { wait(words[0]); post(words[1]); }
        // The child must leave here without running the exit handlers and stdio flushes it
        // inherited from the parent.
        _exit(0);
    }
    const auto t0 = std::chrono::steady_clock::now();
    // One turn is a full round trip with a wake in each direction, comparable to one turn of
    // PingLoop.
    for (int i = 0; i < n; ++i) { post(words[0]); wait(words[1]); }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / n;
    waitpid(child, nullptr, 0);
    munmap(words, 8);
    return us;
}

}  // namespace

// Sets up five views before anything is measured: the seam's scheme page, the routed page, the
// bare scheme page and two pages from the local servers. Each must load first, since the measures
// run scripts in them. Any failure on the way ends the program with 1.
int main(int, char** argv) {
    EnsureDisplay(argv);
    const std::string folder = platform::ProgramFolder();
    const TCefEngineApi* bound = BindBenchEngine(folder);
    if (!bound) return 1;
    const TCefEngineApi& api = *bound;
    CefRefPtr<ICefApp> app(new TBenchApp);
    TCefSettings settings;
    settings.browserSubprocessPath = platform::JoinPath(folder, "libEngineFramework.so");
    // Names the origin for which TBenchClient::GetResourceHandler supplies the answers.
    settings.routedOrigins = {"https://routed.bench/"};
    if (!api.initialize(&settings, app.get())) { std::fprintf(stderr, "engine cannot start (no display?)\n"); return 1; }
    CefRefPtr<ICefSchemeHandlerFactory> factory(new TBenchFactory);
    api.register_scheme_handler_factory("cvbench", "", factory.get());
    CefRefPtr<TBenchClient> client(new TBenchClient);
    TCefBrowserSettings bs;
    api.browser_create(Window(), client.get(), "cvbench://b/index.html", &bs);
    if (!RunUntil([&] { return client->loaded; })) { std::fprintf(stderr, "seam page did not load\n"); return 1; }
    // The window handle is the WebKitWebView itself, so the same helpers can run scripts and loads
    // on both sides.
    auto* seamView = static_cast<WebKitWebView*>(client->browser->GetHost()->GetWindowHandle());
    // A second client keeps this view's loaded flag apart; the first client's is already true and
    // would end the wait at once.
    CefRefPtr<TBenchClient> routedClient(new TBenchClient);
    api.browser_create(Window(), routedClient.get(), "https://routed.bench/index.html", &bs);
    if (!RunUntil([&] { return routedClient->loaded; })) { std::fprintf(stderr, "routed page did not load\n"); return 1; }
    auto* routedView = static_cast<WebKitWebView*>(routedClient->browser->GetHost()->GetWindowHandle());

    WebKitWebContext* bare = webkit_web_context_new();
    if (geteuid() == 0) webkit_web_context_set_sandbox_enabled(bare, FALSE);
    // Has to be set before the context starts its first web process, because the extension found
    // there is what puts window.bare on the pages.
    webkit_web_context_set_web_extensions_directory(bare, platform::JoinPath(folder, "bench-webext").c_str());
    webkit_web_context_register_uri_scheme(bare, "barebench", BareScheme, nullptr, nullptr);
    // Without this the page's fetch() of barebench addresses in FetchLoop would be refused.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(bare), "barebench");
    WebKitWebView* bareView = NewViewInWindow(bare);
    // Connected before the page loads, so that a call from the page finds someone to answer; a
    // synchronous call would otherwise block until its wait runs out.
    g_signal_connect(bareView, "user-message-received", G_CALLBACK(benchfutex::BareMessage), nullptr);
    if (!LoadAndWait(bareView, "barebench://b/index.html")) { std::fprintf(stderr, "bare page did not load\n"); return 1; }
    TLocalServer server;
    WebKitWebView* directView = NewViewInWindow(bare);
    if (!LoadAndWait(directView, server.Url("/index.html").c_str())) { std::fprintf(stderr, "direct page did not load\n"); return 1; }
    // The engine's own cost of https: the same server over TLS, with a certificate of this run
    // accepted for it as the routed hosts' are.
    wk::TRouteCertificates certificates;
    std::string error;
    if (!certificates.Make({"127.0.0.1"}, error)) { std::fprintf(stderr, "%s\n", error.c_str()); return 1; }
    GTlsCertificate* leaf = g_tls_certificate_new_from_pem(certificates.LeafPem("127.0.0.1").c_str(), -1, nullptr);
    if (!leaf) { std::fprintf(stderr, "no certificate for the https server\n"); return 1; }
    // Must come before the first https load, as the certificate is made for this run and no system
    // authority vouches for it.
    webkit_web_context_allow_tls_certificate_for_host(bare, leaf, "127.0.0.1");
    g_object_unref(leaf);
    TLocalServer tlsServer(certificates.ServerContext("127.0.0.1"));
    WebKitWebView* directTlsView = NewViewInWindow(bare);
    if (!LoadAndWait(directTlsView, tlsServer.Url("/index.html").c_str())) { std::fprintf(stderr, "direct https page did not load\n"); return 1; }

    // Warm both up once.
    RunJs(seamView, SyncLoop("testobj.SyncCallFun('b')"));
    // The first synchronous call also opens the shared block on each side, so this setup falls
    // outside the measured rounds.
    RunJs(bareView, SyncLoop("bare.sync()"));

    Heading(kRounds);
    auto row = Row;
    auto compare = [](const std::string& seamName, const std::function<double()>& seamSide, const std::string& bareName,
                      const std::function<double()>& bareSide, const std::string& unit, const std::string& ratioName) {
        CompareSides(kRounds, seamName, seamSide, bareName, bareSide, unit, ratioName);
    };
    compare("page call, asynchronous, through the seam", [&] { return Checked(seamView, AsyncLoop("testobj.CallFun('b', cb)")); },
            "page call, asynchronous, bare user message with reply", [&] { return Checked(bareView, AsyncLoop("bare.call(cb)")); },
            "us", "  seam / bare (medians)");
    compare("page call, synchronous, through the seam (reply block)",
            [&] { return Checked(seamView, SyncLoop("testobj.SyncCallFun('b')")); },
            "page call, synchronous, bare user message + futex answer",
            [&] { return Checked(bareView, SyncLoop("bare.sync()")); }, "us", "  seam / bare (medians)");
    compare("browser -> render -> browser, seam process messages", [&] {
        return PingLoop([&](int& done) {
            static int* target = nullptr;
            target = &done;
            // The count of pongs keeps growing over the run, so the wait is for a value above the
            // one seen just before this send.
            const int before = client->pongs;
            client->browser->SendProcessMessage(PID_RENDERER, CefProcessMessageCreate("Ping"));
            RunUntil([&] { return client->pongs > before; });
            ++*target;
        });
    }, "browser -> render -> browser, bare user message reply", [&] {
        return PingLoop([&](int& done) {
            // The address of done travels as user data to the reply callback, which raises it. The
            // variable lives in PingLoop, which waits for each reply before sending the next.
            webkit_web_view_send_message_to_page(bareView, webkit_user_message_new("ping", nullptr), nullptr,
                [](GObject* src, GAsyncResult* res, gpointer p) {
                    WebKitUserMessage* m = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
                    if (!m || std::strcmp(webkit_user_message_get_name(m), "bare.pong") != 0) {
                        std::fprintf(stderr, "wrong answer: no pong\n");
                        _exit(1);
                    }
                    g_object_unref(m);
                    ++*static_cast<int*>(p);
                }, &done);
        });
    }, "us", "  seam / bare (medians)");
    // Taken once and not compared with a second side; it is a reference for reading the figures
    // above.
    row("futex ping-pong between two processes (floor)", FutexFloor(), "us");
    // Here more is better, so a ratio below 1 means the seam is slower, the reverse of the call
    // times above.
    compare("resource throughput, seam resource handler (8 MiB bodies)",
            [&] { return Checked(seamView, FetchLoop("cvbench://b/big")); },
            "resource throughput, bare URI-scheme handler, same bytes",
            [&] { return Checked(bareView, FetchLoop("barebench://b/big")); }, "MiB/s", "  seam / bare throughput (medians)");
    // A routed host is the client's handler answering in the host's own origin; the seam's scheme
    // handler is how such answers came before, in an origin of their own.
    auto routedLoads = [&] { return LoadLoop(routedView, "https://routed.bench/index.html"); };
    // The routed side is measured anew against each of its three counterparts, so both halves of a
    // ratio come from the same alternating rounds.
    compare("page load, routed https host (local proxy, resource handler)", routedLoads,
            "page load, seam scheme handler", [&] { return LoadLoop(seamView, "cvbench://b/index.html"); }, "loads/s",
            "  routed / scheme handler (medians)");
    compare("page load, routed https host (local proxy, resource handler)", routedLoads,
            "page load, direct from a local http server (bare WebKitGTK)",
            [&] { return LoadLoop(directView, server.Url("/index.html")); }, "loads/s", "  routed / direct (medians)");
    // Both sides use TLS here, so the ratio leaves out the cost of https itself, which the plain
    // http comparison includes.
    compare("page load, routed https host (local proxy, resource handler)", routedLoads,
            "page load, direct from a local https server (bare WebKitGTK)",
            [&] { return LoadLoop(directTlsView, tlsServer.Url("/index.html")); }, "loads/s", "  routed / direct https (medians)");
    // The relative address resolves against the routed page, so the body comes from the client's
    // handler in the page's own origin.
    auto routedFetch = [&] { return Checked(routedView, FetchLoop("/big")); };
    compare("resource throughput, routed https host (8 MiB bodies)", routedFetch,
            "resource throughput, seam scheme handler", [&] { return Checked(seamView, FetchLoop("cvbench://b/big")); },
            "MiB/s", "  routed / scheme handler (medians)");
    // The direct view is still on a page of this server after its load loops, so the fetch is
    // within one origin and needs no CORS headers.
    compare("resource throughput, routed https host (8 MiB bodies)", routedFetch,
            "resource throughput, direct from a local http server (bare WebKitGTK)",
            [&] { return Checked(directView, FetchLoop(server.Url("/big"))); }, "MiB/s", "  routed / direct (medians)");
    // _exit does not flush stdio, so without this, results could be lost when the output goes to a
    // pipe or a file.
    std::fflush(stdout);
    _exit(0);  // the engine's threads are not taken down one by one
}
