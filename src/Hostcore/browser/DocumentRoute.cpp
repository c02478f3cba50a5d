#include "Hostcore/browser/DocumentRoute.h"

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/BrowserResourceRouting.h"
#include "engine/EngineApi.h"
#include "engine/iecontrol/SeamRoutes.h"

engine::CefRefPtr<engine::ICefResourceHandler> TDocumentRoute::Answer(engine::CefRefPtr<engine::ICefRequest> request) {
    // Held while the handler is made: the routing reads the view.
    std::lock_guard<std::mutex> guard(lock_);
    if (!view_ || !BrowserHooks().ResourceHandler) return {};
    // Without the engine module the offline cache has no network leg: only the native host is
    // routed then, and the document engine fetches the rest itself, uncached.
    if (!engine::CurrentEngineApi() && !IsNativeHostUrl(request->GetUrl())) return {};
    // No engine browser or frame here: the native scheme takes the page from the request's "Referer".
    return BrowserHooks().ResourceHandler(*view_, nullptr, nullptr, request);
}

void TDocumentRoute::Forget() {
    std::lock_guard<std::mutex> guard(lock_);
    view_ = nullptr;
}

iecontrol::TResourceRoute MakeDocumentRoute(std::shared_ptr<TDocumentRoute> route) {
    return iecontrol::MakeSeamRoute([route](engine::CefRefPtr<engine::ICefRequest> request) { return route->Answer(request); });
}
