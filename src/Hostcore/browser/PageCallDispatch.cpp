/*
 * Receives page calls in the browser process, decides what the caller may reach, and answers with
 * a built-in handler or a host event. Engine messages and document-engine calls enter separately,
 * work out trust, then meet in Dispatch, which searches the built-in table and falls through to
 * HostCall for other names. Synchronous answers go back through GiveSyncReply under the key
 * carried in the call's arguments. The taint in the view's TPageCallState outlives a message, so
 * one notice about a foreign frame changes how later calls are judged.
 */
#include "Hostcore/browser/PageCallDispatch.h"

#include "Hostcore/SharedCallData.h"
#include "Hostcore/browser/AppContextFactory.h"
#include "Hostcore/browser/BuiltinFunctions.h"
#include "Hostcore/browser/CallParamsJson.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallState.h"
#include "Hostcore/browser/RegisteredFunctions.h"
#include "Hostcore/native/NativeTrust.h"
#include "platform/CodePage.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

using namespace engine;

namespace {

// Sent by the render side when a frame of a foreign origin got its script context.
constexpr const char* kUntrustedFrame = "UntrustedFrame";

// The last two arguments are found by position from the end: the key at n-2, the call number at
// n-1. Fewer than two items, or an item of another type at n-2, gives "", which GiveSyncReply
// takes as no caller to answer.
std::string ReplyKeyOf(const ICefListValue& args) {
    const std::size_t n = args.GetSize();
    return n >= 2 && args.GetType(n - 2) == VTYPE_STRING ? args.GetString(n - 2) : std::string();
}

// The answer of the synchronous call under `key`: to its waiting caller in this process, or into
// the shared block, whose event is set in any case so that the render side does not wait on.
bool GiveSyncReply(TMyBrowser& view, const std::string& key, const std::string& text) {
    if (key.empty()) return false;
    TPageCallState& state = PageCallState(view);
    if (auto local = state.FLocalReplies.find(key); local != state.FLocalReplies.end()) {
        local->second = text;
        return true;
    }
    TShareMem& channel = ReplyChannel(view, key);
    // Becomes true only after the text is in the block; when the block does not open, the caller
    // learns that nothing was delivered although the event was set.
    bool written = false;
    try {
        if (channel.OpenMap()) {
            WriteSharedCallText(channel.pData(), TShareMem::GetMapSize(), text);
            written = true;
        }
    } catch (...) {
        channel.SetSyEvent();
        throw;
    }
    channel.SetSyEvent();
    return written;
}

// Raises a call that is not built in as a host event. For example, the arguments {"Save", "x",
// "k1", 7} give funName "Save", replyKey "k1" and callNo 7.
void HostCall(TMyBrowser& view, const ICefProcessMessage& message) {
    TIntfPtr<TAppcontext> context = NewAppContext(view);
    auto args = message.GetArgumentList();
    const std::size_t n = args ? args->GetSize() : 0;
    std::string funName, replyKey;
    std::int32_t callNo = 0;
    // Fewer than three items carry no function name: item n-2 is the reply key.
    if (n >= 3) funName = args->GetString(0);
    if (n >= 2) {
        replyKey = ReplyKeyOf(*args);
        callNo = args->GetType(n - 1) == VTYPE_INT ? args->GetInt(n - 1) : 0;
    }
    context->FControlParamsInf->InnerSetParamValue("FunName", funName);
    context->FJsCallerInf->FFunName = funName;
    // Without a key there is nowhere to put an answer, so a "SyncCallFun" lacking one is raised as
    // the asynchronous event 9.
    const bool sync = platform::SameTextAscii(message.GetName(), "SyncCallFun") && !replyKey.empty();
    context->FJsCallerInf->FJsonParams = BuildCallParamsJson(1, funName, message, callNo, *context);
    if (callNo != 0)
        WriteLogLine("cefBrowserProcessMessageReceived iCallNo=" + std::to_string(callNo) + " sFunName = " + funName);
    else
        WriteLogLine("cefBrowserProcessMessageReceived  sFunName = " + funName);
    if (!view.HasEventTarget()) return;
    std::string reply;
    if (!sync) {
        SendEvent(view, 9, funName, reply, *context, callNo);
        return;
    }
    try {
        // Text left in `reply` by an event that did not succeed must not reach the page as a
        // result.
        if (!SendEvent(view, 10, funName, reply, *context, callNo)) reply.clear();
    } catch (...) {
        GiveSyncReply(view, replyKey, "");
        throw;
    }
    if (GiveSyncReply(view, replyKey, reply))
        WriteLogLine("结果返回  sFunName = " + funName + " data length=" + std::to_string(reply.size()));
}

}  // namespace

namespace {

// Fits a function that needs only the view and the message to the table's four-argument handler
// type. It dereferences the message, so null must be ruled out earlier, as both entry points do.
template <TBuiltinCall Call>
void Builtin(TMyBrowser& view, CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame>, TPageMessage message) {
    Call(view, *message);
}

void CallRegFun(TMyBrowser&, const ICefProcessMessage& message) { PageCallRegFun(message); }

}  // namespace

