// URL requests of the engine module against a real HTTP server on 127.0.0.1: the client hears
// of headers, body and completion on the engine's IO thread; a refused connection fails.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "engine/EngineApi.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "Loopback.h"

using namespace engine;

namespace {

// The engine's function table, bound once and shared by the tests and by the client's callbacks.
// Each call repeats the expectation, so a failed binding shows up in every test that uses it.
const TCefEngineApi& Api() {
    static TCefEngineApi api{};
    // Initialised after api, which the lambda fills. A static local is initialised once even if
    // several threads arrive together.
    static bool bound = [] {
        void* h = dlopen(platform::JoinPath(platform::ProgramFolder(), platform::MapFileName("libcef.dll")).c_str(), RTLD_NOW);
        std::string missing;
        return h && BindEngineApi(h, api, missing);
    }();
    EXPECT_TRUE(bound);
    return api;
}

// Collects what a request reports. The callbacks write under the lock on the engine's thread while
// the test sleeps in Wait; once Wait has returned true, the test reads the fields without locking,
// as completion is the last callback.
class TClient : public CefRefCounted<ICefUrlRequestClient> {
public:
    void OnRequestComplete(CefRefPtr<ICefUrlRequest> r) override {
        std::lock_guard g(lock);
        status = r->GetRequestStatus();
        error = r->GetRequestError();
        response = r->GetResponse();
        // Starts as true and is only ever combined with "and", so a single callback on another
        // thread leaves it false for good.
        onIo = onIo && Api().currently_on(TID_IO);
        done = true;
        cv.notify_all();
    }
    void OnDownloadData(CefRefPtr<ICefUrlRequest>, const void* data, size_t length) override {
        std::lock_guard g(lock);
        // The body may arrive in several pieces, so they are joined in the order of the calls.
        body.append(static_cast<const char*>(data), length);
        onIo = onIo && Api().currently_on(TID_IO);
    }
    bool Wait() {
        std::unique_lock g(lock);
        // The predicate covers a completion that came before the wait began, as well as spurious
        // wake-ups. False means that 20 seconds passed without completion.
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return done; });
    }
    std::mutex lock;
    std::condition_variable cv;
    bool done = false, onIo = true;
    TCefUrlRequestStatus status = UR_UNKNOWN;
    int error = 0;
    CefRefPtr<ICefResponse> response;
    std::string body;
};

// One-shot HTTP server: answers one request and hands back what it received.
class TServer {
public:
    explicit TServer(std::string answer) {
        std::uint16_t p = 0;
        // The socket listens before the thread starts, so a client may connect at once: the
        // connection waits in the queue until accept takes it.
        fd_ = testnet::ListenOnLoopback(1, p);
        port = p;
        // The answer is captured by value because the constructor's parameter is gone while the
        // thread still runs.
        thread_ = std::thread([this, answer] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[8192];
            for (;;) {
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                received.append(buf, static_cast<size_t>(n));
                auto end = received.find("\r\n\r\n");
                // The blank line ends the headers, but the body may come in a later read, so
                // reading goes on until the announced length is there.
                if (end != std::string::npos) {
                    auto cl = received.find("Content-Length: ");
                    // 16 is the length of "Content-Length: ", and the number parse stops at the
                    // line end. For the body "k=v" want is 3, so the loop ends at end + 4 + 3
                    // bytes; a request without that header is complete at its blank line.
                    size_t want = cl == std::string::npos ? 0 : std::stoul(received.substr(cl + 16));
                    if (received.size() >= end + 4 + want) break;
                }
            }
            (void)!write(c, answer.data(), answer.size());
            close(c);
        });
    }
    ~TServer() {
        // Waits until one connection has been taken and answered, so a test that creates a server
        // must also connect to it. The listening socket is closed only after accept has returned.
        thread_.join();
        close(fd_);
    }
    int port = 0;
    std::string received;
private:
    int fd_;
    std::thread thread_;
};

