#include "Hostcore/startup/PendingEngineUnits.h"

#include <mutex>

namespace {

std::mutex gLock;
std::string gNativeRoot;

}  // namespace

engine::CefRefPtr<engine::ICefRenderProcessHandler> NewRenderProcessHandler() { return {}; }

void RegisterNativeScheme(const std::string& rootFolder) {
    std::lock_guard<std::mutex> guard(gLock);
    gNativeRoot = rootFolder;
}

void InstallNativeSchemeHooks() {}

std::string NativeSchemeRootFolder() {
    std::lock_guard<std::mutex> guard(gLock);
    return gNativeRoot;
}
