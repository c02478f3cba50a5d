/*
 * Judges from screenshots how far a program under test has come: it counts the pixels near a known
 * colour and takes a large enough count as proof that a picture is up. The watch loop grabs the
 * screen about ten times a second, puts both colour counts to each shot and saves the first shot
 * that proves the splash and the one that proves the page.
 */
#include "integration/deskshell/ScreenCheck.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/Jpeg.h"

namespace deskshelltest {

namespace {

// The top of the built-in splash picture and the index page's header.
constexpr unsigned kSplashTop = 0x1E6AC8, kIndexHeader = 0xC8501E;

}  // namespace

// Compares each channel on its own, allowing 7 either way: for 0xC8501E the red byte may run from
// 193 to 207. The loop bound drops an incomplete last pixel and gives 0 for an empty picture.
int CountNear(const platform::ScreenImage& img, unsigned rgb) {
    auto close = [](int a, int b) { return a - b < 8 && b - a < 8; };
    int n = 0;
    for (std::size_t i = 0; i + 2 < img.rgb.size(); i += 3)
        n += close(img.rgb[i], (rgb >> 16) & 0xFF) && close(img.rgb[i + 1], (rgb >> 8) & 0xFF) &&
             close(img.rgb[i + 2], rgb & 0xFF);
    return n;
}

void Keep(const platform::ScreenImage& shot, const std::string& name) {
    const char* dir = std::getenv("DESKSHELL_SHOTS");
    if (!dir) return;
    platform::WriteJpegFile(std::string(dir) + "/" + name + ".jpg", shot, 90);
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
}

bool IndexPageShown(const platform::ScreenImage& shot) { return CountNear(shot, kIndexHeader) > 50000; }

TStartSeen WatchStart(const std::function<bool()>& running, int ms, const std::string& shotPrefix) {
    auto grabber = platform::MakeX11Grabber();
    TStartSeen seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && running() && !seen.page) {
        platform::ScreenImage shot = grabber->Grab(0, 0, 1280, 1024);
        const bool splash = CountNear(shot, kSplashTop) > 5000;
        if (splash && !seen.splash) Keep(shot, shotPrefix + "splash");
        seen.splash = seen.splash || splash;
        seen.page = IndexPageShown(shot);
        if (seen.page) {
            seen.splashWithPage = splash;
            Keep(shot, shotPrefix + "main");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return seen;
}

}  // namespace deskshelltest
