/*
 * Opens a plug-in library, looks up its two entries and closes it again with the object. dlopen
 * and dlclose go through TMainThreadWnd::Synchronize, so LoadPlugin and the destructor may block
 * until the main thread is free. The framework library and the program itself are recognised by
 * path and are not closed.
 */
#include "Hostcore/native/NativePluginLibrary.h"

#include <dlfcn.h>

#include "Hostcore/native/MainThreadWnd.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/Error.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

namespace {

template <class F>
void OnMainThread(F&& fn) {
    // Passes a pointer to the caller's callable without copying it; it stays valid because
    // Synchronize returns after the method has run.
    TThreadMethod m{[](void* data) { (*static_cast<F*>(data))(); }, &fn};
    TMainThreadWnd::Synchronize(m);
}

// The function's own address lies in the module that contains this code, which is how the path is
// found.
std::string FrameworkLibraryPath() { return platform::ModulePathOf(reinterpret_cast<const void*>(&FrameworkLibraryPath)); }

}  // namespace

bool TNativePlugin::OwnModule() const {
    return platform::SameTextAscii(FPath, FrameworkLibraryPath()) || platform::SameTextAscii(FPath, platform::ProgramPath());
}

bool TNativePlugin::LoadPlugin(const std::string& APath) {
    FPath = APath;
    OnMainThread([this] {
        if (platform::SameTextAscii(FPath, FrameworkLibraryPath())) {
            // RTLD_NOLOAD gives a handle when the library is already in the process and null
            // otherwise; it loads nothing.
            FHandle = dlopen(FrameworkLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (!FHandle) FHandle = dlopen(nullptr, RTLD_NOW);  // linked into the program itself
        } else if (platform::SameTextAscii(FPath, platform::ProgramPath())) {
            FHandle = dlopen(nullptr, RTLD_NOW);
        } else {
            if (FHandle) dlclose(FHandle);
            FHandle = nullptr;
            // Only absolute paths that the scheme chose reach here.
            if (platform::IsAbsolutePath(FPath)) FHandle = dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!FHandle) {
                const char* why = dlerror();
                // dlerror may answer null, for instance when the path was not absolute and dlopen
                // was not tried.
                FLastError = why ? why : "the library cannot be loaded";
            }
        }
    });
    if (FHandle) {
        // A missing export leaves a null pointer and does not make the load fail; the callers
        // check for it.
        FLoadResource = reinterpret_cast<TNativeLoadResource>(dlsym(FHandle, "NativeLoadResource"));
        FResourceRequire = reinterpret_cast<TNativeResourceRequire>(dlsym(FHandle, "NativeResourceRequire"));
    }
    return FHandle != nullptr;
}

TNativePlugin::~TNativePlugin() {
    // This object's reference to the store goes before dlclose, while the library's code can still
    // run.
    FSession.reset();
    if (!FHandle || OwnModule()) return;
    void* handle = FHandle;
    try {
        OnMainThread([handle] { dlclose(handle); });
    } catch (...) {
    }
}

IWebSession* TNativePlugin::Session() {
    std::lock_guard guard(FSessionLock);
    if (!FSession) FSession = TIntfPtr<IWebSession>(new TWebSession);
    return NewWebRef<IWebSession>(FSession);
}
