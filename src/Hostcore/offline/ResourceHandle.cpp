/*
 * Answers one browser request from the disk cache or from the network. ProcessRequest picks the
 * source, GetResponseHeaders reports status and length, and ReadResponse copies the body out piece
 * by piece. The record lives in a slot shared with the network client until GiveAway empties the
 * slot, queueing the record for storing or freeing it; each step therefore checks the slot for
 * null first. A missing FWebRequestClient marks a request that was settled without the network.
 */
#include "Hostcore/offline/ResourceHandle.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "Hostcore/offline/ResManage.h"
#include "Hostcore/portico/Portico.h"
#include "engine/EngineApi.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/CodePage.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace {

constexpr const char* kServerErrorText = "内部服务器错误。";

std::uint32_t Tick32() { return static_cast<std::uint32_t>(platform::GetClock().TickMs()); }

bool IsRangeRequest(engine::CefRefPtr<engine::ICefRequest> request) {
    for (const auto& [name, value] : request->GetHeaderMap())
        if (platform::SameTextAscii(name, "Range")) return true;
    return false;
}

std::string FirstHeader(const engine::TCefStringMultimap& headers, const std::string& name) {
    for (const auto& [k, v] : headers)
        if (platform::SameTextAscii(k, name)) return v;
    return {};
}

}  // namespace

TcvCefResourceHandle::TcvCefResourceHandle(PCvResoureData aCvResData, engine::CefRefPtr<engine::ICefBrowser> browser,
                                           engine::CefRefPtr<engine::ICefFrame> frame, const std::string&,
                                           engine::CefRefPtr<engine::ICefRequest>, bool aCanPreLoad,
                                           TResManage* manage, TScriptReady onScriptReady)
    : FResData(std::make_shared<TResSlot>(aCvResData)),
      FCanPreLoad(aCanPreLoad),
      FManage(manage),
      FOnScriptReady(std::move(onScriptReady)),
      FBrowser(std::move(browser)),
      FFrame(std::move(frame)) {}

TcvCefResourceHandle::~TcvCefResourceHandle() = default;

// Asked for anew at each call, so that without a given manager a replaced process-wide one is
// picked up.
TResManage& TcvCefResourceHandle::Manage() const { return FManage ? *FManage : *GetResManage(); }

bool TcvCefResourceHandle::CanGetCookie(const std::string&) { return true; }
bool TcvCefResourceHandle::CanSetCookie(const std::string&) { return true; }

// Fills `rec` from the stored file; on false `rec` is unchanged and the caller can go on to
// another source. bFinished lets ReadResponse end an empty body instead of waiting for more, and
// clearing bNeedSave keeps a copy that came from the cache from being stored again.
bool TcvCefResourceHandle::LoadCached(TCvResoureData& rec, const TCvResoureData& entry) {
    std::optional<std::string> bytes = platform::ReadWholeFile(rec.sStoreRoot + entry.sStoreFileName);
    if (!bytes) return false;
    rec.mResource = std::move(*bytes);
    rec.MimeType = entry.MimeType;
    rec.bFinished = true;
    rec.bNeedSave = false;
    return true;
}

