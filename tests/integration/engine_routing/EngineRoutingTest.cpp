// Routed origins on the real engine: a page answered by the client's handler lives in its own
// origin (its address, cookies both ways, same-origin requests, downloads), requests no handler
// takes reach the host with the same cookies, and another https host keeps its own certificate.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include "ScriptedHttpServer.h"
#include "engine/webkit/RouteCertificates.h"
#include "integration/engine/EngineHarness.h"
#include "integration/engine_routing/TlsPageServer.h"

using namespace engine;
using namespace enginetest;

namespace {

// The host behind the routed origin "http://127.0.0.1:<port>/": what no handler takes.
httptest::TScriptedHttpServer& Host() {
    // Made on first use and kept until the process ends, so the port stays the same for the
    // engine's settings and for each test.
    static httptest::TScriptedHttpServer server([](const httptest::TRequest& r) {
        // The target is echoed, so a page can tell this answer from a handler's: /plain gives
        // "from-host:/plain".
        auto answer = httptest::TResponse::Text(200, "OK", "from-host:" + r.target);
        answer.headers.push_back({"Content-Type", "text/plain"});
        return answer;
    });
    return server;
}

std::string HostOrigin() { return "http://127.0.0.1:" + std::to_string(Host().Port()); }

// Must run before the first Engine() call, which starts the engine with these settings. Asking for
// HostOrigin() also starts the host, as its port is part of the routed origin.
bool Configure() {
    EngineConfig().settings.routedOrigins = {"https://routed.test/", HostOrigin() + "/"};
    return true;
}

class EngineRouting : public ::testing::Test {
protected:
    void SetUp() override {
        // A function-local static, so the configuration is done once, in the first SetUp, ahead of
        // the Engine() call below.
        static const bool configured = Configure();
        ASSERT_TRUE(configured);
        ASSERT_NE(Engine(), nullptr) << "engine did not start";
        ServeStandardPages();
    }
};

// Gives the Cookie header of the first recorded request with exactly this URL that has one.
// "(none)" stands both for a request without the header and for no such request.
std::string CookieSent(const std::string& url) {
    for (const auto& seen : RequestsSeen())
        if (seen.url == url)
            for (const auto& [k, v] : seen.headers)
                if (k == "Cookie") return v;
    return "(none)";
}

TEST_F(EngineRouting, RoutedPageKeepsItsAddressCookiesAndSameOriginRequests) {
    // The script reports href and cookie before it starts the fetch, so the test waits for the
    // fetch report, which comes on failure as well.
    ServePage("/origin.html", TServed{200, "OK", "text/html", {{"Set-Cookie", "sid=abc; Path=/"}}, R"(<!DOCTYPE html>
<html><body><script>
testobj.Report('href:' + location.href);
testobj.Report('cookie:' + document.cookie);
fetch('/echo', {method: 'POST', body: 'same', headers: {'X-Test': 'o'}})
  .then(function(r) { return r.text(); }).then(function(t) { testobj.Report('fetch:' + t); })
  .catch(function(e) { testobj.Report('fetch:error ' + e); });
</script></body></html>)"});
    TBrowserWindow w("https://routed.test/origin.html");
    auto& c = *w.client;
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("fetch"); }));
    EXPECT_EQ(c.Report("href"), "href:https://routed.test/origin.html");
    EXPECT_EQ(c.Report("cookie"), "cookie:sid=abc") << "the answer's cookie is the page's own";
    // The echo joins method, X-Test header and body with bars, so one string shows that all three
    // reached the handler.
    EXPECT_EQ(c.Report("fetch"), "fetch:POST|o|same") << "a same-origin request is the handler's";
    EXPECT_EQ(CookieSent("https://routed.test/echo"), "sid=abc") << "and carries the stored cookie";
    EXPECT_EQ(c.browser->GetMainFrame()->GetUrl(), "https://routed.test/origin.html");
}

TEST_F(EngineRouting, RequestsNoHandlerTakesReachTheHostWithTheRoutedCookie) {
    // The path lies under /routed/, so the test handler answers the page itself; /plain, which the
    // page fetches, does not and goes on to the host.
    ServePage("/routed/set.html", TServed{200, "OK", "text/html", {{"Set-Cookie", "k=v; Path=/"}}, R"(<!DOCTYPE html>
<html><body><script>
fetch('/plain').then(function(r) { return r.text(); }).then(function(t) { testobj.Report('plain:' + t); })
  .catch(function(e) { testobj.Report('plain:error ' + e); });
</script></body></html>)"});
    TBrowserWindow w(HostOrigin() + "/routed/set.html");
    auto& c = *w.client;
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("plain"); }));
    EXPECT_EQ(c.Report("plain"), "plain:from-host:/plain");
    // Tells a request that never arrived from one that arrived without a cookie, which would leave
    // an empty string.
    std::string cookie = "(not asked)";
    for (const auto& r : Host().Requests())
        if (r.target == "/plain") cookie = r.Header("Cookie");
    EXPECT_EQ(cookie, "k=v");
    for (const auto& r : Host().Requests()) EXPECT_EQ(r.Header("X-Corvane-Page"), "") << "the page's name stays inside";
}

