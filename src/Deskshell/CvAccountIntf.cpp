/*
 * Finds or loads the account library and hands out the account manager reached through its root
 * table. One recursive lock guards two pieces of state: the root, which tells whether the library
 * can be used, and the library handle, which is set only when the loading was done here.
 * LoadCvAccount fills them, AccountIntf goes through the root on each call, and UnloadCvAccount
 * clears them.
 */
#include "Deskshell/CvAccountIntf.h"

#include <dlfcn.h>

#include <exception>
#include <mutex>

#include "platform/DebugOutput.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "platform/Registry.h"

namespace {

std::recursive_mutex gLock;
void* gDllHandle = nullptr;
void* gRoot = nullptr;

void* HostModule() {
    static int anchor;
    return platform::ModuleHandleOf(&anchor);
}

// The root addresses an array of pointers, indexed by the kCvAccount entry constants; callers test
// gRoot for null first.
void** Table() { return static_cast<void**>(gRoot); }

// The record's lpfnWndProc field carries the root table. The attach entry gets the address of
// gRoot, not its value, and a null entry is skipped.
void Attach(const TCvWindowClass& record) {
    gRoot = record.lpfnWndProc;
    if (!gRoot) return;
    if (auto attach = reinterpret_cast<TCvAccountAttach>(Table()[kCvAccountAttachEntry])) attach(&gRoot, HostModule());
}

}  // namespace

std::string CvAccountLibraryFile() {
    static int anchor;
    return platform::ModuleFolderOf(&anchor) + platform::MapFileName("CvAccount.dll");
}

bool LoadCvAccountBesideHost() {
    const std::string file = CvAccountLibraryFile();
    if (!platform::FileExists(file)) return false;
    return LoadCvAccount(file, "");
}

bool LoadCvAccount(std::string fileName, const std::string& regKeyName) {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    void* handle = nullptr;
    try {
        // A repeated call succeeds at once and ignores its arguments.
        if (gRoot) return true;
        // A library already announced in the process is shared. gDllHandle stays null, so
        // UnloadCvAccount leaves it alone.
        if (const TCvWindowClass* record = platform::FindGlobalClass(kCvAccountClassName)) {
            Attach(*record);
            return true;
        }
        if (!regKeyName.empty() && !platform::FileExists(fileName)) {
            platform::Registry registry(platform::RegHive::CurrentUser);
            const std::string key = "SOFTWARE\\Corvane\\" + regKeyName;
            if (!registry.KeyExists(key)) return false;
            fileName = platform::JoinPath(registry.ReadString(key, "AppPath").value_or(""),
                                          platform::MapFileName("CvAccount.dll"));
        }
        // Loaded only by its full path: a bare name would let the loader search for it.
        if (platform::FileExists(fileName) && !platform::IsAbsolutePath(fileName)) {
            platform::OutputDebugString("[" + fileName + "]加载失败：[" + fileName + "]不是完整路径！");
            return false;
        }
        const TCvWindowClass* record = nullptr;
        handle = platform::LoadAnnouncingLibrary(fileName, kCvAccountClassName, &record);
        if (!handle) return false;
        gDllHandle = handle;
        Attach(*record);
        return true;
    } catch (const std::exception& e) {
        platform::OutputDebugString(std::string("[LoadCvAccount]") + e.what());
        // Without a root nothing can use the library, so it is freed and its handle forgotten;
        // with one, both stay for UnloadCvAccount.
        if (handle && !gRoot) dlclose(handle);
        if (!gRoot) gDllHandle = nullptr;
        return false;
    }
}

void UnloadCvAccount() {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (!gDllHandle) return;
    try {
        if (gRoot)
            if (auto detach = reinterpret_cast<TCvAccountAttach>(Table()[kCvAccountDetachEntry])) detach(&gRoot, HostModule());
    } catch (const std::exception& e) {
        platform::OutputDebugString(std::string("[UnloadCvAccount]") + e.what());
    }
    // Dropped before dlclose, so that gRoot never refers to a freed library.
    gRoot = nullptr;
    dlclose(gDllHandle);
    gDllHandle = nullptr;
}

bool AccountLoaded() {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gRoot != nullptr;
}

ICvAccountManager** AccountIntf() {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (!gRoot) return nullptr;
    // The entry points at a cell that holds the function, hence the two null tests.
    auto* cell = static_cast<TCvAccountGetManager*>(Table()[kCvAccountManagerEntry]);
    if (!cell || !*cell) return nullptr;
    return (*cell)(gRoot);
}

ICvAccountManager* AccountManager() {
    ICvAccountManager** ref = AccountIntf();
    return ref ? *ref : nullptr;
}
