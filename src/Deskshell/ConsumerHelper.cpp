/*
 * Wraps the exports of the push-message library in ordinary string-based methods. Each method goes
 * through CallExport, which checks that the library is loaded, looks the export up, takes
 * gConsumerLock when asked and turns failures into -1 with a text. The lambda given to it converts
 * arguments to UTF-16, supplies output buffers and copies the results back. Fetched JSON arrives
 * separately, through ConsumerJsonCallback.
 */
#include "Deskshell/ConsumerHelper.h"

#include <dlfcn.h>

#include <exception>
#include <mutex>

#include "Deskshell/WideBuffer.h"
#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "platform/FileNames.h"

namespace {

// Guards creation and reset of gInstance only; calls into the library are serialised by
// gConsumerLock instead.
std::mutex gInstanceLock;
std::unique_ptr<TConsumerHelper> gInstance;

// Held around the exports that deliver text through the callback and around the network
// exports: the library's consumer is one per process.
std::mutex gConsumerLock;

// Each call hands the library its own text holder as user data, so a text never lands in
// another call's result.
void ConsumerJsonCallback(const char16_t* text, void* userData) {
    // Without a holder there is nowhere to put the text, so it is dropped.
    if (!userData) return;
    *static_cast<std::string*>(userData) = ReadWideText(text);
}

std::u16string W(const std::string& text) { return platform::Utf8ToUtf16(text); }

std::string NotFoundText() { return "没有找到" + platform::MapFileName("CvPNSApi.dll"); }

}  // namespace

TConsumerHelper& TConsumerHelper::GetInstance() {
    std::lock_guard<std::mutex> guard(gInstanceLock);
    // The constructor is private, which rules out std::make_unique. An instance whose library
    // failed to load is kept, so later calls do not try loading again.
    if (!gInstance) gInstance.reset(new TConsumerHelper(LibraryFile()));
    return *gInstance;
}

void TConsumerHelper::ResetForTests() {
    std::lock_guard<std::mutex> guard(gInstanceLock);
    gInstance.reset();
}

std::string TConsumerHelper::LibraryFile() { return platform::MapPath(kPushMessageLibrary); }

