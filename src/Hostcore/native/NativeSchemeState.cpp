/*
 * Keeps the settings and caches of the native scheme in one object for the whole process, behind
 * one mutex. Hooks are copied under the lock and called after it is released, and libraries are
 * likewise freed outside it. This matters because the mutex is not recursive: a hook or plug-in
 * that calls back into these functions would otherwise block itself.
 */
#include "Hostcore/native/NativeSchemeState.h"

#include <mutex>
#include <unordered_map>

#include "Hostcore/native/NativePluginLibrary.h"
#include "Hostcore/native/WebStringMap.h"
#include "Hostcore/portico/PorticoFolders.h"

namespace {

// "/srv/app" becomes "/srv/app/". Empty stays empty, because the callers read an empty folder as
// "not set"; a "/" here would make the whole file system the root.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

struct TState {
    // Guards the fields below except zips, which NativeZipCache hands out by reference without
    // taking this lock.
    std::mutex lock;
    std::string defaultRoot;  // "" = the module folder
    TNativeRootPathHook rootHook;
    TNativeProcessMessagesHook messagesHook;
    TNativeWindowHandleHook windowHook;
    TIntfPtr<IWebSession> commonSession;
    std::unordered_map<std::string, std::shared_ptr<TNativePlugin>> plugins;
    TNativeZipCache zips;
};

TState& State() {
    static TState* state = new TState;  // lives to the process's end: plug-ins may still call in
    return *state;
}

}  // namespace

std::string NativeModuleFolder() { return WithSlash(HostcoreFolder()); }

std::string DefaultRootPath(engine::CefRefPtr<engine::ICefBrowser>) {
    std::string root;
    {
        std::lock_guard guard(State().lock);
        root = State().defaultRoot;
    }
    // An empty root, whether never set or set to "", means the module folder.
    return root.empty() ? NativeModuleFolder() : root;
}

void SetDefaultRootPath(const std::string& folder) {
    std::lock_guard guard(State().lock);
    State().defaultRoot = WithSlash(folder);
}

std::string NativeRootPath(engine::CefRefPtr<engine::ICefBrowser> browser) {
    TNativeRootPathHook hook;
    {
        std::lock_guard guard(State().lock);
        // The copy also keeps the hook alive if another thread replaces it during the call.
        hook = State().rootHook;
    }
    if (!hook) return DefaultRootPath(browser);
    std::string root = WithSlash(hook(browser));
    // A hook can decline by answering "": the browser then gets the default root.
    return root.empty() ? DefaultRootPath(browser) : root;
}

void SetNativeRootPathHook(TNativeRootPathHook hook) {
    std::lock_guard guard(State().lock);
    State().rootHook = std::move(hook);
}

void SetNativeProcessMessagesHook(TNativeProcessMessagesHook hook) {
    std::lock_guard guard(State().lock);
    State().messagesHook = std::move(hook);
}

void RunNativeProcessMessagesHook() {
    TNativeProcessMessagesHook hook;
    {
        std::lock_guard guard(State().lock);
        hook = State().messagesHook;
    }
    if (hook) hook();
}

void SetNativeWindowHandleHook(TNativeWindowHandleHook hook) {
    std::lock_guard guard(State().lock);
    State().windowHook = std::move(hook);
}

std::uint32_t NativeWindowHandle(engine::CefRefPtr<engine::ICefBrowser> browser) {
    TNativeWindowHandleHook hook;
    {
        std::lock_guard guard(State().lock);
        hook = State().windowHook;
    }
    return hook ? hook(browser) : 0;
}

IWebSession* NativeCommonSession() {
    std::lock_guard guard(State().lock);
    // Tested and made under the lock, so two threads asking first at the same time get the same
    // store.
    if (!State().commonSession) State().commonSession = TIntfPtr<IWebSession>(new TWebSession);
    return NewWebRef<IWebSession>(State().commonSession);
}

std::shared_ptr<TNativePlugin> FindCachedPlugin(const std::string& path) {
    std::lock_guard guard(State().lock);
    auto it = State().plugins.find(path);
    return it == State().plugins.end() ? nullptr : it->second;
}

std::shared_ptr<TNativePlugin> CachePlugin(const std::string& path, std::shared_ptr<TNativePlugin> plugin) {
    std::lock_guard guard(State().lock);
    // emplace does not replace an existing entry, so the result may differ from the plug-in passed
    // in. LoadedPlugin keeps its own reference, so a library that lost the race is freed after
    // this lock is released.
    return State().plugins.emplace(path, std::move(plugin)).first->second;
}

void UncachePlugin(const std::string& path, const std::shared_ptr<TNativePlugin>& plugin) {
    std::lock_guard guard(State().lock);
    auto it = State().plugins.find(path);
    // The path may by now hold a newer plug-in, hence the comparison. The caller's reference
    // outlives the erase; without it the destructor would wait for the main thread while holding
    // this lock.
    if (it != State().plugins.end() && it->second == plugin) State().plugins.erase(it);
}

TNativeZipCache& NativeZipCache() { return State().zips; }

void DoneNativeScheme() {
    std::unordered_map<std::string, std::shared_ptr<TNativePlugin>> plugins;
    TIntfPtr<IWebSession> session;
    {
        std::lock_guard guard(State().lock);
        // Taken out under the lock and freed after it: the destructors wait for the main thread,
        // which may itself need this lock. The cache is left empty and can be used again.
        plugins.swap(State().plugins);
        session = std::move(State().commonSession);
        State().commonSession = nullptr;
        State().defaultRoot.clear();
        State().rootHook = nullptr;
        State().messagesHook = nullptr;
        State().windowHook = nullptr;
    }
    State().zips.Clear();
    plugins.clear();  // each frees its library; their destructors let no error out
}
