#pragma once
// What the splash window shows, from the program folder's "Image/Flash.png" and the "flash"
// section of "Image/config.ini".
#include <optional>
#include <string>

struct TSplashSettings {
    std::string picture;  // "Image/Flash.png", or "" for the built-in picture
    std::string gif;      // the animation's file, "" for none
    int animationSpeed = 250;
    std::optional<int> gifLeft, gifTop;  // unset: centred
};

// The settings file is read only when the picture exists; the animation only when the file it
// names exists in the "Image" folder.
TSplashSettings ReadSplashSettings(const std::string& programFolder);
