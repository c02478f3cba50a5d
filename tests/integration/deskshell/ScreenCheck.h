#pragma once
// What tests of whole programs look for on the screen.
#include <string>

#include "platform/ScreenGrabber.h"

namespace deskshelltest {

// Pixels within a small distance of the colour (0xRRGGBB).
int CountNear(const platform::ScreenImage& img, unsigned rgb);

// DESKSHELL_SHOTS=<folder> keeps the screenshots (JPEG and raw PPM) under that name.
void Keep(const platform::ScreenImage& shot, const std::string& name);

}  // namespace deskshelltest