TEST(EngineUrlRequest, PostReachesServerAndAnswerReachesClientOnIoThread) {
    // "Made" isn't the usual phrase for 201, so finding it in the response shows that the text
    // comes from the server's status line.
    TServer server("HTTP/1.1 201 Made\r\nContent-Type: text/plain; charset=utf-8\r\nX-Tag: t1\r\nContent-Length: 5\r\n"
                   "Connection: close\r\n\r\nhello");
    auto request = CefRequestCreate();
    request->SetUrl("http://127.0.0.1:" + std::to_string(server.port) + "/up");
    request->SetMethod("POST");
    request->SetHeaderMap({{"X-Test", "yes"}});
    auto element = CefPostDataElementCreate();
    element->SetToBytes("k=v", 3);
    auto post = CefPostDataCreate();
    post->AddElement(element);
    request->SetPostData(post);
    CefRefPtr<TClient> client(new TClient);
    auto r = CefAdopt(Api().urlrequest_create(request.get(), client.get()));
    ASSERT_TRUE(r);
    ASSERT_TRUE(client->Wait());
    EXPECT_EQ(client->status, UR_SUCCESS);
    EXPECT_TRUE(client->onIo);
    ASSERT_TRUE(client->response);
    EXPECT_EQ(client->response->GetStatus(), 201);
    EXPECT_EQ(client->response->GetStatusText(), "Made");
    // The type comes without its charset parameter.
    EXPECT_EQ(client->response->GetMimeType(), "text/plain");
    EXPECT_EQ(client->response->GetHeader("x-tag"), "t1");
    EXPECT_EQ(client->body, "hello");
    // The server stops adding to received before it sends the answer, so after a successful
    // completion the text can be read here without a lock. rfind with position 0 tests for a
    // prefix.
    EXPECT_EQ(server.received.rfind("POST /up ", 0), 0u);
    EXPECT_NE(server.received.find("X-Test: yes"), std::string::npos);
    EXPECT_EQ(server.received.substr(server.received.size() - 3), "k=v");
}

// Without a proxy of the engine's own the request goes directly, whatever the environment names.
TEST(EngineUrlRequest, GoesDirectlyWhenTheEngineHasNoProxy) {
    TServer server("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\ndirect");
    // Nothing listens on this port, so a request that followed the environment would fail and not
    // reach the server.
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(testnet::UnusedLoopbackPort());
    setenv("http_proxy", deadProxy.c_str(), 1);
    setenv("HTTP_PROXY", deadProxy.c_str(), 1);
    auto request = CefRequestCreate();
    request->SetUrl("http://127.0.0.1:" + std::to_string(server.port) + "/d");
    CefRefPtr<TClient> client(new TClient);
    auto r = CefAdopt(Api().urlrequest_create(request.get(), client.get()));
    // The result is kept and asserted only after the variables are removed, as a failed assertion
    // returns at once and would leave them set for later tests.
    const bool finished = client->Wait();
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    ASSERT_TRUE(finished);
    EXPECT_EQ(client->status, UR_SUCCESS);
    EXPECT_EQ(client->body, "direct");
    EXPECT_EQ(server.received.rfind("GET /d ", 0), 0u);
}

TEST(EngineUrlRequest, RefusedConnectionFailsWithItsCode) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 from the zeroed address lets the system pick a free port, which getsockname then
    // reads back. The socket never listens and is closed, so connecting to that port is refused.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    auto request = CefRequestCreate();
    request->SetUrl("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/");
    CefRefPtr<TClient> client(new TClient);
    auto r = CefAdopt(Api().urlrequest_create(request.get(), client.get()));
    ASSERT_TRUE(client->Wait());
    EXPECT_EQ(client->status, UR_FAILED);
    EXPECT_EQ(client->error, ERR_CONNECTION_REFUSED);
    // A null request yields no object at all, rather than one that fails later.
    EXPECT_EQ(Api().urlrequest_create(nullptr, client.get()), nullptr);
}

}  // namespace
