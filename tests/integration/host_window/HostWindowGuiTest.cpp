/*
 * Starts a real host on an X display and judges it from outside, by the pixels on the screen. Each
 * test lets TInstall set up and launch the host, then grabs the screen repeatedly until FindColour
 * counts enough pixels of the index page's colour. The first test measures where that block lies
 * and what is directly above it. The second posts minimise and restore messages to the host's
 * window and compares the log before and after. Both need DISPLAY to be set.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "integration/host_window/HostWindowRun.h"
#include "platform/Jpeg.h"
#include "platform/ScreenGrabber.h"

namespace {

// The starting bounds are inverted so that the first match sets all four edges. They mean
// something only when count is above zero.
struct TFound {
    int count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Each channel may differ by at most 7, to allow for rendering differences. For 0x20A060 red is
// 32, so 25 to 39 pass.
bool Near(const std::uint8_t* p, unsigned rgb) {
    auto close = [](int a, int b) { return a - b < 8 && b - a < 8; };
    return close(p[0], (rgb >> 16) & 0xFF) && close(p[1], (rgb >> 8) & 0xFF) && close(p[2], rgb & 0xFF);
}

// Gives the bounding box of all matching pixels, whether or not they touch. Pixels are three bytes
// each, row by row: in a 1280-wide image x=5, y=2 starts at byte (2 * 1280 + 5) * 3 = 7695.
TFound FindColour(const platform::ScreenImage& img, unsigned rgb) {
    TFound f;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (Near(&img.rgb[static_cast<std::size_t>(y * img.width + x) * 3], rgb)) {
                ++f.count;
                f.left = std::min(f.left, x);
                f.top = std::min(f.top, y);
                f.right = std::max(f.right, x);
                f.bottom = std::max(f.bottom, y);
            }
    return f;
}

TEST(HostWindowGui, TheIndexPageShowsInABorderlessWindowBelowItsHeadBar) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    hostwindow::TInstall install;
    // The leading minus removes the variable from the host's environment, so a headless setting of
    // the test run does not reach the host.
    install.Start({"-CORVANE_HEADLESS"});
    auto grabber = platform::MakeX11Grabber();
    platform::ScreenImage shot;
    TFound page;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // Ends on success, after 40 seconds or as soon as the host dies. The assertions after the loop
    // tell these apart.
    while (std::chrono::steady_clock::now() < end && install.Running()) {
        shot = grabber->Grab(0, 0, 1280, 1024);
        page = FindColour(shot, hostwindow::kPageRgb);
        // A 640 x 480 window less its 24-pixel bar leaves 640 x 456 = 291840 page pixels, so the
        // limit of 240000 leaves room for a slightly smaller window.
        if (page.count > 600 * 400) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Both optional dumps hold the last grab and are written before the assertions, so a failing
    // run leaves a picture too.
    if (const char* keep = std::getenv("HOST_WINDOW_SHOT")) platform::WriteJpegFile(keep, shot, 90);
    if (const char* raw = std::getenv("HOST_WINDOW_PPM")) {
        std::ofstream out(raw, std::ios::binary);
        out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    }
    ASSERT_TRUE(install.Running()) << install.Log();
    ASSERT_GT(page.count, 600 * 400) << install.Log();
    // The page fills the window below the 24-pixel head bar as one block. (The native window may
    // settle a little off the settings' 640 x 480 while it is first mapped.)
    EXPECT_GE(page.right - page.left + 1, 600);
    EXPECT_GE(page.bottom - page.top + 1, 360);
    // The bounding box alone would also fit scattered pixels. At 640 x 456 more than 262656 of
    // them must match.
    EXPECT_GT(page.count, (page.right - page.left + 1) * (page.bottom - page.top + 1) * 9 / 10);
    // Directly above it the head bar, no title bar or frame of a window manager.
    const int x = (page.left + page.right) / 2;
    ASSERT_GE(page.top, 12);
    // Twelve rows up is the middle of the 24-pixel bar.
    EXPECT_TRUE(Near(&shot.rgb[static_cast<std::size_t>((page.top - 12) * shot.width + x) * 3], 0xFAFAFA));
    EXPECT_FALSE(Near(&shot.rgb[static_cast<std::size_t>((page.top - 30) * shot.width + x) * 3], 0xFAFAFA));
}

// Waits until the screen shows (or no longer shows) a page-sized block of the page's colour.
bool WaitForPage(platform::ScreenGrabber& grabber, bool shown, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // One comparison serves both directions: with shown false it succeeds once the count is at
        // or below the limit.
        if ((FindColour(grabber.Grab(0, 0, 1280, 1024), hostwindow::kPageRgb).count > 600 * 360) == shown) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// The search resumes one character after each hit, so overlapping matches count as well.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
}

TEST(HostWindowGui, AMinimiseAndRestoreKeepsThePageLoaded) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    // A window manager, so that minimising hides the window.
    const pid_t wm = ::fork();
    // The child becomes the window manager. If it cannot be started, _exit leaves without running
    // the test process's own exit handlers.
    if (wm == 0) {
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    hostwindow::TInstall install;
    install.Start({"-CORVANE_HEADLESS"});
    auto grabber = platform::MakeX11Grabber();
    ASSERT_TRUE(WaitForPage(*grabber, true, 40)) << install.Log();
    // Looked up only after the page is on the screen, when the window is sure to exist.
    const std::uint32_t window = install.Window();
    ASSERT_NE(window, 0u);
    // The number of loads so far is the baseline; an equal count after the restore proves there
    // was no reload.
    const std::size_t loads = Count(install.Log(), "begin Load URL:");

    ASSERT_TRUE(install.PostToWindow(window, 0x0112, 0xF020));  // minimise
    // The page must be seen to vanish first, otherwise the wait after the restore would succeed on
    // the old picture.
    EXPECT_TRUE(WaitForPage(*grabber, false, 10)) << "minimised, the page is off the screen";
    ASSERT_TRUE(install.PostToWindow(window, 0x0112, 0xF120));  // restore
    EXPECT_TRUE(WaitForPage(*grabber, true, 10)) << "restored, the page is back";
    EXPECT_TRUE(install.Running());
    EXPECT_EQ(Count(install.Log(), "begin Load URL:"), loads) << "the page was not loaded again";
    install.Stop();
    ::kill(wm, SIGTERM);
    ::waitpid(wm, nullptr, 0);
}

}  // namespace
