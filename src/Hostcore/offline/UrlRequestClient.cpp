/*
 * Collects the body of a network request in the record shared with the cache handler and wakes the
 * page's pending request at the end. Data pieces are appended as they arrive; completion then
 * fills in name and size. Last, the owner's callback decides whether the pending request continues
 * or is cancelled.
 */
#include "Hostcore/offline/UrlRequestClient.h"

#include "platform/DebugOutput.h"

std::string UrlLastPart(const std::string& url) {
    const std::size_t at = url.find_last_of("/\\:");
    return at == std::string::npos ? url : url.substr(at + 1);
}

TCvCefUrlrequestClientOwn::TCvCefUrlrequestClientOwn(std::shared_ptr<TResSlot> resData,
                                                     engine::CefRefPtr<engine::ICefCallback> aCallback, TEnded onEnded)
    : FResData(std::move(resData)), callback(std::move(aCallback)), FOnEnded(std::move(onEnded)) {}

void TCvCefUrlrequestClientOwn::OnDownloadData(engine::CefRefPtr<engine::ICefUrlRequest>, const void* data,
                                               size_t length) {
    // Null once the record has left the slot; later pieces are then dropped.
    if (PCvResoureData r = FResData->pRes) r->mResource.append(static_cast<const char*>(data), length);
}

void TCvCefUrlrequestClientOwn::OnRequestComplete(engine::CefRefPtr<engine::ICefUrlRequest> request) {
    const std::string url = request && request->GetRequest() ? request->GetRequest()->GetUrl() : std::string();
    std::size_t size = 0;
    if (PCvResoureData r = FResData->pRes) {
        r->sFileName = UrlLastPart(url);
        r->bFinished = true;
        r->iTotal = static_cast<std::int64_t>(r->mResource.size());
        size = r->mResource.size();
    }
    platform::OutputDebugString(">>>finished " + url);
    platform::OutputDebugString(">>>finished Size = " + std::to_string(size));
    // Every completion ends the wait of the pending request, a failed or cancelled one too.
    TEnded ended = std::move(FOnEnded);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    FOnEnded = nullptr;
    const bool goOn = !ended || ended(request);
    if (auto cb = std::move(callback)) {
        if (goOn) cb->Cont();
        else cb->Cancel();
    }
}
