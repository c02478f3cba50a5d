// Frames as the browser side hears of them: the sender of each page call, and load errors of
// sub-frames.
#include <gtest/gtest.h>
#include "integration/engine/EngineHarness.h"
#include "Loopback.h"

using namespace engine;
using namespace enginetest;

namespace {

class EngineFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Engine(), nullptr) << "engine did not start";
        // Puts back the shared pages, among them /frame.html, which the load error test uses as
        // the frame that works.
        ServeStandardPages();
        // A page of the framework's own scheme with a frame of another origin (a routed address).
        ServePage("/trusted.html", TServed{200, "OK", "text/html", {}, R"(<!DOCTYPE html><html><body>
<iframe src="https://routed.test/untrusted.html"></iframe>
<script>testobj.CallFun('from-main');</script></body></html>)"});
        ServePage("/untrusted.html", TServed{200, "OK", "text/html", {}, R"(<!DOCTYPE html><html><body>
<script>testobj.CallFun('from-frame');</script></body></html>)"});
    }
};

TEST_F(EngineFrames, PageCallsArriveWithTheFrameThatMadeThem) {
    TBrowserWindow w("cvtest://app/trusted.html");
    auto& c = *w.client;
    // The client appends to calls and callFrames together, so one index fits both. An empty
    // reference means the call has not come yet.
    auto callFrom = [&](const std::string& what) -> CefRefPtr<ICefFrame> {
        for (size_t i = 0; i < c.calls.size(); ++i)
            if (c.calls[i]->GetArgumentList()->GetString(0) == what) return c.callFrames[i];
        return {};
    };
    // The two documents load independently, so the test waits for both calls and expects no order
    // between them.
    ASSERT_TRUE(RunUntil([&] { return callFrom("from-main") && callFrom("from-frame"); }));
    auto main = callFrom("from-main"), sub = callFrom("from-frame");
    EXPECT_TRUE(main->IsMain());
    EXPECT_EQ(main->GetUrl(), "cvtest://app/trusted.html");
    EXPECT_EQ(main->GetIdentifier(), c.browser->GetMainFrame()->GetIdentifier());
    EXPECT_FALSE(sub->IsMain());
    EXPECT_EQ(sub->GetUrl(), "https://routed.test/untrusted.html");
    EXPECT_NE(sub->GetIdentifier(), main->GetIdentifier());
    // Polled, so that the test does not depend on the lookup by identifier knowing the frame at
    // the moment its call arrives.
    ASSERT_TRUE(RunUntil([&] { return bool(c.browser->GetFrame(sub->GetIdentifier())); }));
    EXPECT_FALSE(c.browser->GetFrame(sub->GetIdentifier())->IsMain());
}

TEST_F(EngineFrames, SubFrameLoadErrorsReachTheClientWithTheirFrame) {
    // Nothing listens on this port, which makes the connection fail at once with a refusal instead
    // of a timeout.
    const std::string bad = "http://127.0.0.1:" + std::to_string(testnet::UnusedLoopbackPort()) + "/gone.html";
    ServePage("/frames.html", TServed{200, "OK", "text/html", {}, "<!DOCTYPE html><html><body><iframe src=\"" + bad +
                                      "\"></iframe><iframe src=\"cvtest://app/frame.html\"></iframe></body></html>"});
    TBrowserWindow w("cvtest://app/frames.html");
    auto& c = *w.client;
    ASSERT_TRUE(RunUntil([&] { return !c.loadErrors.empty() && c.MainLoaded("frames.html"); }));
    // Keeps the main loop running a little longer, so that a wrong second error would have arrived
    // before the count is checked.
    RunFor(300);
    ASSERT_EQ(c.loadErrors.size(), 1u) << "only the frame that failed";
    EXPECT_EQ(c.loadErrors[0].first, ERR_CONNECTION_REFUSED);
    EXPECT_EQ(c.loadErrors[0].second, bad);
    EXPECT_FALSE(c.loadErrorFrames[0]->IsMain());
    EXPECT_EQ(c.loadErrorFrames[0]->GetUrl(), bad);
    // The main frame's own failure is still told as the main frame's.
    c.browser->GetMainFrame()->LoadUrl(bad);
    // The errors pile up over the life of the window, so the main frame's failure is the second
    // entry, at index 1.
    ASSERT_TRUE(RunUntil([&] { return c.loadErrors.size() == 2; }));
    RunFor(300);
    ASSERT_EQ(c.loadErrors.size(), 2u) << "told once";
    EXPECT_TRUE(c.loadErrorFrames[1]->IsMain());
    EXPECT_EQ(c.loadErrors[1].second, bad);
}

}  // namespace
