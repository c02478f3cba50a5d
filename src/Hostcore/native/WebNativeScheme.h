#pragma once
// The resource handler of the scheme "native": the whole answer (a plain file, a zip entry or a
// plug-in's answer) is made in ProcessRequest; the other calls hand it over in the engine's
// chunks. No exception ever leaves it: every failure is an HTTP status.
#include <string>

#include "Hostcore/native/WebResponse.h"
#include "engine/CefResource.h"

class TWebNativeScheme : public engine::CefRefCounted<engine::ICefResourceHandler> {
public:
    // The scheme name must be "native" (ECorvane otherwise). A sub-request of a plug-in passes
    // subRequest: it is as trusted as the call it comes from.
    TWebNativeScheme(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                     const std::string& schemeName, engine::CefRefPtr<engine::ICefRequest> request,
                     bool subRequest = false);

    // Always true. With a callback, a plug-in call runs on the scheme's plug-in thread and the
    // callback continues when it is answered; without one (a sub-request) everything runs here.
    bool ProcessRequest(engine::CefRefPtr<engine::ICefRequest> request,
                        engine::CefRefPtr<engine::ICefCallback> callback) override;
    void GetResponseHeaders(engine::CefRefPtr<engine::ICefResponse> response, int64_t& responseLength,
                            std::string& redirectUrl) override;
    bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                      engine::CefRefPtr<engine::ICefCallback> callback) override;
    void Cancel() override {}

    // The answer (a new reference held by the pointer).
    TIntfPtr<IWebResponse> Response() const { return TIntfPtr<IWebResponse>(FResponse.get()); }

private:
    // Runs fn; any exception becomes a 500 answer.
    template <class F>
    void Guarded(F&& fn) noexcept;

    engine::CefRefPtr<engine::ICefFrame> FFrame;
    engine::CefRefPtr<engine::ICefBrowser> FBrowser;
    TIntfPtr<TWebResponse> FResponse;
    bool FSubRequest;
    bool FStreamMade = false;
    std::string FResponseStream;
    std::size_t FStreamPos = 0;
};
