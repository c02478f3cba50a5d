/*
 * Runs the host without any display and follows it through its log alone: the index page must be
 * reported as finished, exactly once, while the host keeps running.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "integration/host_window/HostWindowRun.h"
#include "unit/platform_services/WaitFor.h"

namespace {

TEST(HostWindowHeadless, TheDocumentEngineLoadsTheIndexPageAndReportsItComplete) {
    hostwindow::TInstall install;
    install.Start({"-DISPLAY", "-WAYLAND_DISPLAY", "CORVANE_HEADLESS=1"});
    const std::string done = "end browser URL:file://" + install.Folder() + "index.html";
    // The wait also ends when the host dies, so an early exit fails in the next check instead of
    // using up the 20 seconds.
    ASSERT_TRUE(WaitFor([&] { return install.LogHas(done) || !install.Running(); }, 20000)) << install.Log();
    EXPECT_TRUE(install.Running()) << "the host ended early:\n" << install.Log();
    EXPECT_TRUE(install.LogHas(done)) << install.Log();
    EXPECT_TRUE(install.LogHas("createCefBrowser UseIE=-1"));
    // One navigation, one document complete.
    const std::string log = install.Log();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find("wbBrowserDocumentComplete", at)) != std::string::npos; ++at) ++n;
    EXPECT_EQ(n, 1u) << log;
}

}  // namespace
