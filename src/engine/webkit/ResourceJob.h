#pragma once
// A request answered by a resource handler on the IO thread: the handler the client's
// GetResourceHandler gives (or the scheme's factory), asked, read piece by piece into a body
// pipe. Where the answer goes is the sink's: the engine's scheme request, or the local proxy.
#include <memory>
#include <string>
#include "engine/CefResource.h"
#include "engine/webkit/BodyStream.h"

namespace engine::wk {

class TWkBrowser;

class IResourceJobSink {
public:
    virtual ~IResourceJobSink() = default;
    // IO thread. No handler takes the request.
    virtual void NoHandler() = 0;
    // IO thread. The answer's head; its body arrives in `body` (length -1: not known).
    virtual void Answer(CefRefPtr<ICefResponse> response, long long length, std::shared_ptr<TBodyPipe> body) = 0;
    // IO thread. The handler sends the request elsewhere; true when the sink has answered it
    // itself, false to have the new address's handler answer it in its place.
    virtual bool Redirect(const std::string& url, bool mainFrame) = 0;
    virtual void Fail(int status, const std::string& why) = 0;
};

// Starts the job on the IO thread; `scheme` (lower case) picks the factory when the client
// gives no handler.
void StartResourceJob(CefRefPtr<TWkBrowser> browser, CefRefPtr<ICefRequest> request, const std::string& scheme,
                      std::shared_ptr<IResourceJobSink> sink);

}  // namespace engine::wk
