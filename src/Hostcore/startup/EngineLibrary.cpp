#include "Hostcore/startup/EngineLibrary.h"

#include <dlfcn.h>

#include <cerrno>
#include <cfenv>
#include <cstring>
#include <mutex>

#include "platform/DebugOutput.h"
#include "platform/Drives.h"
#include "platform/Error.h"
#include "platform/FileNames.h"

namespace {

std::recursive_mutex gLock;
TCefLibraryState gState;

std::string EngineFileName() { return platform::MapFileName("libcef.dll"); }

// The web-process extension loads the engine module globally before it starts the framework;
// its path is the one the browser process chose.
std::string ExtensionLoadedEngine() {
    void* entry = dlsym(RTLD_DEFAULT, "cv_render_attach");
    Dl_info info{};
    if (!entry || !dladdr(entry, &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    return platform::IsAbsolutePath(path) ? path : std::string();
}

}  // namespace

std::vector<std::string> CefLibCandidatesOnDrive(char driveLetter) {
    for (const platform::Drive& drive : platform::ListDrives()) {
        if ((drive.letter | 0x20) != (driveLetter | 0x20)) continue;
        const std::string base = drive.root + "Corvane/";
        return {base + "CommonFiles/CefLib/3.1650/" + EngineFileName(), base + "CommonFiles/CefLib/" + EngineFileName(),
                base + "CefLib/" + EngineFileName()};
    }
    return {};
}

std::string CefLibPathOnDrive(char driveLetter) {
    std::vector<std::string> candidates = CefLibCandidatesOnDrive(driveLetter);
    for (const std::string& c : candidates)
        if (platform::FileExists(c)) return c;
    return candidates.empty() ? std::string() : candidates.back();
}

std::vector<std::string> CefLibCandidates(const std::string& programFolder) {
    std::vector<std::string> all = {programFolder + "CefLib/" + EngineFileName(), programFolder + EngineFileName()};
    // The Windows system folder's drive is the system drive, C: as well.
    for (char drive : {'C', 'C'})
        for (const std::string& c : CefLibCandidatesOnDrive(drive)) all.push_back(c);
    return all;
}

std::string FindCefLibrary(const std::string& programFolder) {
    if (std::string loaded = ExtensionLoadedEngine(); !loaded.empty()) return loaded;
    // Only existence is tested: no load is tried from a folder that lacks the file.
    for (const std::string& candidate : CefLibCandidates(programFolder))
        if (platform::FileExists(candidate)) return candidate;
    return {};
}

bool LoadCefLibraryDefault(const std::string& programFolder, engine::ICefApp* app,
                           const engine::TCefSettings& settings) {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    // A loaded engine answers before any search: its file may be gone by now.
    if (gState.handle) return gState.initialized;
    const std::string path = FindCefLibrary(programFolder);
    if (path.empty()) return false;
    return LoadCefLibrary(path, app, settings);
}

bool LoadCefLibrary(const std::string& path, engine::ICefApp* app, const engine::TCefSettings& settings) {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (gState.handle) return gState.initialized;
    // The engine requires every floating-point exception masked.
    fedisableexcept(FE_ALL_EXCEPT);
    // Only the file the search chose is loaded, never a bare name through the system's search.
    if (!platform::IsAbsolutePath(path) || !platform::FileExists(path))
        throw ECorvane(path + ": " + std::strerror(ENOENT));
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        throw ECorvane(error ? error : path);
    }
    engine::TCefEngineApi api{};
    std::string missing;
    if (!engine::BindEngineApi(handle, api, missing)) {
        // A module of another version is not kept: a later call must not take it for usable.
        dlclose(handle);
        throw ECorvane("Invalid CEF Library version");
    }
    gState.handle = handle;
    gState.path = path;
    gState.api = api;
    engine::SetCurrentEngineApi(&gState.api);

    if (gState.api.execute_process(app) >= 0) {
        // This process was an engine sub-process; its work is done.
        gState.subProcess = true;
        return false;
    }
    platform::OutputDebugString("    cef_initialize begin");
    gState.initialized = gState.api.initialize(&settings, app);
    platform::OutputDebugString("    cef_initialize end");
    return gState.initialized;
}

const TCefLibraryState& CefLibraryState() { return gState; }

void ResetCefLibraryForTests() {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (gState.handle && !gState.initialized && !gState.subProcess) dlclose(gState.handle);
    engine::SetCurrentEngineApi(nullptr);
    gState = TCefLibraryState{};
}
