// The engine's URL requests next to a page of the same server: the engine's cookies go with the
// request and the answer's come back to the page; a server that goes silent ends the request.
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>
#include "integration/engine/EngineHarness.h"
#include "ScriptedHttpServer.h"

using namespace engine;
using namespace enginetest;

namespace {

// Short enough for a test to see; set before the first test starts the engine.
const bool kShortIdle = [] {
    EngineConfig().settings.urlRequestIdleTimeoutMs = 1500;
    return true;
}();

class TRequestClient : public CefRefCounted<ICefUrlRequestClient> {
public:
    void OnRequestComplete(CefRefPtr<ICefUrlRequest> r) override {
        std::lock_guard g(lock);
        status = r->GetRequestStatus();
        error = r->GetRequestError();
        done = true;
    }
    void OnDownloadData(CefRefPtr<ICefUrlRequest>, const void* data, size_t length) override {
        std::lock_guard g(lock);
        body.append(static_cast<const char*>(data), length);
    }
    bool Done() {
        std::lock_guard g(lock);
        return done;
    }
    std::mutex lock;
    bool done = false;
    TCefUrlRequestStatus status = UR_UNKNOWN;
    int error = 0;
    std::string body;
};

// Waits with the main loop running: the engine's cookie store answers there.
CefRefPtr<TRequestClient> Fetch(const std::string& url, int flags) {
    auto request = CefRequestCreate();
    request->SetUrl(url);
    request->SetFlags(flags);
    CefRefPtr<TRequestClient> client(new TRequestClient);
    auto r = CefAdopt(Engine()->urlrequest_create(request.get(), client.get()));
    EXPECT_TRUE(r);
    EXPECT_TRUE(RunUntil([&] { return client->Done(); }));
    return client;
}

class EngineUrlRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kShortIdle);
        ASSERT_NE(Engine(), nullptr) << "engine did not start";
        ServeStandardPages();
    }
};

TEST_F(EngineUrlRequests, CookiesGoWithTheRequestAndComeBackFromItsAnswer) {
    httptest::TScriptedHttpServer server([](const httptest::TRequest& r) {
        if (r.target == "/page.html")
            return httptest::TResponse::Text(200, "OK", "<html><body><script>document.cookie = 'fromPage=p1; path=/';"
                                                        "testobj.Report('set');</script></body></html>");
        auto answer = httptest::TResponse::Text(200, "OK", "api");
        answer.headers = {{"Set-Cookie", "fromAnswer=a2; Path=/"}};
        return answer;
    });
    TBrowserWindow w(server.Url("/page.html"));
    auto& c = *w.client;
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("set"); }));
    const struct {
        const char* path;
        int flags;
        bool cookies;
    } cases[] = {{"/api-plain", UR_FLAG_NONE, false}, {"/api", UR_FLAG_ALLOW_CACHED_CREDENTIALS, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        auto client = Fetch(server.Url(k.path), k.flags);
        EXPECT_EQ(client->status, UR_SUCCESS);
        EXPECT_EQ(client->body, "api");
        std::string sent = "(no request)";
        for (const auto& r : server.Requests())
            if (r.target == k.path) sent = r.Header("Cookie");
        EXPECT_EQ(sent, k.cookies ? "fromPage=p1" : "");
    }
    // The answer's cookie is the page's now; the one of the request without credentials is not kept.
    c.browser->GetMainFrame()->ExecuteJavaScript("testobj.Report('cookies:' + document.cookie);", "", 0);
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("cookies:"); }));
    EXPECT_EQ(c.Report("cookies:"), "cookies:fromPage=p1; fromAnswer=a2");
}

TEST_F(EngineUrlRequests, SilentServerEndsTheRequestWithTheTimeOut) {
    const struct {
        const char* name;
        int stallBeforeHeadersMs, stallAfterHeadersMs;
    } cases[] = {{"no answer", 20000, 0}, {"headers, then nothing", 0, 20000}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        httptest::TScriptedHttpServer server([&k](const httptest::TRequest&) {
            auto answer = httptest::TResponse::Text(200, "OK", "late");
            answer.stallBeforeHeadersMs = k.stallBeforeHeadersMs;
            answer.stallAfterHeadersMs = k.stallAfterHeadersMs;
            return answer;
        });
        auto client = Fetch(server.Url("/slow"), UR_FLAG_NONE);
        EXPECT_EQ(client->status, UR_FAILED);
        EXPECT_EQ(client->error, ERR_TIMED_OUT);
        EXPECT_EQ(client->body, "");
    }
}

}  // namespace
