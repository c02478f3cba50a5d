/*
 * Works out where the framework's files lie. The INI path joins the Hostcore folder, which tests
 * can override, with the running program's own file name.
 */
#include "Hostcore/portico/PorticoFolders.h"

#include <mutex>

#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "shared/ProcessUtils.h"

namespace {

std::mutex gLock;
std::string gHostcoreFolderOverride;

}  // namespace

std::string HostcoreFolder() {
    {
        std::lock_guard<std::mutex> guard(gLock);
        if (!gHostcoreFolderOverride.empty()) return gHostcoreFolderOverride;
    }
    return GetModuleFolder();
}

std::string ProgramFolderPath() { return platform::ProgramFolder(); }

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
    // Searching for separators too keeps a dot in a folder name from counting: "a.b/app" stops at
    // "/" and becomes "a.b/app.ini", while "app.exe" becomes "app.ini".
    std::size_t dot = fileName.find_last_of("./\\");
    if (dot == std::string::npos || fileName[dot] != '.') return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

std::string ProgramIniFileName() {
    return HostcoreFolder() + ChangeFileExt(platform::ExtractFileName(platform::ProgramPath()), ".ini");
}

void SetHostcoreFolderForTests(const std::string& folder) {
    std::lock_guard<std::mutex> guard(gLock);
    gHostcoreFolderOverride = folder;
    if (!folder.empty() && folder.back() != '/') gHostcoreFolderOverride += '/';
}
