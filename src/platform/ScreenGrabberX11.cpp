/*
 * Copies a rectangle of the root window into packed RGB bytes through Xlib. The result starts out
 * filled with zeros; the rectangle is then clipped to the root window, fetched in one request and
 * converted pixel by pixel with the channel masks that come with the fetched image.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/Error.h"
#include "platform/ScreenGrabber.h"

namespace platform {

namespace {

// Counts the zero bits below the lowest set bit: 0xFF00 gives 8. A zero mask gives 0 instead of
// looping forever.
int Shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales a channel to 0..255 by the largest value its mask can hold, rounding down. With mask
// 0xF800 that is 31, so a field of 16 becomes 16 * 255 / 31 = 131. A zero mask would divide by
// zero below.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    unsigned long v = (pixel & mask) >> Shift(mask);
    unsigned long max = mask >> Shift(mask);
    return static_cast<std::uint8_t>(v * 255 / max);
}

class X11Grabber : public ScreenGrabber {
public:
    ScreenImage Grab(int left, int top, int width, int height) override {
        if (width <= 0 || height <= 0) throw ECorvane("empty screen rectangle");
        // A connection per grab: snapshots are rare and this keeps the grabber free of threads' worries.
        Display* display = XOpenDisplay(nullptr);
        if (!display) throw ECorvane("cannot open the display");
        ScreenImage image;
        image.width = width;
        image.height = height;
        image.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);

        Window root = DefaultRootWindow(display);
        XWindowAttributes attrs;
        XGetWindowAttributes(display, root, &attrs);
        // Only the part on the screen is read (reading beyond it is an X error); the rest stays black.
        int x0 = std::max(left, 0), y0 = std::max(top, 0);
        int x1 = std::min(left + width, attrs.width), y1 = std::min(top + height, attrs.height);
        if (x1 > x0 && y1 > y0) {
            XImage* shot = XGetImage(display, root, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                                     AllPlanes, ZPixmap);
            if (!shot) {
                XCloseDisplay(display);
                throw ECorvane("cannot read the screen");
            }
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    unsigned long p = XGetPixel(shot, x - x0, y - y0);
                    // The shot begins at x0, y0 but the result at left, top. With left = -10,
                    // screen column 0 goes to output column 10.
                    std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y - top) * width + (x - left)) * 3];
                    out[0] = Channel(p, shot->red_mask);
                    out[1] = Channel(p, shot->green_mask);
                    out[2] = Channel(p, shot->blue_mask);
                }
            XDestroyImage(shot);
        }
        XCloseDisplay(display);
        return image;
    }
};

}  // namespace

std::shared_ptr<ScreenGrabber> MakeX11Grabber() { return std::make_shared<X11Grabber>(); }

}  // namespace platform
