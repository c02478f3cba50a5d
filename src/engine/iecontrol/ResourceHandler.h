#pragma once
// The resource-handler shape the document engine fetches "native" and routed addresses through:
// the engine's own order (process the request, give the headers, read the body), so that one thin
// adapter joins it to the engine seam's handlers. Handlers are driven on a fetch thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace iecontrol {

struct TFetchRequest {
    std::string url;
    std::string method = "GET";
    std::string referrer;  // the page that asked (empty for a navigation)
    bool mainFrame = true;  // false for a page's script
};

struct TFetchResponse {
    int status = 0;  // 0 = not told (taken as 200)
    std::string statusText;
    std::string mimeType;
    std::string charset;  // the server's word on the body's character set, lower case; "" = none
    std::string url;   // final address, after redirects
    std::string body;
};

class IResourceCallback {
public:
    virtual ~IResourceCallback() = default;
    virtual void Cont() = 0;    // go on: the headers or more body bytes are ready
    virtual void Cancel() = 0;  // the handler gives up
};

class IResourceHandler {
public:
    virtual ~IResourceHandler() = default;
    // True when the handler takes the request; it calls callback->Cont() (at once or later, from
    // any thread) when its headers are ready.
    virtual bool ProcessRequest(const TFetchRequest& request, std::shared_ptr<IResourceCallback> callback) = 0;
    // responseLength -1 = unknown (the body ends when ReadResponse answers false). A non-empty
    // redirectUrl sends the fetch there.
    virtual void GetResponseHeaders(TFetchResponse& response, std::int64_t& responseLength, std::string& redirectUrl) = 0;
    // False = the body is complete. True with no bytes = more later, after callback->Cont().
    virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, std::shared_ptr<IResourceCallback> callback) = 0;
    virtual void Cancel() = 0;
};

// Answers the handler for a request, or null to leave the request to the next road.
using TResourceRoute = std::function<std::shared_ptr<IResourceHandler>(const TFetchRequest& request)>;

}  // namespace iecontrol
