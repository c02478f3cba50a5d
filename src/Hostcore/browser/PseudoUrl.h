#pragma once
// Pages command their window by navigating to "corvane://" addresses: reload, close, minimise,
// maximise, move, flash, open a URL or start a program, write a user setting, call a library.
#include <string>

class TMyBrowser;

// True when `url` begins with `prefix` (letter case ignored); `url` then keeps at most the 1000
// characters after it.
bool StripCommandPrefix(std::string& url, const std::string& prefix);

// True when `url` was a command (the caller cancels the navigation). `trusted`: the navigation
// comes from the view's own main frame showing a trusted page; the commands that start
// programs, open URLs, write settings or call libraries are obeyed only then (otherwise they
// are still taken as commands, logged and dropped).
bool HandlePseudoUrl(TMyBrowser& view, const std::string& url, bool trusted);

// "AppComs/Main/UserConfig.ini" under the parent folder of the Hostcore folder.
std::string UserConfigFileName();
// Writes the key into the user configuration (its folder made when missing). An empty key
// writes nothing; a key or value the INI service refuses is logged.
void WriteUserConfig(const std::string& section, const std::string& key, const std::string& value);

// The root window asks for attention unless it is the active one.
void FlashRootWindow(TMyBrowser& view);
