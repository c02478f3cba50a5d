#pragma once
// Taking pixels from the screen. With a display the X11 grabber reads the root window; headless
// (no DISPLAY, or CORVANE_HEADLESS=1) every grab fails with a clear error. Tests put in their own.
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
};

class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;
    // The rectangle at (left, top) of width x height screen pixels; parts outside the screen are
    // black. Throws ECorvane.
    virtual ScreenImage Grab(int left, int top, int width, int height) = 0;
};

std::shared_ptr<ScreenGrabber> GetScreenGrabber();
// nullptr puts the system's back.
void SetScreenGrabber(std::shared_ptr<ScreenGrabber> grabber);

bool DisplayAvailable();
std::shared_ptr<ScreenGrabber> MakeX11Grabber();

}  // namespace platform
