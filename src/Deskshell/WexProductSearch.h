#pragma once
// Where the portable product's API library is looked for, and the product's own launcher that is
// started when it is nowhere.
#include <string>
#include <vector>

// The folder aUpTag levels above aDir, with one trailing "/"; 0 gives aDir itself. Climbing stops
// at the root of the drive holding aDir (or at "/"); an empty aDir or the bare root comes back as it is.
std::string getDirParent(const std::string& aDir, int aUpTag);

struct TProductApiSearch {
    std::string path;                   // the library found, or ""
    std::vector<std::string> searched;  // the files looked at, in order
};

// The installed form under the system drive, then the portable form beside the program, in its
// parents and in the mirror folder. Nothing found: the product's launcher is started.
template <class TChar>
TProductApiSearch FindProductApiPath(const std::string& exeFolder);

// The product's launcher on the first ready removable drive, else the one named by the autorun
// entry of the product's CD-ROM (only inside that medium); "" when there is none.
std::string FindProductLauncher();
// Starts it hidden from its own folder, at most once per process; true when it was started now.
bool StartProductLauncher();
void ResetProductLauncherForTests();
