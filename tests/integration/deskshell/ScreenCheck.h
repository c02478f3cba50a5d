#pragma once
// What tests of whole programs look for on the screen.
#include <functional>
#include <string>

#include "platform/ScreenGrabber.h"

namespace deskshelltest {

// Pixels within a small distance of the colour (0xRRGGBB).
int CountNear(const platform::ScreenImage& img, unsigned rgb);

// DESKSHELL_SHOTS=<folder> keeps the screenshots (JPEG and raw PPM) under that name.
void Keep(const platform::ScreenImage& shot, const std::string& name);

// The sample application's start as the screen shows it: its splash, then its index page.
struct TStartSeen {
    bool splash = false;          // the splash window was on the screen
    bool page = false;            // then the index page
    bool splashWithPage = false;  // the splash was still there when the page came
};
// Watches the screen while `running` holds, until the index page shows or `ms` passed; keeps
// the shots as `shotPrefix` + "splash" / "main".
TStartSeen WatchStart(const std::function<bool()>& running, int ms, const std::string& shotPrefix);
// Whether the index page is on this shot.
bool IndexPageShown(const platform::ScreenImage& shot);

}  // namespace deskshelltest
