/*
 * Turns an export name into an address in two steps: a search over the candidate paths picks the
 * library file, then dlopen and dlsym bind the name in it. The remembered path and the callers'
 * slots are filled under one mutex, so threads racing for the same slot bind it once. No module
 * handle is closed, which keeps bound addresses valid.
 */
#include "Deskshell/FrameworkLibrary.h"

#include <dlfcn.h>

#include "platform/Error.h"
#include "platform/FileNames.h"

TFrameworkLibrary::TFrameworkLibrary(std::string hostFolder) : FHostFolder(std::move(hostFolder)) {
    if (!FHostFolder.empty() && FHostFolder.back() != '/') FHostFolder.push_back('/');
}

std::vector<std::string> TFrameworkLibrary::SearchCandidates() const {
    const std::string file = platform::MapFileName(kFrameworkLibraryName);
    return {
        FHostFolder + file,
        platform::MapPath(std::string("C:\\Corvane\\CommonFiles\\CefLib\\") + kFrameworkLibraryName),
        FHostFolder + "CefLib/" + file,
        platform::MapPath(std::string("C:\\Corvane\\CefLib\\") + kFrameworkLibraryName),
    };
}

std::string TFrameworkLibrary::ResolveFrameworkPath() {
    std::lock_guard<std::mutex> g(FLock);
    return ResolveLocked();
}

// The caller holds FLock, which is not recursive; Bind therefore comes here and not through
// ResolveFrameworkPath.
std::string TFrameworkLibrary::ResolveLocked() {
    if (!FPath.empty()) return FPath;
    std::vector<std::string> candidates = SearchCandidates();
    for (const std::string& c : candidates)
        if (platform::FileExists(c)) return FPath = c;
    // Left out of FPath, so the next call searches again and finds a file that has appeared since.
    return candidates.back();
}

void* TFrameworkLibrary::Bind(std::atomic<void*>& slot, const char* name) {
    if (void* bound = slot.load(std::memory_order_acquire)) return bound;
    std::lock_guard<std::mutex> g(FLock);
    // Another thread may have filled the slot while this one waited for the lock.
    if (void* bound = slot.load(std::memory_order_relaxed)) return bound;
    void* address = BindFrameworkExport(ResolveLocked(), name);
    // Reached only when nothing was thrown, so a failed binding is tried again at the next call.
    slot.store(address, std::memory_order_release);
    return address;
}

void* TFrameworkLibrary::BindFrameworkExport(const std::string& path, const char* name) {
    // Only absolute paths: a bare name would make the loader search folders the host did not choose.
    auto load = [](const std::string& p) -> void* {
        return platform::IsAbsolutePath(p) ? ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    };
    std::string loaded = path;
    void* module = load(loaded);
    if (!module) {
        loaded = platform::JoinPath(FHostFolder + "CefLib", path);
        module = load(loaded);
        if (!module) throw ECorvane(loaded + "未找到！");
    }
    void* address = ::dlsym(module, name);
    if (!address) throw ECorvane(loaded + "的函数" + name + "未找到！");
    return address;
}
