/*
 * Finds a module's file by asking the dynamic linker which one holds an address, and the program's
 * path from an environment variable or, without an absolute path there, from /proc/self/exe.
 */
#include "platform/Modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/FileNames.h"

namespace platform {

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
    char resolved[PATH_MAX];
    // If resolving fails, the linker's own spelling is returned, which may be relative.
    if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
    return info.dli_fname;
}

std::string ModuleFolderOf(const void* address) { return ExtractFilePath(ModulePathOf(address)); }

namespace {
constexpr const char* kHostProgram = "CORVANE_HOST_PROGRAM";
}

void SetHostProgramPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') ::setenv(kHostProgram, path.c_str(), 1);
}

std::string ProgramPath() {
    if (const char* host = std::getenv(kHostProgram); host && host[0] == '/') return host;
    char buf[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string ProgramFolder() { return ExtractFilePath(ProgramPath()); }

}  // namespace platform
