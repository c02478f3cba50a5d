/*
 * Carries document-engine fetches to the engine seam's resource handlers and their answers back. A
 * fetch is first turned into a seam request; the scheme factory or route function is asked for a
 * handler with it, and the answer is wrapped so that the fetch thread can drive it. The callbacks
 * travel the other way, through a bridge that forwards to the fetch's own callback.
 */
#include "engine/iecontrol/SeamRoutes.h"

#include "platform/Error.h"

namespace iecontrol {
namespace {

using engine::CefRefPtr;

class TCallbackBridge : public engine::CefRefCounted<engine::ICefCallback> {
public:
    explicit TCallbackBridge(std::shared_ptr<IResourceCallback> target) : target_(std::move(target)) {}
    void Cont() override { target_->Cont(); }
    void Cancel() override { target_->Cancel(); }

private:
    std::shared_ptr<IResourceCallback> target_;
};

class TSeamHandler : public IResourceHandler {
public:
    TSeamHandler(CefRefPtr<engine::ICefResourceHandler> handler, CefRefPtr<engine::ICefRequest> request)
        : handler_(std::move(handler)), request_(std::move(request)) {}

    // The fetch argument goes unused: the handler gets request_, the same object its factory or
    // route function was given.
    bool ProcessRequest(const TFetchRequest&, std::shared_ptr<IResourceCallback> callback) override {
        return handler_->ProcessRequest(request_, Bridge(callback));
    }
    void GetResponseHeaders(TFetchResponse& response, std::int64_t& length, std::string& redirect) override {
        CefRefPtr<engine::ICefResponse> r = engine::CefResponseCreate();
        // Length and redirect are written straight into the caller's variables; only the status,
        // its text and the MIME type need copying.
        handler_->GetResponseHeaders(r, length, redirect);
        response.status = r->GetStatus();
        response.statusText = r->GetStatusText();
        response.mimeType = r->GetMimeType();
    }
    bool ReadResponse(void* out, int want, int& got, std::shared_ptr<IResourceCallback> callback) override {
        return handler_->ReadResponse(out, want, got, Bridge(callback));
    }
    void Cancel() override { handler_->Cancel(); }

private:
    // One bridge per callback target, so that a handler keeping its callback sees the same one.
    CefRefPtr<engine::ICefCallback> Bridge(const std::shared_ptr<IResourceCallback>& target) {
        // Holding the target in bridged_ keeps its address from being reused, so equal pointers do
        // mean the same callback.
        if (target != bridged_) {
            bridged_ = target;
            bridge_ = new TCallbackBridge(target);
        }
        return bridge_;
    }
    CefRefPtr<engine::ICefResourceHandler> handler_;
    CefRefPtr<engine::ICefRequest> request_;
    std::shared_ptr<IResourceCallback> bridged_;
    CefRefPtr<engine::ICefCallback> bridge_;
};

}  // namespace

engine::CefRefPtr<engine::ICefRequest> MakeSeamRequest(const TFetchRequest& request) {
    CefRefPtr<engine::ICefRequest> r = engine::CefRequestCreate();
    r->SetUrl(request.url);
    r->SetMethod(request.method.empty() ? "GET" : request.method);
    if (!request.referrer.empty()) r->SetHeaderMap({{"Referer", request.referrer}});
    r->SetResourceType(request.mainFrame ? engine::RT_MAIN_FRAME : engine::RT_SCRIPT);
    return r;
}

std::shared_ptr<IResourceHandler> WrapSeamHandler(engine::CefRefPtr<engine::ICefResourceHandler> handler,
                                                  engine::CefRefPtr<engine::ICefRequest> request) {
    // Null has to stay null: a wrapper around nothing would count as an answer and keep the
    // request from the next road.
    if (!handler) return nullptr;
    return std::make_shared<TSeamHandler>(std::move(handler), std::move(request));
}

void RegisterSeamSchemeFactory(TDocumentRouter& router, const std::string& scheme,
                               engine::CefRefPtr<engine::ICefSchemeHandlerFactory> factory) {
    if (!factory) {
        router.RegisterSchemeHandler(scheme, {});
        return;
    }
    router.RegisterSchemeHandler(scheme, [factory, scheme](const TFetchRequest& request) {
        CefRefPtr<engine::ICefRequest> r = MakeSeamRequest(request);
        return WrapSeamHandler(factory->Create(nullptr, nullptr, scheme, r), r);
    });
}

TResourceRoute MakeSeamRoute(TSeamRoute route) {
    // An empty function must give an empty route. Captured in the lambda it would look like a
    // usable route and throw std::bad_function_call at the first request.
    if (!route) return {};
    return [route](const TFetchRequest& request) {
        CefRefPtr<engine::ICefRequest> r = MakeSeamRequest(request);
        return WrapSeamHandler(route(r), r);
    };
}

}  // namespace iecontrol
