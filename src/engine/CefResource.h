#pragma once
// Resource handlers (answers of registered schemes and routed addresses) and URL requests.
// Their callbacks run on the engine's IO thread.
#include <cstdint>
#include <string>
#include "engine/CefBase.h"
#include "engine/CefBrowser.h"
#include "engine/CefRequest.h"

namespace engine {

class ICefCallback : public ICefBase {
public:
    virtual void Cont() = 0;
    virtual void Cancel() = 0;
};

// Called in this order on the IO thread: ProcessRequest; after its callback continues,
// GetResponseHeaders; then ReadResponse until it answers false or the body length is reached.
// A ReadResponse that answers true with no bytes is asked again once its callback continues.
class ICefResourceHandler : public ICefBase {
public:
    virtual bool ProcessRequest(CefRefPtr<ICefRequest> request, CefRefPtr<ICefCallback> callback) = 0;
    // responseLength -1 = unknown (the body ends when ReadResponse answers false).
    virtual void GetResponseHeaders(CefRefPtr<ICefResponse> response, int64_t& responseLength,
                                    std::string& redirectUrl) = 0;
    virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CefRefPtr<ICefCallback> callback) = 0;
    virtual bool CanGetCookie(const std::string& cookie) { return true; }
    virtual bool CanSetCookie(const std::string& cookie) { return true; }
    virtual void Cancel() = 0;
};

class ICefSchemeHandlerFactory : public ICefBase {
public:
    // IO thread; null leaves the request unanswered (404).
    virtual CefRefPtr<ICefResourceHandler> Create(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                                  const std::string& schemeName, CefRefPtr<ICefRequest> request) = 0;
};

enum TCefUrlRequestStatus { UR_UNKNOWN = 0, UR_SUCCESS = 1, UR_IO_PENDING = 2, UR_CANCELED = 3, UR_FAILED = 4 };

class ICefUrlRequest;

class ICefUrlRequestClient : public ICefBase {
public:
    virtual void OnRequestComplete(CefRefPtr<ICefUrlRequest> request) = 0;
    virtual void OnUploadProgress(CefRefPtr<ICefUrlRequest> request, int64_t current, int64_t total) {}
    virtual void OnDownloadProgress(CefRefPtr<ICefUrlRequest> request, int64_t current, int64_t total) {}
    virtual void OnDownloadData(CefRefPtr<ICefUrlRequest> request, const void* data, size_t length) = 0;
};

// A network request made by the engine for the caller; its client is called on the IO thread.
class ICefUrlRequest : public ICefBase {
public:
    virtual CefRefPtr<ICefRequest> GetRequest() const = 0;
    virtual CefRefPtr<ICefUrlRequestClient> GetClient() const = 0;
    virtual TCefUrlRequestStatus GetRequestStatus() const = 0;
    // Engine error code (0 = none) when the request failed.
    virtual int GetRequestError() const = 0;
    // Null until the response headers have arrived.
    virtual CefRefPtr<ICefResponse> GetResponse() const = 0;
    virtual void Cancel() = 0;
};

}  // namespace engine
