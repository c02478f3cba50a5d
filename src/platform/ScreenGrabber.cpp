/*
 * Keeps one grabber for the whole process behind a mutex, chosen from the environment at the first
 * request and handed out until a caller replaces it.
 */
#include "platform/ScreenGrabber.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Error.h"

namespace platform {

namespace {

class HeadlessGrabber : public ScreenGrabber {
public:
    ScreenImage Grab(int, int, int, int) override { throw ECorvane("no display: the screen cannot be read"); }
};

std::mutex gLock;
std::shared_ptr<ScreenGrabber> gGrabber;

}  // namespace

bool DisplayAvailable() {
    const char* headless = std::getenv("CORVANE_HEADLESS");
    if (headless && std::strcmp(headless, "1") == 0) return false;
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

std::shared_ptr<ScreenGrabber> GetScreenGrabber() {
    std::lock_guard<std::mutex> g(gLock);
    // The environment is read only while the slot is empty, so a later change of DISPLAY goes
    // unnoticed until a null grabber is set.
    if (!gGrabber) gGrabber = DisplayAvailable() ? MakeX11Grabber() : std::make_shared<HeadlessGrabber>();
    return gGrabber;
}

void SetScreenGrabber(std::shared_ptr<ScreenGrabber> grabber) {
    std::lock_guard<std::mutex> g(gLock);
    gGrabber = std::move(grabber);
}

}  // namespace platform
