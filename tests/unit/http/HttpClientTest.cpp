#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "HttpTestKit.h"
#include "ScriptedHttpServer.h"
#include "public/base/Http/HttpHeader.h"
#include "Loopback.h"

using httptest::TRequest;
using httptest::TResponse;
using httptest::TScriptedHttpServer;

namespace {

TResponse Ok(const TRequest&) { return TResponse::Text(200, "OK", "hello"); }

// A port on 127.0.0.1 that nobody listens on.
std::uint16_t ClosedPort() { return testnet::UnusedLoopbackPort(); }

// A stream that fails as told.
class TBrokenStream : public TBytesStream {
public:
    TBrokenStream(bool failStat, bool failWrite) : failStat_(failStat), failWrite_(failWrite) {}
    HRESULT Stat(std::uint64_t* size) override { return failStat_ ? E_FAIL : TBytesStream::Stat(size); }
    HRESULT Write(const void* b, std::uint32_t n, std::uint32_t* w) override {
        return failWrite_ ? E_FAIL : TBytesStream::Write(b, n, w);
    }

private:
    bool failStat_, failWrite_;
};

struct ErrorCase {
    const char* name;
    std::function<TResponse(const TRequest&)> server;
    // Runs the request against the server's base URL; returns the result.
    std::function<bool(THttpClient&, const std::string& base)> call;
    const char* expectedPrefix;
    bool exact;
};

bool GetText(THttpClient& c, const std::string& url) {
    std::u16string body;
    return c.Get(U(url), nullptr, nullptr, body);
}

// An answer that stalls for 3 s before or after its headers, for a client that waits 300 ms.
std::function<TResponse(const TRequest&)> Stalled(bool beforeHeaders) {
    return [beforeHeaders](const TRequest&) {
        TResponse r = TResponse::Text(200, "OK", "late");
        (beforeHeaders ? r.stallBeforeHeadersMs : r.stallAfterHeadersMs) = 3000;
        return r;
    };
}

bool GetWithShortTimeOut(THttpClient& c, const std::string& base) {
    c.SetTimeOut(300);
    return GetText(c, base + "/");
}

TEST(HttpClient, FailuresLeaveTheirTextInLastError) {
    const ErrorCase cases[] = {
        {"empty url", Ok, [](THttpClient& c, const std::string&) { return GetText(c, ""); }, "URL地址为空！", true},
        {"not http", Ok, [](THttpClient& c, const std::string&) { return GetText(c, "ftp://127.0.0.1/x"); },
         "URL类型不是HTTP/HTTPS！", true},
        {"cannot crack", Ok, [](THttpClient& c, const std::string&) { return GetText(c, "http:///x"); },
         "解析URL失败！", true},
        {"status 404", [](const TRequest&) { return TResponse::Text(404, "Not Found", "gone"); },
         [](THttpClient& c, const std::string& b) { return GetText(c, b + "/x"); }, "发送请求失败:[404]Not Found", true},
        {"refused", Ok,
         [](THttpClient& c, const std::string&) {
             return GetText(c, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
         },
         "发送请求失败:[12029]", false},
        {"header with line break", Ok,
         [](THttpClient& c, const std::string& b) {
             TIntfPtr<THttpHeader> h(new THttpHeader());
             h->Add(u"X-Test", u"a\r\nInjected: 1");
             std::u16string body;
             return c.Get(U(b + "/"), h.get(), nullptr, body);
         },
         "组织请求头失败！", true},
        {"stall before headers", Stalled(true), GetWithShortTimeOut, "发送请求失败:[12002]", false},
        {"stall in the body", Stalled(false), GetWithShortTimeOut, "读取响应报文失败：", false},
        {"body cut short",
         [](const TRequest&) {
             TResponse r = TResponse::Text(200, "OK", "0123456789");
             r.contentLength = 100;
             return r;
         },
         [](THttpClient& c, const std::string& b) { return GetText(c, b + "/"); }, "读取响应报文失败：", false},
        {"request stream without size", Ok,
         [](THttpClient& c, const std::string& b) {
             TIntfPtr<TBrokenStream> s(new TBrokenStream(true, false));
             std::u16string body;
             return c.Post(U(b + "/"), nullptr, nullptr, s.get(), body);
         },
         "[THttpClient._HttpRequest]", false},
        {"response stream refuses", Ok,
         [](THttpClient& c, const std::string& b) {
             TIntfPtr<TBrokenStream> s(new TBrokenStream(false, true));
             return c.Get(U(b + "/"), nullptr, nullptr, s.get());
         },
         "将响应报文写入流失败：", false},
        {"no read buffer", Ok,
         [](THttpClient& c, const std::string& b) {
             c.SetDownloadBufferSize(0);
             return GetText(c, b + "/");
         },
         "创建缓冲区失败:", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedHttpServer server(c.server);
        auto client = NewClient();
        EXPECT_FALSE(c.call(*client, server.Url("")));
        std::string error = A(client->LastError());
        if (c.exact) EXPECT_EQ(error, c.expectedPrefix);
        else EXPECT_EQ(error.substr(0, std::string(c.expectedPrefix).size()), c.expectedPrefix) << error;
    }
}

TEST(HttpClient, ATextResponseHoldsWhatArrivedEvenOnFailure) {
    TScriptedHttpServer server([](const TRequest&) {
        TResponse r = TResponse::Text(200, "OK", "部分");
        r.contentLength = 100;
        return r;
    });
    auto client = NewClient();
    std::u16string body = u"old";
    EXPECT_FALSE(client->Get(U(server.Url("/")), nullptr, nullptr, body));
    EXPECT_EQ(body, u"部分");
}

TEST(HttpClient, PathsReachTheServerPercentEncoded) {
    TScriptedHttpServer server(Ok);
    auto client = NewClient();
    std::u16string body;
    ASSERT_TRUE(client->Get(U(server.Url("/文件.js?q=值")), nullptr, nullptr, body));
    ASSERT_TRUE(client->Get(U(server.Url("/a%20b.js?x=%E5")), nullptr, nullptr, body));
    ASSERT_TRUE(client->Get(U(server.Url("")), nullptr, nullptr, body));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/%e6%96%87%e4%bb%b6.js?q=%e5%80%bc");
    EXPECT_EQ(requests[1].target, "/a%20b.js?x=%E5");
    EXPECT_EQ(requests[2].target, "/");
    EXPECT_EQ(body, u"hello");
}

TEST(HttpClient, RetriesUpToTheRequestTimes) {
    struct Case {
        std::uint32_t times;
        std::vector<int> statuses;
        bool ok;
        std::size_t requests;
    };
    const Case cases[] = {
        {3, {500, 500, 200}, true, 3},
        {1, {500, 200}, false, 1},
        {0, {500, 200}, false, 1},
        {2, {206}, true, 1},
        {2, {503, 503, 200}, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.times);
        std::size_t next = 0;
        TScriptedHttpServer server([&](const TRequest&) {
            int status = c.statuses[std::min(next++, c.statuses.size() - 1)];
            return TResponse::Text(status, status < 300 ? "OK" : "Server Error", "body");
        });
        auto client = NewClient();
        client->SetDownloadRequestTimes(c.times);
        std::u16string body;
        EXPECT_EQ(client->Get(U(server.Url("/r")), nullptr, nullptr, body), c.ok);
        EXPECT_EQ(server.Requests().size(), c.requests);
        if (!c.ok) {
            EXPECT_EQ(A(client->LastError()),
                      "发送请求失败:[" + std::to_string(c.statuses[c.requests - 1]) + "]Server Error");
        }
    }
}

TEST(HttpClient, TestConnectionProbesWithHead) {
    struct Case {
        int status;
        bool ok;
    };
    for (Case c : {Case{200, true}, Case{206, true}, Case{405, false}, Case{302, false}}) {
        SCOPED_TRACE(c.status);
        TScriptedHttpServer server([&](const TRequest&) {
            // A body is announced but never sent: a HEAD must not wait for it.
            TResponse r = TResponse::Text(c.status, "Status", "");
            r.contentLength = 5000;
            return r;
        });
        auto client = NewClient();
        client->SetTimeOut(5000);
        EXPECT_EQ(client->TestConnection(U(server.Url("/probe")), nullptr), c.ok);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "HEAD");
    }
}

TEST(HttpClient, RequestHeadersKeepTheirOrderAndLaterOnesReplace) {
    TScriptedHttpServer server([](const TRequest&) {
        TResponse r = TResponse::Text(200, "OK", "x");
        r.headers = {{"X-Reply", "yes"}, {"Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"}};
        return r;
    });
    auto client = NewClient();
    TIntfPtr<THttpHeader> req(new THttpHeader());
    req->Add(u"X-First", u"1");
    req->Add(u"  ", u"skipped");
    req->Add(u" x-second ", u"2");
    req->Add(u"X-FIRST", u"3");
    req->Add(u"Content-Type", u"text/plain");
    TIntfPtr<THttpHeader> res(new THttpHeader());
    std::u16string body;
    ASSERT_TRUE(client->Get(U(server.Url("/h")), req.get(), res.get(), body));

    const TRequest request = server.Requests().at(0);
    const auto& seen = request.headers;
    auto indexOf = [&](const std::string& name) {
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (platform::SameTextAscii(seen[i].first, name)) return static_cast<int>(i);
        return -1;
    };
    int count = 0;
    for (const auto& h : seen) count += platform::SameTextAscii(h.first, "X-First");
    EXPECT_EQ(count, 1);
    EXPECT_LT(indexOf("User-Agent"), indexOf("Content-Type"));
    EXPECT_LT(indexOf("Content-Type"), indexOf("X-First"));
    EXPECT_LT(indexOf("X-First"), indexOf("x-second"));
    EXPECT_EQ(request.Header("X-First"), "3");
    EXPECT_EQ(request.Header("Content-Type"), "text/plain");
    EXPECT_EQ(request.Header("x-second"), "2");
    EXPECT_EQ(request.Header("User-Agent").substr(0, 38), "Mozilla/5.0 (compatible; MSIE 9.0; Win");

    EXPECT_EQ(A(res->GetStatusLine()), "HTTP/1.1 200 OK");
    EXPECT_EQ(A(res->GetValueByName(u"x-reply")), "yes");
    EXPECT_EQ(DateTimeToUnix(res->GetLastModified()), 784887151);
}

TEST(HttpClient, EveryRequestSaysOctetStreamAndTheFixedAgent) {
    TScriptedHttpServer server(Ok);
    auto client = NewClient();
    client->SetAgent(u"NotSent");
    ASSERT_TRUE(client->TestConnection(U(server.Url("/")), nullptr));
    auto r = server.Requests().at(0);
    EXPECT_EQ(r.Header("Content-type"), "application/octet-stream");
    EXPECT_EQ(r.Header("User-Agent").find("NotSent"), std::string::npos);
}

TEST(HttpClient, PostAndRequestSendTheirBodiesAsUtf8) {
    TScriptedHttpServer server([](const TRequest& r) { return TResponse::Text(200, "OK", "回答:" + r.body); });
    auto client = NewClient();
    std::u16string answer;
    ASSERT_TRUE(client->Post(U(server.Url("/p")), nullptr, nullptr, u"数据", answer));
    EXPECT_EQ(answer, u"回答:数据");

    TIntfPtr<TBytesStream> in(new TBytesStream("stream body"));
    TIntfPtr<TBytesStream> out(new TBytesStream("stale content that is longer"));
    ASSERT_TRUE(client->Post(U(server.Url("/s")), nullptr, nullptr, in.get(), out.get()));
    EXPECT_EQ(out->Bytes(), "回答:stream body");

    ASSERT_TRUE(client->Request(u"PUT", U(server.Url("/q")), nullptr, nullptr, u"put", answer));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "数据");
    EXPECT_EQ(requests[1].body, "stream body");
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].body, "put");
}

