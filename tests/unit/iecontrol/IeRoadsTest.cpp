// The roads a document comes by besides files and the test site: the HTTP client against a real
// server on 127.0.0.1, and scheme handlers and routes of the engine seam.
#include <gtest/gtest.h>

#include <atomic>

#include "IeTestSupport.h"
#include "engine/CefResource.h"
#include "engine/iecontrol/SeamRoutes.h"
#include "ScriptedHttpServer.h"

using namespace iecontrol;
using ie_test::IeControlTest;

TEST_F(IeControlTest, HttpDocumentsComeThroughTheHttpClient) {
    httptest::TScriptedHttpServer server([](const httptest::TRequest& r) {
        if (r.target == "/app/index.html")
            return httptest::TResponse::Text(200, "OK", "<title>served</title><script src='js/app.js'></script>");
        if (r.target == "/app/js/app.js")
            return httptest::TResponse::Text(200, "OK", "document.title += ' and scripted';");
        return httptest::TResponse::Text(404, "Not Found", "<title>404</title>");
    });
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, server.Url("/app/index.html")));
    EXPECT_EQ(browser.LocationURL(), server.Url("/app/index.html"));
    EXPECT_EQ(browser.Document()->title(), "served and scripted");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Referer"), server.Url("/app/index.html"));

    ASSERT_TRUE(Load(browser, server.Url("/gone.html")));
    EXPECT_EQ(browser.LocationURL(), "res://ieframe.dll/navcancl.htm#" + server.Url("/gone.html"));
}

namespace {

struct TSeamLog {
    std::atomic<int> created{0};
    std::atomic<int> scriptRequests{0};
    std::string referrer;
};

// A seam handler as the native scheme writes them: it answers at once, in one read.
class TSeamPage : public engine::CefRefCounted<engine::ICefResourceHandler> {
public:
    explicit TSeamPage(std::string body, int status = 200) : body_(std::move(body)), status_(status) {}
    bool ProcessRequest(engine::CefRefPtr<engine::ICefRequest>, engine::CefRefPtr<engine::ICefCallback> cb) override {
        cb->Cont();
        return true;
    }
    void GetResponseHeaders(engine::CefRefPtr<engine::ICefResponse> response, int64_t& length, std::string&) override {
        response->SetStatus(status_);
        response->SetMimeType("text/html");
        length = static_cast<int64_t>(body_.size());
    }
    bool ReadResponse(void* out, int want, int& got, engine::CefRefPtr<engine::ICefCallback>) override {
        got = static_cast<int>(std::min<size_t>(static_cast<size_t>(want), body_.size() - pos_));
        std::copy_n(body_.data() + pos_, got, static_cast<char*>(out));
        pos_ += static_cast<size_t>(got);
        return got > 0;
    }
    void Cancel() override {}

private:
    std::string body_;
    int status_;
    size_t pos_ = 0;
};

class TSeamFactory : public engine::CefRefCounted<engine::ICefSchemeHandlerFactory> {
public:
    explicit TSeamFactory(std::shared_ptr<TSeamLog> log) : log_(std::move(log)) {}
    engine::CefRefPtr<engine::ICefResourceHandler> Create(engine::CefRefPtr<engine::ICefBrowser> browser,
                                                          engine::CefRefPtr<engine::ICefFrame> frame,
                                                          const std::string& scheme,
                                                          engine::CefRefPtr<engine::ICefRequest> request) override {
        ++log_->created;
        EXPECT_FALSE(browser);
        EXPECT_FALSE(frame);
        EXPECT_EQ(scheme, "native");
        std::string url = request->GetUrl();
        if (url == "native://plugin/page.html")
            return new TSeamPage("<title>from the plug-in</title><script src='page.js'></script>");
        if (url == "native://plugin/page.js") {
            if (request->GetResourceType() == engine::RT_SCRIPT) ++log_->scriptRequests;
            for (const auto& [name, value] : request->GetHeaderMap())
                if (name == "Referer") log_->referrer = value;
            return new TSeamPage("document.title = 'plug-in script ran';");
        }
        return nullptr;  // unanswered
    }

private:
    std::shared_ptr<TSeamLog> log_;
};

}  // namespace

TEST_F(IeControlTest, EngineSeamSchemeFactoryAndRoute) {
    auto log = std::make_shared<TSeamLog>();
    RegisterSeamSchemeFactory(*GetDocumentRouter(), "native", new TSeamFactory(log));
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, "native://plugin/page.html"));
    EXPECT_EQ(browser.Document()->title(), "plug-in script ran");
    EXPECT_EQ(log->created, 2);
    EXPECT_EQ(log->scriptRequests, 1);
    EXPECT_EQ(log->referrer, "native://plugin/page.html");

    ASSERT_TRUE(Load(browser, "native://plugin/unknown.html"));  // the factory answers nothing
    EXPECT_EQ(browser.LocationURL(), "res://ieframe.dll/navcancl.htm#native://plugin/unknown.html");

    // A route of the view answers seam handlers for addresses it takes, and leaves the others.
    browser.SetRequestRoute(MakeSeamRoute([](engine::CefRefPtr<engine::ICefRequest> r) -> engine::CefRefPtr<engine::ICefResourceHandler> {
        if (r->GetUrl().find("/offline/") != std::string::npos) return new TSeamPage("<title>cached copy</title>");
        return nullptr;
    }));
    ASSERT_TRUE(Load(browser, "http://127.0.0.1:1/offline/page.html"));
    EXPECT_EQ(browser.Document()->title(), "cached copy");
    ASSERT_TRUE(Load(browser, "native://plugin/page.html"));
    EXPECT_EQ(browser.Document()->title(), "plug-in script ran");

    RegisterSeamSchemeFactory(*GetDocumentRouter(), "native", nullptr);
    ASSERT_TRUE(Load(browser, "native://plugin/page.html"));  // no handler for the scheme any more
    EXPECT_EQ(browser.LocationURL(), "res://ieframe.dll/navcancl.htm#native://plugin/page.html");
}
