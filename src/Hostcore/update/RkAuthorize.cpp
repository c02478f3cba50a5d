/*
 * Loads an outside library at run time, binds four of its entries by name and calls three of them
 * through wrappers. Each wrapper sends its text through CallThroughBuffer, which copies it into a
 * fresh buffer, lends the library a pointer to it and turns the buffer's content back into the
 * caller's string. One shared instance sits behind gLock: GetRkAuthorize makes it and
 * FreeRkAuthorize deletes it, whereupon the destructor closes the library.
 */
#include "Hostcore/update/RkAuthorize.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"

namespace {

std::mutex gLock;
// Freed by FreeRkAuthorize only: the library's end runs after the process's static destructors
// may have run, so the adapter must not be one of them.
TRkAuthorize* gInstance = nullptr;

template <class F>
F BindEntry(void* handle, const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
}

// Runs one entry over a fresh parameter buffer. The answer is read from our own buffer, never
// past its end, whatever the library did with the pointer.
template <class Call>
std::int32_t CallThroughBuffer(std::string& aFuncParams, Call call) {
    auto buffer = std::make_unique<char[]>(kFuncParamsBufferSize);
    platform::CopyToBuffer(buffer.get(), kFuncParamsBufferSize, aFuncParams);
    // The library gets the address of this copy, so moving it leaves ownership with the
    // unique_ptr, which still frees the right block.
    char* p = buffer.get();
    std::int32_t result = -1;
    try {
        result = call(&p);
    } catch (...) {
        // aFuncParams is still replaced below, by whatever the buffer holds at that point.
        result = -1;
    }
    aFuncParams = platform::Utf8Cut(platform::ReadFixedText(buffer.get(), kFuncParamsBufferSize),
                                    kFuncParamsBufferSize - 1);
    return result;
}

}  // namespace

TRkAuthorize::TRkAuthorize(const std::string& programFolder)
    : FDaemonExeFile(programFolder + platform::MapFileName("RkEnvUpdate.exe")),
      FSDKDllFile(programFolder + platform::MapFileName("Rkgate.dll")) {
    LoadSdkLibrary();
}

TRkAuthorize::~TRkAuthorize() {
    if (FDLLHandle && dlclose(FDLLHandle) == 0) {
        FInitializeAuthorize = nullptr;
        FFinalizaAuthorize = nullptr;
        FRegBackgroundUpdate = nullptr;
        FUpgradeOnline = nullptr;
        FDLLHandle = nullptr;
    }
}

void TRkAuthorize::LoadSdkLibrary() {
    if (FDLLHandle || !platform::FileExists(FSDKDllFile)) return;
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a later call.
    FDLLHandle = dlopen(FSDKDllFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FDLLHandle) return;
    // A name the library lacks leaves its pointer null, which the wrappers test before calling.
    FInitializeAuthorize = BindEntry<TInitializeAuthorize>(FDLLHandle, "InitializeAuthorize");
    FFinalizaAuthorize = BindEntry<TFinalizaAuthorize>(FDLLHandle, "FinalizaAuthorize");
    FRegBackgroundUpdate = BindEntry<TRegBackgroundUpdate>(FDLLHandle, "RegBackgroundUpdate");
    FUpgradeOnline = BindEntry<TUpgradeOnline>(FDLLHandle, "UpgradeOnline");
}

// Either file is enough, so 0 does not mean that the library was loaded: with only the updater
// program present the entries stay null.
std::int32_t TRkAuthorize::CheckSdkFiles() const {
    if (platform::FileExists(FDaemonExeFile)) return 0;
    if (platform::FileExists(FSDKDllFile)) return 0;
    return 99;
}

std::int32_t TRkAuthorize::Initialize(std::string& aFuncParams) {
    std::int32_t result = CheckSdkFiles();
    if (result != 0 || !FInitializeAuthorize) return result;
    return CallThroughBuffer(aFuncParams, [this](char** p) { return FInitializeAuthorize(p); });
}

std::int32_t TRkAuthorize::RegBackgroundUpdate(const std::string& pRunningPath, const std::string& pEntryNames,
                                               const std::string& pLibPath, std::string& aFuncParams) {
    if (!FRegBackgroundUpdate) return -1;
    return CallThroughBuffer(aFuncParams, [&](char** p) {
        return FRegBackgroundUpdate(pRunningPath.c_str(), pEntryNames.c_str(), pLibPath.c_str(), p);
    });
}

std::int32_t TRkAuthorize::UpgradeOnline(const std::string& pNsrsbh, const std::string& pProductLst,
                                         const std::string& pEntryNames, std::string& aFuncParams) {
    if (!FUpgradeOnline) return -1;
    return CallThroughBuffer(aFuncParams, [&](char** p) {
        return FUpgradeOnline(pNsrsbh.c_str(), pProductLst.c_str(), pEntryNames.c_str(), p);
    });
}

TRkAuthorize& GetRkAuthorize() {
    // The lock covers creation only, not the calls made through the returned reference.
    std::lock_guard<std::mutex> guard(gLock);
    if (!gInstance) gInstance = new TRkAuthorize(ProgramFolderPath());
    return *gInstance;
}

// References handed out earlier by GetRkAuthorize dangle after this; the next call there builds a
// new adapter.
void FreeRkAuthorize() {
    std::lock_guard<std::mutex> guard(gLock);
    delete gInstance;
    gInstance = nullptr;
}
