// The host program on the sample application under a display: its splash first, then its main
// window with the index page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "integration/deskshell/DeskshellInstall.h"
#include "integration/deskshell/ScreenCheck.h"

namespace {

using deskshelltest::TFramework;
using deskshelltest::TInstall;
using deskshelltest::CountNear;
using deskshelltest::Keep;

TEST(DeskshellGui, TheSampleApplicationShowsItsSplashThenItsMainWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    TInstall install(TFramework::Real, CORVANE_SAMPLE_APP);
    const pid_t pid = install.Start({}, {"-CORVANE_HEADLESS"});
    auto grabber = platform::MakeX11Grabber();
    const unsigned kSplashTop = 0x1E6AC8, kPageHeader = 0xC8501E;
    bool splashSeen = false, pageSeen = false, splashAfterPage = false;
    platform::ScreenImage shot;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < end && install.Running(pid) && !pageSeen) {
        shot = grabber->Grab(0, 0, 1280, 1024);
        const bool splash = CountNear(shot, kSplashTop) > 5000;
        if (splash && !splashSeen) Keep(shot, "splash");
        splashSeen = splashSeen || splash;
        pageSeen = CountNear(shot, kPageHeader) > 50000;
        if (pageSeen) {
            splashAfterPage = splash;
            Keep(shot, "main");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(install.Running(pid)) << install.Log();
    EXPECT_TRUE(splashSeen) << install.Log();
    EXPECT_TRUE(pageSeen) << install.Log();
    EXPECT_FALSE(splashAfterPage) << "the splash closes when the main window shows";
}

}  // namespace
