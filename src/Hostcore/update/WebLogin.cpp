/*
 * Connects the framework to a web-login library through a table of entries found by way of a
 * registered window class. LoadCvWebLogin uses the class if it is already registered, otherwise
 * loads the library, and then calls the attach entry. SetWebLoginOfflinePage walks from the table
 * to an object's method, and UnloadCvWebLogin detaches and closes. gDllHandle and gIntf hold the
 * state, under gLock.
 */
#include "Hostcore/update/WebLogin.h"

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <mutex>

#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/update/WebLoginAbi.h"
#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "platform/FileNames.h"
#include "platform/GlobalClasses.h"
#include "platform/OleString.h"

namespace {

// Recursive because LoadCvWebLogin and SetWebLoginOfflinePage call IsWebLoginLoaded while already
// holding it.
std::recursive_mutex gLock;
void* gDllHandle = nullptr;
void* gIntf = nullptr;

// The framework library's module handle, as a Windows module handle is its base address.
void* FrameworkModule() {
    // Its address lies inside this module, which is how the lookup tells which module is meant.
    static int anchor;
    return platform::ModuleHandleOf(&anchor);
}

using platform::FindGlobalClass;

void** Root() { return static_cast<void**>(gIntf); }

void Attach(const TCvWindowClass& record) {
    gIntf = record.lpfnWndProc;
    if (!gIntf) return;
    auto attach = reinterpret_cast<TWebLoginAttach>(Root()[kWebLoginAttachEntry]);
    // The library may replace gIntf during this call, so later code reads the table through Root()
    // again.
    if (attach) attach(&gIntf, FrameworkModule());
}

}  // namespace

std::string WebLoginLibraryFile() { return HostcoreFolder() + platform::MapFileName("CvWebLogin.dll"); }

bool IsGlobalClassRegistered(const std::string& className) { return FindGlobalClass(className) != nullptr; }

bool IsWebLoginLoaded() {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gIntf != nullptr && IsGlobalClassRegistered(kWebLoginClassName);
}

void* GetWebLoginIntf() {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gIntf;
}

bool LoadCvWebLogin(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    try {
        if (IsWebLoginLoaded()) return true;
        if (const TCvWindowClass* record = FindGlobalClass(kWebLoginClassName)) {
            // No handle is taken here: if the library was loaded elsewhere, gDllHandle stays null
            // and UnloadCvWebLogin returns without detaching.
            Attach(*record);
            return true;
        }
        const TCvWindowClass* record = nullptr;
        void* handle = platform::LoadAnnouncingLibrary(path, kWebLoginClassName, &record);
        if (!handle) return false;
        gDllHandle = handle;
        Attach(*record);
        return true;
    } catch (const std::exception& e) {
        platform::OutputDebugString(std::string("[LoadCvWebLogin]") + e.what());
        return false;
    }
}

void UnloadCvWebLogin() {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    try {
        if (!gDllHandle) return;
        if (gIntf) {
            auto detach = reinterpret_cast<TWebLoginAttach>(Root()[kWebLoginDetachEntry]);
            if (detach) detach(&gIntf, FrameworkModule());
        }
        // Cleared before dlclose, since the table it points to belongs to the library.
        gIntf = nullptr;
        dlclose(gDllHandle);
        gDllHandle = nullptr;
    } catch (const std::exception& e) {
        platform::OutputDebugString(std::string("[UnloadCvWebLogin]") + e.what());
    }
}

void SetWebLoginOfflinePage(const std::string& url) {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (!IsWebLoginLoaded()) return;
    auto* slot = static_cast<TWebLoginGetObject*>(Root()[kWebLoginObjectEntry]);
    if (!slot || !*slot) return;
    void** object = (*slot)(gIntf);
    if (!object || !*object) return;
    // The object's first word points to its method table, as in a COM interface; slots count from
    // 0.
    auto* methods = *static_cast<void***>(*object);
    auto setPage = reinterpret_cast<TWebLoginSetOfflinePage>(methods[kSetOfflinePageSlot]);
    if (!setPage) return;
    platform::BSTR text = platform::SysAllocString(platform::Utf8ToUtf16(url));
    setPage(*object, text);
    platform::SysFreeString(text);
}
