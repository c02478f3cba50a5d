#pragma once
// What the framework hands the engine at start-up: command-line switches, custom schemes and,
// in the render process, its render-process handler.
#include <string>
#include "engine/CefBase.h"
#include "engine/CefBrowser.h"
#include "engine/CefV8.h"

namespace engine {

class ICefCommandLine : public ICefBase {
public:
    virtual bool HasSwitch(const std::string& name) const = 0;
    virtual std::string GetSwitchValue(const std::string& name) const = 0;
    virtual void AppendSwitch(const std::string& name) = 0;
    virtual void AppendSwitchWithValue(const std::string& name, const std::string& value) = 0;
};

class ICefSchemeRegistrar : public ICefBase {
public:
    virtual bool AddCustomScheme(const std::string& schemeName, bool isStandard, bool isLocal,
                                 bool isDisplayIsolated) = 0;
};

// Runs in the render process, on its render (main) thread.
class ICefRenderProcessHandler : public ICefBase {
public:
    virtual void OnRenderThreadCreated() {}
    virtual void OnWebKitInitialized() {}
    virtual void OnBrowserCreated(CefRefPtr<ICefBrowser> browser) {}
    virtual void OnBrowserDestroyed(CefRefPtr<ICefBrowser> browser) {}
    virtual void OnContextCreated(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                  CefRefPtr<ICefv8Context> context) {}
    virtual void OnContextReleased(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                   CefRefPtr<ICefv8Context> context) {}
    virtual bool OnProcessMessageReceived(CefRefPtr<ICefBrowser> browser, TCefProcessId source,
                                          CefRefPtr<ICefProcessMessage> message) { return false; }
};

class ICefApp : public ICefBase {
public:
    // processType is "" for the browser process, "renderer" for the render process.
    virtual void OnBeforeCommandLineProcessing(const std::string& processType, CefRefPtr<ICefCommandLine> commandLine) {}
    virtual void OnRegisterCustomSchemes(CefRefPtr<ICefSchemeRegistrar> registrar) {}
    virtual CefRefPtr<ICefRenderProcessHandler> GetRenderProcessHandler() { return {}; }
};

}  // namespace engine
