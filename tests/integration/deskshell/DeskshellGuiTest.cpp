// The host program on the sample application under a display: its splash first, then its main
// window with the index page.
#include <gtest/gtest.h>

#include <cstdlib>

#include "integration/deskshell/DeskshellInstall.h"
#include "integration/deskshell/ScreenCheck.h"

namespace {

using deskshelltest::TFramework;
using deskshelltest::TInstall;
using deskshelltest::WatchStart;

TEST(DeskshellGui, TheSampleApplicationShowsItsSplashThenItsMainWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    TInstall install(TFramework::Real, CORVANE_SAMPLE_APP);
    const pid_t pid = install.Start({}, {"-CORVANE_HEADLESS"});
    const deskshelltest::TStartSeen seen = WatchStart([&] { return install.Running(pid); }, 40000, "");
    ASSERT_TRUE(install.Running(pid)) << install.Log();
    EXPECT_TRUE(seen.splash) << install.Log();
    EXPECT_TRUE(seen.page) << install.Log();
    EXPECT_FALSE(seen.splashWithPage) << "the splash closes when the main window shows";
}

}  // namespace
