#pragma once
// For tests of what happens without a display: the process forgets the display it was started
// with (ctest under xvfb-run hands one to every test), before anything decides on one.
#include <cstdlib>

inline void ForgetDisplay() {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
}
