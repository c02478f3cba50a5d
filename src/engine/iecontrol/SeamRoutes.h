#pragma once
// The engine seam's resource handlers on the document engine's roads: a scheme handler factory
// registered for a scheme ("native"), and a route that answers seam handlers (the view's request
// routing). Requests made here carry no browser and no frame.
#include <functional>
#include <memory>
#include <string>

#include "engine/CefResource.h"
#include "engine/iecontrol/DocumentRouter.h"

namespace iecontrol {

// The engine-side request for a fetch (URL, method, "Referer" for a script, resource type).
engine::CefRefPtr<engine::ICefRequest> MakeSeamRequest(const TFetchRequest& request);

// A seam handler driven as a document-engine handler.
std::shared_ptr<IResourceHandler> WrapSeamHandler(engine::CefRefPtr<engine::ICefResourceHandler> handler,
                                                  engine::CefRefPtr<engine::ICefRequest> request);

// Registers `factory` for `scheme` on the router; a null factory removes the scheme.
void RegisterSeamSchemeFactory(TDocumentRouter& router, const std::string& scheme,
                               engine::CefRefPtr<engine::ICefSchemeHandlerFactory> factory);

// A control route over a function that answers a seam handler for a request, or null.
using TSeamRoute = std::function<engine::CefRefPtr<engine::ICefResourceHandler>(engine::CefRefPtr<engine::ICefRequest>)>;
TResourceRoute MakeSeamRoute(TSeamRoute route);

}  // namespace iecontrol
