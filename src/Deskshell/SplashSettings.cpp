/*
 * Fills the splash settings step by step and returns early with whatever is set so far, so a
 * failed check leaves the later fields at their defaults.
 */
#include "Deskshell/SplashSettings.h"

#include "platform/FileNames.h"
#include "platform/IniFile.h"

TSplashSettings ReadSplashSettings(const std::string& programFolder) {
    TSplashSettings s;
    const std::string images = programFolder + "Image/";
    if (!platform::FileExists(images + "Flash.png")) return s;
    s.picture = images + "Flash.png";
    if (!platform::FileExists(images + "config.ini")) return s;
    platform::IniFile ini(images + "config.ini");
    std::string gif = ini.ReadString("flash", "gifImage");
    // Separators are unified before the checks below, so "a\b.gif" is looked up as "a/b.gif" and
    // "\b.gif" is refused as absolute.
    for (char& c : gif)
        if (c == '\\') c = '/';
    // A name inside the folder only.
    if (gif.empty() || gif[0] == '/' || gif.find("..") != std::string::npos || !platform::FileExists(images + gif))
        return s;
    s.gif = images + gif;
    s.animationSpeed = ini.ReadInteger("flash", "AnimationSpeed", 250);
    // The existence test keeps an absent key apart from a stored 0.
    if (ini.ValueExists("flash", "gifLeft")) s.gifLeft = ini.ReadInteger("flash", "gifLeft", 0);
    if (ini.ValueExists("flash", "gifTop")) s.gifTop = ini.ReadInteger("flash", "gifTop", 0);
    return s;
}
