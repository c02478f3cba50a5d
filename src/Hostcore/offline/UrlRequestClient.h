#pragma once
// The client of a cache handler's network request: the body goes into the handler's record, and
// the pending request continues when the network request ends, however it ended.
#include <functional>
#include <memory>

#include "Hostcore/offline/ResourceData.h"
#include "engine/CefResource.h"

// The record a handler still holds, shared with the client of its network request, which may
// write into it until the request completes. A record that nobody handed over (the page stopped
// reading before the end) is freed with the last of the two.
struct TResSlot {
    PCvResoureData pRes = nullptr;
    TResSlot() = default;
    explicit TResSlot(PCvResoureData p) : pRes(p) {}
    TResSlot(const TResSlot&) = delete;
    TResSlot& operator=(const TResSlot&) = delete;
    ~TResSlot() {
        if (pRes) DisposeRes(pRes);
    }
};

class TCvCefUrlrequestClientOwn : public engine::CefRefCounted<engine::ICefUrlRequestClient> {
public:
    // Asked once the request has ended: true continues the pending request, false cancels it
    // (the resource fails). None: always continue.
    using TEnded = std::function<bool(engine::CefRefPtr<engine::ICefUrlRequest>)>;

    TCvCefUrlrequestClientOwn(std::shared_ptr<TResSlot> resData, engine::CefRefPtr<engine::ICefCallback> aCallback,
                              TEnded onEnded = {});

    void OnRequestComplete(engine::CefRefPtr<engine::ICefUrlRequest> request) override;
    void OnDownloadData(engine::CefRefPtr<engine::ICefUrlRequest> request, const void* data, size_t length) override;

private:
    std::shared_ptr<TResSlot> FResData;
    engine::CefRefPtr<engine::ICefCallback> callback;
    TEnded FOnEnded;
};

// The last part of a URL once every "/" is a "\": the text after the last "\" or ":".
std::string UrlLastPart(const std::string& url);
