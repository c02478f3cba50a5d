#pragma once
// The loader of the outside account library and the way to its account manager. Failures go to
// the debugger output only.
#include <string>

#include "Deskshell/CvAccountAbi.h"

// The library's place beside the host's own module.
std::string CvAccountLibraryFile();
// At start: loads the library when it lies beside the host; false when it is absent.
bool LoadCvAccountBesideHost();

// fileName: the library; regKeyName, when set, names the key under HKCU "SOFTWARE\Corvane\"
// whose "AppPath" holds the library's folder, used when fileName does not exist.
bool LoadCvAccount(std::string fileName, const std::string& regKeyName);
// Only a library loaded here is detached and freed.
void UnloadCvAccount();
bool AccountLoaded();
// The address of the library's reference to its account manager; null without the library.
ICvAccountManager** AccountIntf();
// The account manager itself, or null.
ICvAccountManager* AccountManager();