// The table is one static object handed out by mutable reference, so a changed entry affects later
// dispatches. The count 18 is part of the type here and in the declaration and must match the
// rows; a spare entry would have a null name.
std::array<TBuiltinPageEntry, 18>& BuiltinPageFunctions() {
    static std::array<TBuiltinPageEntry, 18> table{{
        {"MoveWindow", Builtin<PageMoveWindow>, true},
        {"Max", Builtin<PageMax>, true},
        {"Min", Builtin<PageMin>, true},
        {"Close", Builtin<PageClose>, true},
        {"PopBubble", Builtin<PagePopBubble>, false},
        {"QueryInfo", Builtin<PageQueryInfo>, false},
        {"Show", Builtin<PageShow>, true},
        {"ScreenSnapshot", Builtin<PageScreenSnapshot>, false},
        {"ModalResult", Builtin<PageModalResult>, true},
        {"LoadScript", Builtin<PageLoadScript>, false},
        {"RunScript", Builtin<PageRunScript>, false},
        {"CallScript", Builtin<PageCallScript>, false},
        {"OpenRkbrowser", Builtin<PageOpenRkbrowser>, false},
        {"OpenApp", Builtin<PageOpenApp>, false},
        {"CallRegFun", Builtin<CallRegFun>, false},
        {"RegisterFun", Builtin<PageRegisterFun>, false},
        {"GetControlParams", Builtin<PageGetControlParams>, false},
        {"SetControlParams", Builtin<PageSetControlParams>, false},
    }};
    return table;
}

// This is more than a query: it can also lift the taint. The frame's own origin is tested first,
// so a foreign frame is turned down before the taint is looked at.
bool PageCallTrusted(TMyBrowser& view, CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame) {
    if (!frame || !NativeOriginTrusted(frame->GetUrl())) return false;
    TPageCallState& state = PageCallState(view);
    if (!state.bTainted) return true;
    CefRefPtr<ICefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    // Without a main frame to compare, the taint stays.
    if (main && main->GetUrl() != state.sTaintedDocument) state.bTainted = false;
    return !state.bTainted;
}

namespace {

// `trusted`: the call may reach everything; `ownDocumentTrusted`: the caller's own document is of a
// trusted origin, which is enough for window commands.
void Dispatch(TMyBrowser& view, CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame, TPageMessage message,
              bool trusted, bool ownDocumentTrusted, const std::string& callerUrl) {
    const std::string name = message->GetName();
    // The first matching name ends the dispatch, even when the call is refused or the handler is
    // empty, so a built-in name does not reach the host.
    for (TBuiltinPageEntry& entry : BuiltinPageFunctions()) {
        if (!platform::SameTextAscii(name, entry.name)) continue;
        // In a tainted view a frame of trusted origin has `trusted` false and `ownDocumentTrusted`
        // true: "Max" still runs, "RunScript" is refused.
        if (trusted || (entry.windowCommand && ownDocumentTrusted)) {
            if (entry.handler) entry.handler(view, browser, frame, message);
        } else {
            WriteLogLine("page call " + name + " refused from " + UrlForLog(callerUrl));
            // A waiting synchronous caller gets its empty answer at once.
            ReturnSyncResult(view, *message, "");
        }
        return;
    }
    if (!trusted) {
        WriteLogLine("page call " + name + " refused from " + UrlForLog(callerUrl));
        if (platform::SameTextAscii(name, "SyncCallFun")) ReturnSyncResult(view, *message, "");
        return;
    }
    HostCall(view, *message);
}

}  // namespace

bool cefBrowserProcessMessageReceived(TMyBrowser& view, CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                      TPageMessage message) {
    if (!message) return false;
    const std::string frameUrl = frame ? frame->GetUrl() : std::string();
    if (message->GetName() == kUntrustedFrame) {
        TPageCallState& state = PageCallState(view);
        state.bTainted = true;
        CefRefPtr<ICefFrame> main = browser ? browser->GetMainFrame() : nullptr;
        // The main frame's address is kept, not the foreign frame's, because PageCallTrusted
        // compares it with the main frame's later address.
        state.sTaintedDocument = main ? main->GetUrl() : std::string();
        WriteLogLine("page calls refused for a view holding " + UrlForLog(frameUrl));
        return true;
    }
    const bool trusted = PageCallTrusted(view, browser, frame);
    Dispatch(view, browser, frame, message, trusted, frame && NativeOriginTrusted(frameUrl), frameUrl);
    return true;
}

void DispatchDocumentCall(TMyBrowser& view, const std::string& documentUrl, TPageMessage message) {
    if (!message) return;
    // The document engine has no frames: its page is the one document that calls.
    const bool trusted = NativeOriginTrusted(documentUrl);
    // Handlers reached from here get a null browser and frame, and the view's taint is not
    // consulted.
    Dispatch(view, nullptr, nullptr, message, trusted, trusted, documentUrl);
}

void ReturnSyncResult(TMyBrowser& view, const ICefProcessMessage& message, const std::string& text) {
    auto args = message.GetArgumentList();
    if (args) GiveSyncReply(view, ReplyKeyOf(*args), text);
}
