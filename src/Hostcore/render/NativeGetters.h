#pragma once
// The lazy page getters `cvnative` and `cvapp`: on first use they load the page helper script
// and the plug-in library through the scheme "native".
#include <string>

#include "engine/CefV8.h"

// The extension code of one getter; the script path with "\" as the system writes it.
std::string NativeGetterCode(const std::string& name, const std::string& pluginUrl, const std::string& scriptPath);

// Nothing when the script is not in the program folder; otherwise registers the extension.
bool RegisterNativeGetter(const std::string& programFolder, const std::string& name, const std::string& pluginUrl,
                          engine::CefRefPtr<engine::ICefv8Handler> handler, const std::string& scriptPath);

// "cvnative" when the native plug-in library lies in the program folder, "cvapp" for the web-login one.
void RegisterNativeGetters(const std::string& programFolder);
