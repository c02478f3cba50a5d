#pragma once
// The installer boot program under the system drive's root; started, never waited for.
#include <string>

std::string InstallerBootFile();
// True when the program was there and started.
bool StartInstallerBoot();
