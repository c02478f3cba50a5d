/*
 * Keeps one process-wide icon loader behind a mutex and runs it on request.
 */
#include "platform/AppIcon.h"

#include <mutex>

namespace platform {

namespace {
std::mutex gLock;
AppIconLoader gLoader;
}  // namespace

void SetAppIconLoader(AppIconLoader loader) {
    std::lock_guard<std::mutex> g(gLock);
    gLoader = std::move(loader);
}

bool HasAppIconLoader() {
    std::lock_guard<std::mutex> g(gLock);
    return static_cast<bool>(gLoader);
}

bool LoadAppIcon(const std::string& file) {
    AppIconLoader loader;
    {
        std::lock_guard<std::mutex> g(gLock);
        // Copied so that the loader runs without the lock; one that calls SetAppIconLoader would
        // otherwise deadlock.
        loader = gLoader;
    }
    if (!loader) return false;
    try {
        return loader(file);
    } catch (...) {
        return false;
    }
}

}  // namespace platform