TConsumerHelper::TConsumerHelper(const std::string& path) {
    // Only the fixed path the system chose, never one handed in.
    FDllHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

TConsumerHelper::~TConsumerHelper() {
    // Runs after a failed load too, when there is no handle to close.
    if (FDllHandle) dlclose(FDllHandle);
}

// Fn is the export's function type and call receives the resolved pointer. textOut is usually the
// same string the lambda fills with the library's message, so callers find either that message or
// the reason the call was not made. A result of -1 can come from here or from the export itself.
template <typename Fn, typename Call>
int TConsumerHelper::CallExport(const char* exportName, const char* prefix, bool locked, std::string& textOut,
                                Call&& call) {
    if (!FDllHandle) {
        textOut = NotFoundText();
        return -1;
    }
    // Deferred so that one guard serves both cases; when locked, it is released on each return
    // path, the exception one included.
    std::unique_lock<std::mutex> guard(gConsumerLock, std::defer_lock);
    if (locked) guard.lock();
    int result = -1;
    try {
        auto fn = reinterpret_cast<Fn>(dlsym(FDllHandle, exportName));
        if (!fn) {
            // For a missing FetchEx this reads "TConsumerHelper.Fetch：未找到FetchEx".
            textOut = std::string(prefix) + "：未找到" + exportName;
            return -1;
        }
        result = call(fn);
    } catch (const std::exception& e) {
        textOut = std::string(prefix) + e.what();
        return -1;
    }
    return result;
}

// Runs without gConsumerLock. UniRegID keeps its previous value when the export could not be
// called, so the result has to be checked before it is used.
int TConsumerHelper::SetCofig(const std::string& ClientID, const std::string& AppID, const std::string& AppSecret,
                              const std::string& AccountType, const std::string& AccountName,
                              const std::string& Token, const std::string& MAC, const std::string& CompanyArray,
                              const std::string& AreaCode, int Interval, int Timeout, std::string& UniRegID,
                              std::string& aFuncParams) {
    platform::OutputDebugString("SetCofig start");
    return CallExport<TPnsSetConfig>("SetConfig", "TConsumerHelper.SetCofig", false, aFuncParams, [&](TPnsSetConfig fn) {
        TWideBuffer regId(kPnsUniRegIdBufferBytes), message(kPnsMessageBufferBytes);
        // The temporary strings made by W live until the end of this full expression, so their
        // c_str() pointers are valid during the call but not after it.
        const int r = fn(W(ClientID).c_str(), W(AppID).c_str(), W(AppSecret).c_str(), W(AccountType).c_str(),
                         W(AccountName).c_str(), W(Token).c_str(), W(MAC).c_str(), W(CompanyArray).c_str(),
                         W(AreaCode).c_str(), Interval, Timeout, regId.Ref(), message.Ref());
        UniRegID = regId.Text();
        aFuncParams = message.Text();
        return r;
    });
}

int TConsumerHelper::FetchEx(const std::string& UniRegID, const std::string& bizType, int MsgCount,
                             std::string& JsonArray, std::int64_t& BeginOffset, std::int64_t& EndOffset,
                             std::string& aFuncParams, TQueryFilter QueryFilter) {
    // Cleared up front so that a failed call returns no messages instead of those of an earlier
    // fetch.
    JsonArray.clear();
    return CallExport<TPnsFetchEx>("FetchEx", "TConsumerHelper.Fetch", true, aFuncParams, [&](TPnsFetchEx fn) {
        TWideBuffer message(kPnsMessageBufferBytes);
        // The callback writes into this local string, whose address goes along as user data; if
        // the library delivers no text, JsonArray stays empty.
        std::string json;
        // The offsets go in with the caller's values and come back through copies. If the library
        // or export is missing, the caller's offsets stay as they were.
        std::int64_t begin = BeginOffset, end = EndOffset;
        const int r = fn(W(UniRegID).c_str(), W(bizType).c_str(), MsgCount, ConsumerJsonCallback, &json, &begin,
                         &end, message.Ref(), QueryFilter);
        JsonArray = std::move(json);
        BeginOffset = begin;
        EndOffset = end;
        aFuncParams = message.Text();
        return r;
    });
}

// Unlike FetchEx, the start offset is passed by value and not reported back; only EndOffset is
// updated.
int TConsumerHelper::FetchOffsetEx(const std::string& UniRegID, const std::string& bizType, int MsgCount,
                                   std::int64_t Offset, std::int64_t& EndOffset, std::string& JsonArray,
                                   std::string& aFuncParams, TQueryFilter QueryFilter) {
    JsonArray.clear();
    return CallExport<TPnsFetchOffsetEx>(
        "FetchOffsetEx", "TConsumerHelper.FetchOffset", true, aFuncParams, [&](TPnsFetchOffsetEx fn) {
            TWideBuffer message(kPnsMessageBufferBytes);
            std::string json;
            std::int64_t end = EndOffset;
            const int r = fn(W(UniRegID).c_str(), W(bizType).c_str(), MsgCount, Offset, ConsumerJsonCallback, &json,
                             &end, message.Ref(), QueryFilter);
            JsonArray = std::move(json);
            EndOffset = end;
            aFuncParams = message.Text();
            return r;
        });
}

void TConsumerHelper::GetLastNetFetchError(const std::string& UniRegID, std::string& ErrorCode,
                                           std::string& ErrorMsg) {
    ErrorCode.clear();
    ErrorMsg.clear();
    // The return code is dropped. ErrorMsg doubles as the failure text, so when the export cannot
    // be called it holds that reason while ErrorCode stays empty.
    CallExport<TPnsGetLastNetFetchError>(
        "GetLastNetFetchError", "TConsumerHelper.GetLastNetFetchError", true, ErrorMsg,
        [&](TPnsGetLastNetFetchError fn) {
            TWideBuffer code(kPnsErrorBufferBytes), message(kPnsErrorBufferBytes);
            const int r = fn(W(UniRegID).c_str(), code.Ref(), message.Ref());
            ErrorCode = code.Text();
            ErrorMsg = message.Text();
            return r;
        });
}

// Holds gConsumerLock for the whole request, so fetches on other threads wait until it returns.
int TConsumerHelper::HttpRequestFetch(const std::string& UniRegID, std::string& aFuncParams) {
    return CallExport<TPnsHttpRequestFetch>(
        "HttpRequestFetch", "TConsumerHelper.HttpRequestFetch", true, aFuncParams, [&](TPnsHttpRequestFetch fn) {
            TWideBuffer message(kPnsMessageBufferBytes);
            const int r = fn(W(UniRegID).c_str(), message.Ref());
            aFuncParams = message.Text();
            return r;
        });
}

// Does not take gConsumerLock, so a receipt can be sent while another thread is inside a fetch.
int TConsumerHelper::SendMsgReceipt(const std::string& UniRegID, int MsgID, int Receipt, std::string& aFuncParams) {
    return CallExport<TPnsSendMsgReceipt>(
        "SendMsgReceipt", "TConsumerHelper.SendMsgReceipt", false, aFuncParams, [&](TPnsSendMsgReceipt fn) {
            TWideBuffer message(kPnsMessageBufferBytes);
            const int r = fn(W(UniRegID).c_str(), MsgID, Receipt, message.Ref());
            aFuncParams = message.Text();
            return r;
        });
}
