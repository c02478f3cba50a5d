#pragma once
// The loader of the outside web-login library ("CvWebLogin.dll", mapped) in the Hostcore folder.
// Failures go to the debugger output only.
#include <string>

// The library's full path in the Hostcore folder.
std::string WebLoginLibraryFile();

bool LoadCvWebLogin(const std::string& path);
bool IsWebLoginLoaded();
// The library's root as it stands after attaching; null when not attached.
void* GetWebLoginIntf();
void UnloadCvWebLogin();

// Hands the library the URL of the offline login page; nothing when it is not loaded.
void SetWebLoginOfflinePage(const std::string& url);

// True when a loaded module registers the class `className`.
bool IsGlobalClassRegistered(const std::string& className);