TEST(HttpClient, FollowsRedirects) {
    TScriptedHttpServer server([](const TRequest& r) {
        if (r.target == "/old") {
            TResponse m = TResponse::Text(302, "Found", "");
            m.headers = {{"Location", "/new"}};
            return m;
        }
        return TResponse::Text(200, "OK", "moved here");
    });
    auto client = NewClient();
    std::u16string body;
    ASSERT_TRUE(client->Get(U(server.Url("/old")), nullptr, nullptr, body));
    EXPECT_EQ(body, u"moved here");
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(HttpClient, ProxyCredentialsGoToTheProxyOnly) {
    // The scripted server plays the proxy: it sees the absolute URL of the origin.
    TScriptedHttpServer proxy(Ok);
    auto client = NewClient();
    client->SetAccessType(hatUseProxy);
    client->SetProxy(U("127.0.0.1:" + std::to_string(proxy.Port())));
    client->SetProxyUser(u"puser");
    client->SetProxyPassword(u"psecret");
    std::u16string body;
    ASSERT_TRUE(client->Get(u"http://origin.invalid/x", nullptr, nullptr, body));
    auto r = proxy.Requests().at(0);
    EXPECT_EQ(r.target, "http://origin.invalid/x");
    EXPECT_EQ(r.Header("Proxy-Authorization"), "Basic cHVzZXI6cHNlY3JldA==");
    EXPECT_FALSE(r.HasHeader("Authorization"));
}

TEST(HttpClient, CloneCopiesTheSettingsButNotTheLastError) {
    auto client = NewClient();
    EXPECT_EQ(client->GetAccessType(), hatUsePreConfig);
    EXPECT_EQ(client->GetTimeOut(), 60000u);
    EXPECT_EQ(client->GetMaxDownloadSize(), 0x7D000000);
    EXPECT_EQ(client->GetDownloadBufferSize(), 0x20000u);
    EXPECT_EQ(client->GetDownloadRequestTimes(), 1u);
    EXPECT_FALSE(client->GetResumeBrokenTransfer());
    EXPECT_FALSE(client->GetAgent().empty());

    client->SetAgent(u"Agent");
    client->SetAccessType(hatUseProxy);
    client->SetProxy(u"proxy.example:3128");
    client->SetProxyUser(u"u");
    client->SetProxyPassword(u"p");
    client->SetTimeOut(1234);
    client->SetMaxDownloadSize(99);
    client->SetDownloadBufferSize(4096);
    client->SetDownloadRequestTimes(4);
    client->SetResumeBrokenTransfer(true);
    std::u16string body;
    ASSERT_FALSE(client->Get(u"", nullptr, nullptr, body));

    auto copy = TIntfPtr<IHttpClient>::Adopt(client->Clone());
    EXPECT_EQ(copy->GetAgent(), u"Agent");
    EXPECT_EQ(copy->GetAccessType(), hatUseProxy);
    EXPECT_EQ(copy->GetProxy(), u"proxy.example:3128");
    EXPECT_EQ(copy->GetProxyUser(), u"u");
    EXPECT_EQ(copy->GetProxyPassword(), u"p");
    EXPECT_EQ(copy->GetTimeOut(), 1234u);
    EXPECT_EQ(copy->GetMaxDownloadSize(), 99);
    EXPECT_EQ(copy->GetDownloadBufferSize(), 4096u);
    EXPECT_EQ(copy->GetDownloadRequestTimes(), 4u);
    EXPECT_TRUE(copy->GetResumeBrokenTransfer());
    EXPECT_TRUE(copy->LastError().empty());
    EXPECT_EQ(A(client->LastError()), "URL地址为空！");

    client->Clear();
    EXPECT_EQ(client->GetAccessType(), hatUsePreConfig);
    EXPECT_TRUE(client->GetProxy().empty());
    EXPECT_EQ(client->GetTimeOut(), 60000u);
    EXPECT_EQ(A(client->LastError()), "URL地址为空！");
}

TEST(HttpClient, SharedClientIsMadeOnceUntilReset) {
    ResetHttpClientForTests();
    auto a = GetHttpClient();
    auto b = GetHttpClient();
    EXPECT_EQ(a.get(), b.get());
    ResetHttpClientForTests();
    EXPECT_NE(GetHttpClient().get(), nullptr);
    ResetHttpClientForTests();
}

TEST(HttpClient, TempFileNamesAreBracedGuidsInTheTempFolder) {
    auto client = NewClient();
    std::string name = A(client->CreateTempFileName(u".dat"));
    ASSERT_EQ(name.substr(0, HttpTempFolder().size()), HttpTempFolder());
    EXPECT_TRUE(std::regex_match(name.substr(HttpTempFolder().size()),
                                 std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\}\.dat)")))
        << name;
    EXPECT_NE(name, A(client->CreateTempFileName(u".dat")));
}

}  // namespace
