#pragma once
// A view's requests on the document engine through the view's own resource routing (the hook the
// browser engine asks per request): native prefixes, offline hosts, page scripts. The control's
// fetches run on threads of their own and may outlast the view; a forgotten route answers nothing.
#include <memory>
#include <mutex>

#include "engine/CefResource.h"
#include "engine/iecontrol/ResourceHandler.h"

class TMyBrowser;

class TDocumentRoute {
public:
    explicit TDocumentRoute(TMyBrowser& view) : view_(&view) {}

    // Any thread; null leaves the request to the document engine's own roads.
    engine::CefRefPtr<engine::ICefResourceHandler> Answer(engine::CefRefPtr<engine::ICefRequest> request);
    // The view is going; waits for an answer being made.
    void Forget();

private:
    std::mutex lock_;
    TMyBrowser* view_;
};

// The control route over `route`.
iecontrol::TResourceRoute MakeDocumentRoute(std::shared_ptr<TDocumentRoute> route);
