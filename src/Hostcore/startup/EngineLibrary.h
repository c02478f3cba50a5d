#pragma once
// The engine module ("libcef.dll", mapped): found in its folders, loaded once per process from
// the path found, its entries bound by name, then started or run as a sub-process.
#include <string>
#include <vector>

#include "engine/EngineApi.h"

// The candidates of a drive, in order: CommonFiles/CefLib/3.1650, CommonFiles/CefLib, CefLib
// under "Corvane". Empty for a drive letter the drive table does not know.
std::vector<std::string> CefLibCandidatesOnDrive(char driveLetter);
// The first existing candidate of the drive; the last candidate when none exists.
std::string CefLibPathOnDrive(char driveLetter);
// Every candidate of the search in its order (program folder with a trailing "/").
std::vector<std::string> CefLibCandidates(const std::string& programFolder);
// The file the search takes: in an engine sub-process the module its extension already loaded,
// otherwise the first candidate that exists as a file; "" when there is none.
std::string FindCefLibrary(const std::string& programFolder);

// True when the engine is usable here: found, loaded, bound and initialised. False without a
// library file or in an engine sub-process, whose work is done when this returns.
bool LoadCefLibraryDefault(const std::string& programFolder, engine::ICefApp* app, const engine::TCefSettings& settings);
// Throws ECorvane when the file cannot be loaded, and "Invalid CEF Library version" when an
// entry is missing (the module is then freed again).
bool LoadCefLibrary(const std::string& path, engine::ICefApp* app, const engine::TCefSettings& settings);

struct TCefLibraryState {
    void* handle = nullptr;  // null = not loaded
    std::string path;
    engine::TCefEngineApi api{};
    bool initialized = false;
    bool subProcess = false;  // the sub-process entry ran in this process
};
const TCefLibraryState& CefLibraryState();

// Tests: forget the module (it is freed when it never started).
void ResetCefLibraryForTests();