bool TcvCefResourceHandle::ProcessRequest(engine::CefRefPtr<engine::ICefRequest> request,
                                          engine::CefRefPtr<engine::ICefCallback> callback) {
    PCvResoureData rec = FResData->pRes;
    // With nothing to load the engine is still told to go on; it then gets no bytes from
    // ReadResponse if the record is missing.
    if (!rec || !request) {
        if (callback) callback->Cont();
        return true;
    }
    rec->iBeginLoad = Tick32();
    rec->bRangeRequest = IsRangeRequest(request);
    TResManage& manage = Manage();
    const bool online = manage.bCanConect.load();
    // The cache comes first when preloading is allowed or the network is down. A usable copy ends
    // the request here, an unknown resource while offline becomes a 500, and everything else falls
    // through to the network.
    if (FCanPreLoad || !online) {
        rec->sUrl = request->GetUrl();
        const std::string url = UrlForLog(rec->sUrl);
        WriteLogLine("缓存中加载Begin：" + url);
        // No answer headers exist yet, so the key comes from the URL.
        rec->sIndexKey = manage.MakeIndexKey(*rec, nullptr);
        TCvResoureData entry;
        const bool known = manage.FindRes(*rec, entry);
        if (known && LoadCached(*rec, entry)) {
            WriteLogLine("缓存中加载End：" + url + " [" + entry.sStoreFileName + ": " + rec->MimeType + "]");
            if (callback) callback->Cont();
            return true;
        }
        if (!known && !online) {
            rec->mResource.clear();
            rec->bFinished = true;
            rec->bNeedSave = false;
            // The marker that GetResponseHeaders turns into a status 500 with length 0.
            rec->MimeType = "500";
            WriteLogLine("缓存中加载End：" + url + " [未被缓存，但网无法连接]");
            if (callback) callback->Cont();
            return true;
        }
        if (!known) WriteLogLine("缓存中加载End：" + url + " [未被缓存，向服务器请求]");
        // An entry whose file is gone: the network, without a line.
    }
    rec->mResource.clear();
    FOffset = 0;
    // The client keeps this handler until the request has ended, however long the engine keeps it.
    engine::CefRefPtr<TcvCefResourceHandle> self(this);
    FWebRequestClient = engine::CefRefPtr<TCvCefUrlrequestClientOwn>(new TCvCefUrlrequestClientOwn(
        FResData, callback, [self](engine::CefRefPtr<engine::ICefUrlRequest> r) { return self->NetworkEnded(r); }));
    // Cached credentials only: the engine's own HTTP cache is not skipped.
    request->SetFlags(engine::UR_FLAG_ALLOW_CACHED_CREDENTIALS);
    FWebRequest = engine::CefUrlRequestCreate(request, FWebRequestClient);
    rec->sUrl = FWebRequest && FWebRequest->GetRequest() ? FWebRequest->GetRequest()->GetUrl() : request->GetUrl();
    // No engine to ask: the attempt ends at once, as a failed one, rather than leave the page waiting.
    if (!FWebRequest) FWebRequestClient->OnRequestComplete(nullptr);
    return true;
}

void TcvCefResourceHandle::NoteFailure(const TCvResoureData& rec) {
    // Unsigned subtraction stays right when the 32-bit tick wraps: a start at 4294967290 and an
    // end at 4 give 10. A start of 0 means that no load was timed.
    const std::uint32_t elapsed = rec.iBeginLoad == 0 ? 0 : Tick32() - rec.iBeginLoad;
    const std::string url = UrlForLog(rec.sUrl);
    WriteLogLine("加载失败：" + url + " iTimeOut = " + std::to_string(elapsed));
    // A quick failure says little about the network, so only one slower than the limit switches to
    // offline: with a limit of 3000, 3000 ms does not and 3001 ms does. From then on
    // ProcessRequest tries the cache first, and the cache thread probes until the network answers.
    if (elapsed > GetPortico().ControlParams.iRequestTimeOut) {
        WriteLogLine("检测到网络异常：" + url);
        Manage().bCanConect = false;
    }
}

