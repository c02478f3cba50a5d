// A resource handler that answers with a redirect address: the engine goes on to that address,
// for a page and for a request of a page.
#include <gtest/gtest.h>
#include "integration/engine/EngineHarness.h"

using namespace engine;
using namespace enginetest;

namespace {

// Follows a handler's redirect and judges by what arrives whether the target was fetched. SetUp
// starts the engine, then serves /moved.html and /moved.js with the body "not here", so that text
// would show a redirect that was not followed. One test loads the page in the main frame; the
// other lets loaded pages fetch one address and run the other as a script, and reads the outcome
// from their reports.
class EngineRedirects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Engine(), nullptr) << "engine did not start";
        ServeStandardPages();
        TServed moved{200, "OK", "text/html", {}, "not here"};
        moved.redirect = "cvtest://app/frame.html";
        ServePage("/moved.html", moved);
        TServed movedRouted = moved;
        movedRouted.redirect = "https://routed.test/r.js";
        ServePage("/moved.js", movedRouted);
    }
};

TEST_F(EngineRedirects, PageGoesOnToTheRedirectAddress) {
    TBrowserWindow w("cvtest://app/moved.html");
    auto& c = *w.client;
    ASSERT_TRUE(RunUntil([&] { return c.MainLoaded("frame.html"); }));
    EXPECT_EQ(c.browser->GetMainFrame()->GetUrl(), "cvtest://app/frame.html");
    EXPECT_TRUE(c.loadErrors.empty()) << "a redirect is no load error";
}

TEST_F(EngineRedirects, RequestsOfAPageGoOnToTheRedirectAddress) {
    auto w = std::make_unique<TBrowserWindow>("cvtest://app/index.html");
    auto& c = *w->client;
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("echo"); }));
    c.browser->GetMainFrame()->ExecuteJavaScript(
        "fetch('cvtest://app/moved.html').then(r => r.text()).then(t => testobj.Report('moved:' + t),"
        " e => testobj.Report('moved:error ' + e));", "", 0);
    // Success and failure of the fetch both report with the prefix "moved:", so an error ends this
    // wait too and shows in the comparison below.
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("moved:"); }));
    EXPECT_EQ(c.Report("moved:"), "moved:<html><body>frame</body></html>");
    TBrowserWindow routed("https://routed.test/doc.html");
    ASSERT_TRUE(RunUntil([&] { return routed.client->HasReport("rfetch"); }));
    routed.client->browser->GetMainFrame()->ExecuteJavaScript(
        "var s = document.createElement('script'); s.src = 'https://routed.test/moved.js'; document.head.appendChild(s);", "", 0);
    ASSERT_TRUE(RunUntil([&] {
        size_t n = 0;
        // Each equal report adds 1 to n, so a single "rjs:loaded" does not end the wait.
        for (const auto& r : routed.client->reports) n += r == "rjs:loaded";
        return n == 2;
    })) << "the redirected script did not run";
}

}  // namespace
