/*
 * Gives the engine a stateless factory that builds a new TWebNativeScheme for each request, from
 * the browser, frame, scheme name and request it is called with.
 */
#include "Hostcore/native/NativeSchemeFactory.h"

#include "Hostcore/native/WebNativeScheme.h"

namespace {

class TNativeSchemeFactory : public engine::CefRefCounted<engine::ICefSchemeHandlerFactory> {
public:
    engine::CefRefPtr<engine::ICefResourceHandler> Create(engine::CefRefPtr<engine::ICefBrowser> browser,
                                                          engine::CefRefPtr<engine::ICefFrame> frame,
                                                          const std::string& schemeName,
                                                          engine::CefRefPtr<engine::ICefRequest> request) override {
        // Exceptions must not travel into the engine that calls Create, so a handler that cannot
        // be built is reported as null.
        try {
            return engine::CefRefPtr<engine::ICefResourceHandler>(new TWebNativeScheme(browser, frame, schemeName, request));
        } catch (...) {
            return nullptr;
        }
    }
};

}  // namespace

engine::CefRefPtr<engine::ICefSchemeHandlerFactory> NewNativeSchemeFactory() {
    return engine::CefRefPtr<engine::ICefSchemeHandlerFactory>(new TNativeSchemeFactory);
}
