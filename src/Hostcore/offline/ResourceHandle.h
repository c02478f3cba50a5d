#pragma once
// The resource handler of the offline hosts' requests and of page scripts (".pas"): it answers
// from the cache while the network is down or the view is pre-loading, and otherwise fetches the
// resource through the engine's URL request (which carries the engine's cookies), hands it to the
// page and passes it on to the cache manager. One handler per request, on the engine's IO thread.
#include <functional>
#include <memory>
#include <string>

#include "Hostcore/offline/UrlRequestClient.h"
#include "engine/CefResource.h"

class TResManage;

class TcvCefResourceHandle : public engine::CefRefCounted<engine::ICefResourceHandler> {
public:
    // Called once, when the answer of a page-script record is settled (its text is never shown
    // to the page): the view takes the text from here.
    using TScriptReady = std::function<void(const TCvResoureData&)>;

    // Takes ownership of the record. `manage` null: the process-wide manager (GetResManage).
    TcvCefResourceHandle(PCvResoureData aCvResData, engine::CefRefPtr<engine::ICefBrowser> browser,
                         engine::CefRefPtr<engine::ICefFrame> frame, const std::string& schemeName,
                         engine::CefRefPtr<engine::ICefRequest> request, bool aCanPreLoad,
                         TResManage* manage = nullptr, TScriptReady onScriptReady = {});
    ~TcvCefResourceHandle() override;

    bool ProcessRequest(engine::CefRefPtr<engine::ICefRequest> request,
                        engine::CefRefPtr<engine::ICefCallback> callback) override;
    void GetResponseHeaders(engine::CefRefPtr<engine::ICefResponse> response, int64_t& responseLength,
                            std::string& redirectUrl) override;
    bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                      engine::CefRefPtr<engine::ICefCallback> callback) override;
    bool CanGetCookie(const std::string& cookie) override;
    bool CanSetCookie(const std::string& cookie) override;
    // A running network request is left to finish: its client may still write into the record.
    void Cancel() override {}

    bool CanPreLoad() const { return FCanPreLoad; }

private:
    TResManage& Manage() const;
    // To the manager for storing (bNeedSave) or to disposal; afterwards the handler holds none.
    void GiveAway();
    // The entry's file into the record; false when the file is missing.
    static bool LoadCached(TCvResoureData& rec, const TCvResoureData& entry);
    void ScriptSettled();
    // The failure's log lines; a failure slower than the settings' time-out marks the network down.
    void NoteFailure(const TCvResoureData& rec);
    // The network request has ended: false when the resource fails (no stored copy to answer).
    bool NetworkEnded(engine::CefRefPtr<engine::ICefUrlRequest> request);

    int FOffset = 0;
    std::shared_ptr<TResSlot> FResData;
    engine::CefRefPtr<engine::ICefUrlRequest> FWebRequest;
    engine::CefRefPtr<TCvCefUrlrequestClientOwn> FWebRequestClient;
    bool FCanPreLoad;
    TResManage* FManage;
    TScriptReady FOnScriptReady;
    engine::CefRefPtr<engine::ICefBrowser> FBrowser;
    engine::CefRefPtr<engine::ICefFrame> FFrame;
};
