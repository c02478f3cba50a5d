/*
 * Answers the program's folder from an override kept under a mutex, or from the platform when none
 * is set.
 */
#include "Deskshell/HostFolder.h"

#include <mutex>

#include "platform/Modules.h"

namespace {

std::mutex gLock;
std::optional<std::string> gFolder;

}  // namespace

std::string HostProgramFolder() {
    {
        std::lock_guard<std::mutex> g(gLock);
        if (gFolder) return *gFolder;
    }
    return platform::ProgramFolder();
}

void SetHostProgramFolderForTests(std::optional<std::string> folder) {
    // An empty text still counts as an override.
    if (folder && !folder->empty() && folder->back() != '/') folder->push_back('/');
    std::lock_guard<std::mutex> g(gLock);
    gFolder = std::move(folder);
}
