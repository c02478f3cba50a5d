// The host program on the sample application under a display: its splash first, then its main
// window with the index page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "integration/deskshell/DeskshellInstall.h"
#include "platform/Jpeg.h"
#include "platform/ScreenGrabber.h"

namespace {

using deskshelltest::TFramework;
using deskshelltest::TInstall;

// Pixels within a small distance of the colour.
int CountNear(const platform::ScreenImage& img, unsigned rgb) {
    auto close = [](int a, int b) { return a - b < 8 && b - a < 8; };
    int n = 0;
    for (std::size_t i = 0; i + 2 < img.rgb.size(); i += 3)
        n += close(img.rgb[i], (rgb >> 16) & 0xFF) && close(img.rgb[i + 1], (rgb >> 8) & 0xFF) &&
             close(img.rgb[i + 2], rgb & 0xFF);
    return n;
}

// DESKSHELL_SHOTS=<folder> keeps the screenshots (JPEG and raw PPM).
void Keep(const platform::ScreenImage& shot, const std::string& name) {
    const char* dir = std::getenv("DESKSHELL_SHOTS");
    if (!dir) return;
    platform::WriteJpegFile(std::string(dir) + "/" + name + ".jpg", shot, 90);
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
}

TEST(DeskshellGui, TheSampleApplicationShowsItsSplashThenItsMainWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    TInstall install(TFramework::Real, std::string(CORVANE_EXAMPLES) + "/hello");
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
