#pragma once
// The framework's handler in the engine's render process: the page objects of every trusted
// frame, the lazy getters, and page callbacks called back from the browser process.
#include "Hostcore/render/ViewTaint.h"
#include "engine/CefApp.h"

// Sent to the browser process when a view has loaded a frame of a foreign origin: (0) the
// frame's address. From then until its main frame navigates the view answers no native power.
inline constexpr const char* kUntrustedFrameMessage = "UntrustedFrame";

class TCustomRenderProcessHandler : public engine::CefRefCounted<engine::ICefRenderProcessHandler> {
public:
    void OnWebKitInitialized() override;
    void OnBrowserDestroyed(engine::CefRefPtr<engine::ICefBrowser> browser) override;
    void OnContextCreated(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                          engine::CefRefPtr<engine::ICefv8Context> context) override;
    void OnContextReleased(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                           engine::CefRefPtr<engine::ICefv8Context> context) override;
    bool OnProcessMessageReceived(engine::CefRefPtr<engine::ICefBrowser> browser, engine::TCefProcessId source,
                                  engine::CefRefPtr<engine::ICefProcessMessage> message) override;

private:
    bool Allowed(std::int32_t browserId, const std::string& name);

    engine::CefRefPtr<engine::ICefv8Context> FContext;
    TViewTaint FTaint;
};
