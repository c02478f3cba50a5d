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

std::string ReplyKeyOf(const ICefListValue& args) {
    const std::size_t n = args.GetSize();
    return n >= 2 && args.GetType(n - 2) == VTYPE_STRING ? args.GetString(n - 2) : std::string();
}

void WriteReply(TShareMem& channel, const std::string& text) {
    if (channel.OpenMap()) WriteSharedCallText(channel.pData(), TShareMem::GetMapSize(), text);
}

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
    TShareMem& channel = ReplyChannel(view, replyKey);
    try {
        if (!SendEvent(view, 10, funName, reply, *context, callNo)) reply.clear();
        if (channel.OpenMap()) {
            WriteSharedCallText(channel.pData(), TShareMem::GetMapSize(), reply);
            WriteLogLine("结果返回  sFunName = " + funName + " data length=" + std::to_string(reply.size()));
        }
    } catch (...) {
        channel.SetSyEvent();
        throw;
    }
    channel.SetSyEvent();
}

}  // namespace

namespace {

template <TBuiltinCall Call>
void Builtin(TMyBrowser& view, CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame>, TPageMessage message) {
    Call(view, *message);
}

void CallRegFun(TMyBrowser&, const ICefProcessMessage& message) { PageCallRegFun(message); }

}  // namespace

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

bool PageCallTrusted(TMyBrowser& view, CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame) {
    if (!frame || !NativeOriginTrusted(frame->GetUrl())) return false;
    TPageCallState& state = PageCallState(view);
    if (!state.bTainted) return true;
    CefRefPtr<ICefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    if (main && main->GetUrl() != state.sTaintedDocument) state.bTainted = false;
    return !state.bTainted;
}

bool cefBrowserProcessMessageReceived(TMyBrowser& view, CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                      TPageMessage message) {
    if (!message) return false;
    const std::string name = message->GetName();
    if (name == kUntrustedFrame) {
        TPageCallState& state = PageCallState(view);
        state.bTainted = true;
        CefRefPtr<ICefFrame> main = browser ? browser->GetMainFrame() : nullptr;
        state.sTaintedDocument = main ? main->GetUrl() : std::string();
        WriteLogLine("page calls refused for a view holding " + UrlForLog(frame ? frame->GetUrl() : std::string()));
        return true;
    }
    const bool trusted = PageCallTrusted(view, browser, frame);
    for (TBuiltinPageEntry& entry : BuiltinPageFunctions()) {
        if (!platform::SameTextAscii(name, entry.name)) continue;
        const bool ownFrameTrusted = frame && NativeOriginTrusted(frame->GetUrl());
        if (trusted || (entry.windowCommand && ownFrameTrusted)) {
            if (entry.handler) entry.handler(view, browser, frame, message);
        } else {
            WriteLogLine("page call " + name + " refused from " + UrlForLog(frame ? frame->GetUrl() : std::string()));
            // A waiting synchronous caller gets its empty answer at once.
            ReturnSyncResult(view, *message, "");
        }
        return true;
    }
    if (!trusted) {
        WriteLogLine("page call " + name + " refused from " + UrlForLog(frame ? frame->GetUrl() : std::string()));
        if (platform::SameTextAscii(name, "SyncCallFun")) ReturnSyncResult(view, *message, "");
        return true;
    }
    HostCall(view, *message);
    return true;
}

void ReturnSyncResult(TMyBrowser& view, const ICefProcessMessage& message, const std::string& text) {
    auto args = message.GetArgumentList();
    if (!args) return;
    const std::string key = ReplyKeyOf(*args);
    if (key.empty()) return;
    TShareMem& channel = ReplyChannel(view, key);
    if (!channel.OpenMap()) return;
    try {
        WriteReply(channel, text);
    } catch (...) {
        channel.SetSyEvent();
        throw;
    }
    channel.SetSyEvent();
}
