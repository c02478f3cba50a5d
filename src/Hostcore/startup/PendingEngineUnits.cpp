/*
 * Connects the "native" scheme and the render-process handler to the engine start-up. The scheme's
 * factory can be registered with the engine, with the document engine's router, or with both, and
 * each registration sets the shared default root first. The hooks give the scheme the browser's
 * folder and window and a way to serve messages.
 */
#include "Hostcore/startup/PendingEngineUnits.h"

#include <mutex>

#include "Hostcore/forms/HubRegistry.h"
#include "Hostcore/native/NativeSchemeFactory.h"
#include "Hostcore/native/NativeSchemeState.h"
#include "Hostcore/render/RenderProcessHandler.h"
#include "engine/EngineApi.h"
#include "engine/iecontrol/SeamRoutes.h"
#include "platform/MessageLoop.h"

namespace {

std::mutex gLock;
std::string gNativeRoot;

}  // namespace

engine::CefRefPtr<engine::ICefRenderProcessHandler> NewRenderProcessHandler() {
    return engine::CefRefPtr<engine::ICefRenderProcessHandler>(new TCustomRenderProcessHandler);
}

void RegisterNativeScheme(const std::string& rootFolder) {
    SetDefaultRootPath(rootFolder);
    engine::CefRegisterSchemeHandlerFactory("native", "", NewNativeSchemeFactory());
    // The root is recorded last, so an exception in the steps above leaves the former value. The
    // lock covers just this string.
    std::lock_guard<std::mutex> guard(gLock);
    gNativeRoot = rootFolder;
}

void RegisterDocumentNativeScheme(const std::string& rootFolder) {
    SetDefaultRootPath(rootFolder);
    // gNativeRoot stays untouched here, so NativeSchemeRootFolder reports the engine's
    // registration alone.
    iecontrol::RegisterSeamSchemeFactory(*iecontrol::GetDocumentRouter(), "native", NewNativeSchemeFactory());
}

void InstallNativeSchemeHooks() {
    SetNativeRootPathHook([](engine::CefRefPtr<engine::ICefBrowser> browser) {
        std::string folder;
        // Without a browser the folder stays "".
        if (browser) GetBrowserCallerPath(browser->GetIdentifier(), folder);
        return folder;
    });
    SetNativeWindowHandleHook([](engine::CefRefPtr<engine::ICefBrowser> browser) {
        return browser ? BrowserWindowHandle(browser->GetIdentifier()) : 0u;
    });
    // Pending messages belong to the main thread's loop; elsewhere there is nothing to serve.
    SetNativeProcessMessagesHook([] {
        if (platform::IsMainThread()) platform::ProcessPendingMessages();
    });
}

std::string NativeSchemeRootFolder() {
    std::lock_guard<std::mutex> guard(gLock);
    return gNativeRoot;
}
