#pragma once
// The module-wide state of the native scheme: its folders, its hooks, the loaded plug-ins, the
// open archives and the session shared by all plug-ins.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Hostcore/native/NativeZipCache.h"
#include "engine/CefBrowser.h"
#include "shared/native/WebNativeIntf.h"

class TNativePlugin;

using TNativeRootPathHook = std::function<std::string(engine::CefRefPtr<engine::ICefBrowser>)>;
using TNativeProcessMessagesHook = std::function<void()>;
using TNativeWindowHandleHook = std::function<std::uint32_t(engine::CefRefPtr<engine::ICefBrowser>)>;

// The folder of the framework library, with a trailing "/": the root of "native://public//...".
std::string NativeModuleFolder();
// The root of relative paths when no hook is set: the module folder until the engine start-up
// makes it the program's folder. Always with a trailing "/".
std::string DefaultRootPath(engine::CefRefPtr<engine::ICefBrowser> browser = {});
void SetDefaultRootPath(const std::string& folder);

// The root of a browser's relative paths (the hook, else DefaultRootPath), with a trailing "/".
std::string NativeRootPath(engine::CefRefPtr<engine::ICefBrowser> browser);
// Empty restores the default.
void SetNativeRootPathHook(TNativeRootPathHook hook);
// Behind IWebContext::ProcessMessage; none until the engine start-up sets one.
void SetNativeProcessMessagesHook(TNativeProcessMessagesHook hook);
void RunNativeProcessMessagesHook();
// The window handle of the view a browser belongs to (0 when none is known).
void SetNativeWindowHandleHook(TNativeWindowHandleHook hook);
std::uint32_t NativeWindowHandle(engine::CefRefPtr<engine::ICefBrowser> browser);

// The store shared by all plug-ins (a new reference); made on first use.
IWebSession* NativeCommonSession();

// Library path -> loaded plug-in (paths compared exactly: file names on Linux keep their case).
std::shared_ptr<TNativePlugin> FindCachedPlugin(const std::string& path);
// The plug-in already cached under the path wins; answers the one in the cache.
std::shared_ptr<TNativePlugin> CachePlugin(const std::string& path, std::shared_ptr<TNativePlugin> plugin);
// Removes the entry when it still holds `plugin`.
void UncachePlugin(const std::string& path, const std::shared_ptr<TNativePlugin>& plugin);

TNativeZipCache& NativeZipCache();

// Module end: archives closed, plug-ins freed (each error ignored), the common session released,
// hooks and roots back to their defaults. Tests call it between cases.
void DoneNativeScheme();