// Returns true when GetResponseHeaders can still settle the request: the record is gone, the
// request did not fail, or a stored copy exists. Returns false after the failure has been dealt
// with here. A null request counts as failed; ProcessRequest passes on that case when no request
// could be created.
bool TcvCefResourceHandle::NetworkEnded(engine::CefRefPtr<engine::ICefUrlRequest> request) {
    PCvResoureData rec = FResData->pRes;
    if (!rec || (request && request->GetRequestStatus() != engine::UR_FAILED)) return true;
    // A stored copy answers in GetResponseHeaders; without one the resource fails here, since an
    // answer without status would reach the page as an empty success.
    engine::CefRefPtr<engine::ICefResponse> answer = request ? request->GetResponse() : nullptr;
    const engine::TCefStringMultimap headers = answer ? answer->GetHeaderMap() : engine::TCefStringMultimap{};
    // A separate key record leaves the index key in `rec` untouched.
    TCvResoureData key;
    key.sBufferDir = rec->sBufferDir;
    key.sIndexKey = Manage().MakeIndexKey(*rec, &headers);
    TCvResoureData entry;
    // The index alone isn't enough, since an entry can outlive its content file.
    if (Manage().FindRes(key, entry) && platform::FileExists(rec->sStoreRoot + entry.sStoreFileName)) return true;
    NoteFailure(*rec);
    // A script's record has to stay in the slot, because ScriptSettled hands it to the callback
    // next.
    if (!rec->bIsPsScript) GiveAway();
    ScriptSettled();
    return false;
}

// Reports a page script as settled, with or without content. Several paths lead here, so the
// callback is moved out and cleared before it is called: it runs at most once, even if it leads
// back into this handler.
void TcvCefResourceHandle::ScriptSettled() {
    PCvResoureData rec = FResData->pRes;
    if (!rec || !rec->bIsPsScript || !FOnScriptReady) return;
    auto ready = std::move(FOnScriptReady);
    FOnScriptReady = nullptr;
    ready(*rec);
}

void TcvCefResourceHandle::GetResponseHeaders(engine::CefRefPtr<engine::ICefResponse> response, int64_t& responseLength,
                                              std::string& redirectUrl) {
    redirectUrl.clear();
    // -1 tells the engine that the length is unknown; it stays so on the paths that set nothing
    // else.
    responseLength = -1;
    PCvResoureData rec = FResData->pRes;
    WriteLogLine("请求头：" + UrlForLog(rec ? rec->sUrl : std::string()));
    if (!rec || !response) return;
    if (!FWebRequestClient) {
        // Answered in ProcessRequest, from the cache or as not reachable.
        if (rec->MimeType == "500") {
            response->SetMimeType("");
            response->SetStatus(500);
            response->SetStatusText(kServerErrorText);
            responseLength = 0;
        } else {
            response->SetMimeType(rec->MimeType);
            response->SetStatus(200);
            response->SetStatusText("OK");
            responseLength = static_cast<int64_t>(rec->mResource.size());
        }
        ScriptSettled();
        // A script's content goes to the callback and ReadResponse delivers none of it, so the
        // page is told to expect nothing.
        if (rec->bIsPsScript) responseLength = 0;
        return;
    }
    const engine::TCefUrlRequestStatus status = FWebRequest ? FWebRequest->GetRequestStatus() : engine::UR_FAILED;
    engine::CefRefPtr<engine::ICefResponse> answer = FWebRequest ? FWebRequest->GetResponse() : nullptr;
    // A request that failed before any answer arrived still counts as failed (time-out, cache).
    if (!answer && status != engine::UR_FAILED) {
        ScriptSettled();
        return;
    }
    const engine::TCefStringMultimap headers = answer ? answer->GetHeaderMap() : engine::TCefStringMultimap{};
    // Built again now that the headers are here, as the server may name its own key. StoreRes
    // files the record under this key, and the look-up after a failure uses it too.
    rec->sIndexKey = Manage().MakeIndexKey(*rec, &headers);
    rec->sLastModify = FirstHeader(headers, "Last-Modified");
    rec->MimeType = answer ? answer->GetMimeType() : std::string();
    if (answer) rec->iHttpStatus = answer->GetStatus();
    if (status == engine::UR_FAILED) {
        NoteFailure(*rec);
        const std::string url = UrlForLog(rec->sUrl);
        TCvResoureData entry;
        // The stored copy replaces the failed answer completely: the page sees 200 and the stored
        // MIME type.
        if (Manage().FindRes(*rec, entry) && LoadCached(*rec, entry)) {
            response->SetMimeType(rec->MimeType);
            response->SetStatus(200);
            response->SetStatusText("OK");
            responseLength = rec->bIsPsScript ? 0 : static_cast<int64_t>(rec->mResource.size());
            WriteLogLine("从缓存中获取[" + rec->sStoreRoot + entry.sStoreFileName + "] = " + url);
        } else if (!rec->bIsPsScript) {
            // Neither the network nor the cache: the resource fails.
            GiveAway();
        }
        ScriptSettled();
        return;
    }
    // A record is marked for storing when it belongs to a buffer folder, the request succeeded and
    // the URL is cacheable. It stays in the slot until its body has been read.
    if (!rec->sBufferDir.empty() && status == engine::UR_SUCCESS) {
        rec->bNeedSave = IsCacheableUrl(rec->sUrl);
    } else if (!rec->bIsPsScript) {
        // Cleared first, so that GiveAway frees the record rather than queueing it.
        rec->bNeedSave = false;
        GiveAway();
    }
    response->SetHeaderMap(headers);
    if (answer) {
        response->SetStatus(answer->GetStatus());
        response->SetStatusText(answer->GetStatusText());
        response->SetMimeType(answer->GetMimeType());
    }
    ScriptSettled();
    // The slot is read again because GiveAway may have emptied it above, which would leave `rec`
    // dangling.
    if (PCvResoureData held = FResData->pRes) responseLength = held->bIsPsScript ? 0 : static_cast<int64_t>(held->mResource.size());
}

