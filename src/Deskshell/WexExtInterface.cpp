/*
 * Keeps one lazily created binding per character type and gives access to it through the plain
 * functions near the end. Creating the binding searches for the product library and looks up its
 * exports; each generated wrapper then goes through Entry, which retries the binding when no
 * library is loaded. Releasing it closes the library and clears the kept device values.
 */
#include "Deskshell/WexExtInterface.h"

#include <dlfcn.h>

#include <exception>
#include <memory>
#include <mutex>

#include "Deskshell/HostFolder.h"
#include "Deskshell/WexDeviceLibrary.h"
#include "Deskshell/WexProductSearch.h"
#include "platform/DebugOutput.h"
#include "platform/FileNames.h"

namespace {

constexpr const char* kExportNames[] = {
#define CORVANE_WEX_NAME(name, exportName, ...) exportName,
    CORVANE_WEX_WRAPPERS(CORVANE_WEX_NAME)
#undef CORVANE_WEX_NAME
};
// Names and enum come from the same macro list, so slot i of the table belongs to enum value i.
static_assert(std::size(kExportNames) == weCount);

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (auto& s : items) out += (out.empty() ? "" : "; ") + s;
    return out;
}

template <class TChar>
struct TSingleton {
    std::mutex lock;
    std::unique_ptr<TWexExtInterfaceOf<TChar>> object;
};

template <class TChar>
TSingleton<TChar>& Singleton() {
    static TSingleton<TChar> s;
    return s;
}

template <class TChar>
TWexExtInterfaceOf<TChar>& Get() {
    auto& s = Singleton<TChar>();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.object) s.object = std::make_unique<TWexExtInterfaceOf<TChar>>();
    return *s.object;
}

template <class TChar>
void Free() {
    auto& s = Singleton<TChar>();
    // Ownership leaves the singleton under the lock, but the destructor, and with it dlclose, runs
    // after the lock is released.
    std::unique_ptr<TWexExtInterfaceOf<TChar>> gone;
    {
        std::lock_guard<std::mutex> g(s.lock);
        gone = std::move(s.object);
    }
    gone.reset();
    ClearWexDeviceCache<TChar>();
}

}  // namespace

template <class TChar>
TWexExtInterfaceOf<TChar>::TWexExtInterfaceOf() {
    BindProductApi();
}

template <class TChar>
TWexExtInterfaceOf<TChar>::~TWexExtInterfaceOf() {
    UnloadProductApi();
}

template <class TChar>
void TWexExtInterfaceOf<TChar>::BindProductApi() {
    if (FAppsDLLHandle) return;
    try {
        const TProductApiSearch search = FindProductApiPath<TChar>(HostProgramFolder());
        // Only a full path the search built is loaded: a bare name would let the loader search.
        if (search.path.empty() || !platform::IsAbsolutePath(search.path) || !platform::FileExists(search.path)) return;
        void* handle = dlopen(search.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            platform::OutputDebugString("[" + search.path + "]加载失败：" + dlerror());
            return;
        }
        // From here on Loaded() is true, even if some lookups below yield null; those wrappers
        // answer their unavailable value.
        FAppsDLLHandle = handle;
        FLibraryPath = search.path;
        for (std::size_t i = 0; i < weCount; ++i) FEntries[i] = dlsym(handle, kExportNames[i]);
        platform::OutputDebugString("产品接口库[" + search.path + "]已加载，查找过：" + Joined(search.searched));
    } catch (const std::exception& e) {
        // An exception from the search is logged and not passed on, so the constructor still
        // yields an object that can try again later.
        platform::OutputDebugString(std::string("[BindProductApi]") + e.what());
    }
}

template <class TChar>
void TWexExtInterfaceOf<TChar>::UnloadProductApi() {
    if (!FAppsDLLHandle) return;
    // Cleared before closing, so that no slot keeps an address inside an unloaded library.
    FEntries.fill(nullptr);
    // When dlclose reports failure the handle stays, so Loaded() remains true while the emptied
    // slots make the wrappers answer their unavailable values.
    if (dlclose(FAppsDLLHandle) == 0) {
        FAppsDLLHandle = nullptr;
        FLibraryPath.clear();
    }
}

template <class TChar>
bool TWexExtInterfaceOf<TChar>::EnsureProductApi() {
    if (Loaded()) return true;
    BindProductApi();
    return Loaded();
}

template <class TChar>
typename TWexExtInterfaceOf<TChar>::TCall TWexExtInterfaceOf<TChar>::Entry(TWexExport which, std::int32_t unavailable) {
    if (!EnsureProductApi()) return {nullptr, unavailable};
    return {FEntries[which], unavailable};
}

// args brings its own parentheses, so GetWexAppsInfo ends as "return Entry(weGetWexAppsInfo, -1)
// (&aFuncParams);", a call of the returned TCall.
#define CORVANE_WEX_DEFINE(name, exportName, unavailable, params, args) \
    template <class TChar>                                              \
    std::int32_t TWexExtInterfaceOf<TChar>::name params {               \
        return Entry(we##name, unavailable) args;                       \
    }
CORVANE_WEX_WRAPPERS(CORVANE_WEX_DEFINE)
#undef CORVANE_WEX_DEFINE

template class TWexExtInterfaceOf<char16_t>;
template class TWexExtInterfaceOf<char>;

TWexExtInterface& GetWexExtInterface() { return Get<char16_t>(); }
void FreeWexExtInterface() { Free<char16_t>(); }
TWexExtInterfaceA& GetWexExtInterfaceA() { return Get<char>(); }
void FreeWexExtInterfaceA() { Free<char>(); }

void CallWexInsertUpdateEvent() { GetWexExtInterface().GetWexInsertUpdateEvent(); }
