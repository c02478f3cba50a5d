/*
 * Fills the X root window with a known colour and compares pixels from a screen grab with it,
 * inside and outside the screen area. It needs a running X display.
 */
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include "platform/ScreenGrabber.h"

using namespace platform;

// Paints the root window one colour and reads a rectangle that reaches past the screen's corner.
TEST(X11Grabber, ReadsScreenPixelsAndBlacksOutWhatIsOffScreen) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr) << "needs a display (run under Xvfb)";
    Window root = DefaultRootWindow(d);
    XWindowAttributes attrs;
    XGetWindowAttributes(d, root, &attrs);
    XColor colour{};
    // XColor channels have 16 bits; the high byte is what the 8-bit result is compared with, so
    // 0x3300 becomes 0x33.
    colour.red = 0x3300;
    colour.green = 0x6600;
    colour.blue = 0x9900;
    ASSERT_TRUE(XAllocColor(d, attrs.colormap, &colour));
    XSetWindowBackground(d, root, colour.pixel);
    // A new background shows only once the window is cleared, and XSync waits until the server has
    // handled both requests, so the grab cannot run ahead of the painting.
    XClearWindow(d, root);
    XSync(d, False);

    // The rectangle starts 4 columns and 3 rows before the screen's end, so only x 0 to 3 and y 0
    // to 2 are on screen. The image still has the full requested size.
    ScreenImage img = MakeX11Grabber()->Grab(attrs.width - 4, attrs.height - 3, 10, 8);
    ASSERT_EQ(img.width, 10);
    ASSERT_EQ(img.height, 8);
    auto px = [&](int x, int y) {
        // Rows follow each other without padding, three bytes per pixel: (3, 2) starts at byte (2
        // * 10 + 3) * 3 = 69.
        const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(px(0, 0), (std::vector<int>{0x33, 0x66, 0x99}));
    EXPECT_EQ(px(3, 2), (std::vector<int>{0x33, 0x66, 0x99}));
    EXPECT_EQ(px(4, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(px(0, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_THROW(MakeX11Grabber()->Grab(0, 0, 0, 5), std::exception);
    XCloseDisplay(d);
}