// Ends this handler's ownership of the record. The slot is emptied before the record is passed on,
// so a second call does nothing. Callers must not touch their own pointer afterwards: the record
// is freed or already in the hands of the cache thread.
void TcvCefResourceHandle::GiveAway() {
    PCvResoureData rec = FResData->pRes;
    if (!rec) return;
    FResData->pRes = nullptr;
    if (rec->bNeedSave) Manage().AppendRes(rec);
    else DisposeRes(rec);
}

bool TcvCefResourceHandle::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                                        engine::CefRefPtr<engine::ICefCallback> callback) {
    bytesRead = 0;
    PCvResoureData rec = FResData->pRes;
    // A page script never reaches the page.
    if (!rec || rec->bIsPsScript) return false;
    // Nothing has arrived yet: true with 0 bytes makes the engine ask again, whereas false would
    // end the body.
    if (rec->mResource.empty() && !rec->bFinished) {
        if (callback) callback->Cont();
        return true;
    }
    try {
        // Capped because offsets and byte counts are int here.
        const int size = static_cast<int>(std::min<std::size_t>(rec->mResource.size(), 0x7fffffff));
        bool more = false;
        // With 10 bytes and room for 4, the calls deliver 4, 4 and 2. The third reaches the end
        // and gives the record away but still returns true; a fourth finds the slot empty and
        // returns false.
        if (FOffset < size && bytesToRead > 0) {
            const int n = std::min(bytesToRead, size - FOffset);
            std::memcpy(dataOut, rec->mResource.data() + FOffset, static_cast<std::size_t>(n));
            bytesRead = n;
            FOffset += n;
            if (callback) callback->Cont();
            more = true;
        }
        // Comes after the copy, since giving the record away can free the buffer just read from. A
        // finished empty body gets here at once and ends with false.
        if (FOffset >= size) GiveAway();
        return more;
    } catch (const std::exception& e) {
        std::string url = FWebRequest && FWebRequest->GetRequest() ? FWebRequest->GetRequest()->GetUrl() : std::string();
        std::replace(url.begin(), url.end(), '/', '\\');
        WriteLogLine(std::string("TcvCefResourceHandle.ReadResponse错误：") + e.what() + "  " + UrlForLog(url));
        return false;
    }
}