// A page may act on an answer's head before its body (a long poll does): the head of a routed
// answer reaches it while the handler has no body yet.
TEST_F(EngineRouting, RoutedHeadReachesThePageBeforeAHeldBody) {
    // The last values are 64 bytes per read, no pauses, no redirect, and a body held until
    // ReleaseHeldBodies().
    ServePage("/held.txt", TServed{200, "OK", "text/plain", {{"X-Held", "yes"}}, "late-body", 64, false, {}, true});
    TBrowserWindow w("https://routed.test/doc.html");
    auto& c = *w.client;
    ASSERT_TRUE(RunUntil([&] { return c.MainLoaded("doc.html"); }));
    c.browser->GetMainFrame()->ExecuteJavaScript(
        "fetch('/held.txt').then(r => { testobj.Report('head:' + r.status + ':' + r.headers.get('X-Held')); return r.text(); })"
        ".then(t => testobj.Report('body:' + t)).catch(e => testobj.Report('body:error ' + e));", "", 0);
    // The result is kept and asserted only after the release: a failing ASSERT here would leave
    // the test with the body still held.
    const bool head = RunUntil([&] { return c.HasReport("head:"); }, 10000);
    ReleaseHeldBodies();
    ASSERT_TRUE(head) << "the head waited for the body";
    EXPECT_EQ(c.Report("head:"), "head:200:yes");
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("body:"); }));
    EXPECT_EQ(c.Report("body:"), "body:late-body");
}

TEST_F(EngineRouting, RoutedAttachmentBecomesADownload) {
    // At 65536 bytes per read the body needs at least five reads, as four bring only 262144 of the
    // 300000 bytes.
    const std::string body(300000, 'r');
    ServePage("/report.bin", TServed{200, "OK", "application/octet-stream",
                                     {{"Content-Disposition", "attachment; filename=\"report.bin\""}}, body, 65536, false});
    TBrowserWindow w("https://routed.test/doc.html");
    auto& c = *w.client;
    char dir[] = "/tmp/cvrouteXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Must be set before the attachment is requested, since the client hands this path to the
    // engine in OnBeforeDownload.
    c.downloadPath = std::string(dir) + "/got.bin";
    ASSERT_TRUE(RunUntil([&] { return c.MainLoaded("doc.html"); }));
    c.browser->GetMainFrame()->LoadUrl("https://routed.test/report.bin");
    // The client fills downloadedTo only once the item is complete, so the file can be compared in
    // full after this wait.
    ASSERT_TRUE(RunUntil([&] { return !c.downloadedTo.empty(); }));
    EXPECT_EQ(c.suggestedName, "report.bin");
    std::ifstream in(c.downloadPath, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), body);
    // The file goes first because rmdir removes only an empty directory.
    std::remove(c.downloadPath.c_str());
    rmdir(dir);
}

// An https host that is not routed, with a certificate of an authority nobody trusts.
TEST_F(EngineRouting, AnotherHttpsHostWithAnUnknownCertificateIsRefused) {
    wk::TRouteCertificates own;
    std::string error;
    ASSERT_TRUE(own.Make({"127.0.0.1"}, error)) << error;
    TTlsPageServer server(own.ServerContext("127.0.0.1"), "<p>secret</p>");
    ASSERT_TRUE(server.Listening());
    // Same address as the routed host, but with https and another port, so it is a different
    // origin from the one in routedOrigins.
    const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/secret.html";
    TBrowserWindow w(url);
    auto& c = *w.client;
    ASSERT_TRUE(RunUntil([&] { return !c.loadErrors.empty(); }));
    // The wait ends with the first error; this extra time lets a second report of the same failure
    // show before the count is checked.
    RunFor(300);
    ASSERT_EQ(c.loadErrors.size(), 1u) << "told once";
    EXPECT_EQ(c.loadErrors[0].second, url);
    EXPECT_EQ(c.loadErrors[0].first, ERR_CERT_INVALID);
    EXPECT_FALSE(c.MainLoaded("secret.html")) << "a page of an unknown certificate never loads";
    const auto connections = server.Connections();
    // On an empty list the none_of check below would hold without proving anything.
    ASSERT_FALSE(connections.empty());
    // The engine's own handshake reached the server: the tunnel passed it on untouched.
    EXPECT_TRUE(std::any_of(connections.begin(), connections.end(), [](const auto& c) { return c.clientHello; }));
    EXPECT_TRUE(std::none_of(connections.begin(), connections.end(), [](const auto& c) { return c.handshakeDone; }))
        << "the engine gave up on the certificate";
}

}  // namespace
