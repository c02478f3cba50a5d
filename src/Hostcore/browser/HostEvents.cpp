/*
 * Delivers a view's event to a callback in this process or to a caller window elsewhere.
 * RaiseHostEvent packs named values into a context and enters SendEvent, which prefers the
 * callback and otherwise uses ForwardToCaller while bCanSendEvent is set. The forwarded event and
 * its reply travel through one shared block, with a window message as the signal between them.
 */
#include "Hostcore/browser/HostEvents.h"

#include "Hostcore/browser/AppContextFactory.h"
#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/SharedCallData.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "shared/KeyValueText.h"
#include "shared/LogWriter.h"
#include <atomic>
#include <charconv>

namespace {

std::atomic<std::uint32_t> gForwardAnswerTimeoutMs{10000};

// `reply` works both ways: its text goes out with the event and is replaced by the caller's
// answer. It is left as it was when the caller does not answer.
bool ForwardToCaller(TMyBrowser& view, std::int32_t type, const std::string& name, std::string& reply) {
    WriteLogLine("SendEvent url=" + view.url());
    if (platform::TrimChars(view.url(), " \t\r\n").empty()) return false;
    TShareMem& block = GetPortico().gCvShareMem;
    if (!block.LockMap(3000)) {
        WriteLogLine("SendEvent " + name + " 无法锁定");
        return false;
    }
    // Unlocks on every way out. The lock has to last until the reply is read, because the caller's
    // answer comes back in the same block as the request.
    struct TUnlock {
        TShareMem& b;
        ~TUnlock() { b.unLockMap(); }
    } unlock{block};
    if (block.OpenMap()) {
        block.ReSetSyEvent();
        WriteSharedCallData(block.pData(), TShareMem::GetMapSize(), TSharedCallData{type, name, reply});
    }
    TOpenNewFormSet& set = view.OpenFormSet();
    platform::LRESULT answer = 0;
    const bool answered = platform::SendMessageTimeout(set.CallerHd, WM_FORWARD_WEB_EVENT, static_cast<platform::WPARAM>(type),
                                                       type, 0, gForwardAnswerTimeoutMs, &answer);
    // Only a positive result counts as an answer; zero or a negative one is treated like a
    // timeout.
    if (!answered || answer <= 0) {
        WriteLogLine("SendEvent PID=" + std::to_string(platform::CurrentPid()) + " sendmessage 失败:" +
                     std::to_string(set.CallerHd));
        return false;
    }
    reply = block.pData() ? ReadSharedCallText(block.pData(), TShareMem::GetMapSize()) : std::string();
    // The caller takes no events: clearing the flag stops SendEvent from forwarding for this view
    // again. This event still counts as answered.
    if (platform::SameTextAscii(reply, "NONEWebBrowserEvent")) {
        view.bCanSendEvent = false;
        WriteLogLine("NONEWebBrowserEvent");
        return true;
    }
    const int current = static_cast<int>(set.iOpenStat);
    const std::string text = GetKeyValueA(reply, "OpenState");
    int state = current;
    // A missing or non-numeric OpenState keeps the current state. "1" is taken over, while "7"
    // parses but fails the range test below and changes nothing.
    if (std::from_chars(text.data(), text.data() + text.size(), state).ec != std::errc()) state = current;
    if (state >= 0 && state <= 2) set.iOpenStat = static_cast<TOpenState>(state);
    return true;
}

}  // namespace

void SetForwardAnswerTimeoutMs(std::uint32_t ms) { gForwardAnswerTimeoutMs = ms; }

bool SendEvent(TMyBrowser& view, std::int32_t iEventType, const std::string& sEventName, std::string& reply,
               TAppcontext& context, std::int32_t callNo) {
    context.FCallerNO = callNo;
    context.FJsCallerInf->FCallerNO = callNo;
    // An assigned callback ends the matter: its event counts as answered whatever the callback
    // did, and nothing is forwarded.
    if (view.OnWebEventEx.Assigned()) {
        TMainForm* root = view.GetRootForm();
        view.OnWebEventEx.Code(view.OnWebEventEx.Data, static_cast<ui::TComponent*>(root), root ? root->FuserContext : nullptr,
                               iEventType, sEventName.c_str(), &context);
        reply = context.FJsCallerInf->GetRetData();
        return true;
    }
    if (view.bCanSendEvent) return ForwardToCaller(view, iEventType, sEventName, reply);
    return false;
}

// The mark is set before the relay, so the callback can tell a sub-window's event from the view's
// own. Without a callback the event is dropped, not forwarded.
void OnSubWindowEvent(TMyBrowser& view, void* Sender, void* userContext, std::int32_t iEventType,
                      const char* sEventName, IAppContext* aAppContext) {
    if (!view.OnWebEventEx.Assigned()) return;
    if (aAppContext) {
        TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(aAppContext->ControlParams());
        if (params) params->SetParamValue("isSubWindow", "1");
    }
    view.OnWebEventEx.Code(view.OnWebEventEx.Data, Sender, userContext, iEventType, sEventName, aAppContext);
}

void RaiseHostEvent(TMyBrowser& view, int iEventType, const std::string& sEventName,
                    const std::map<std::string, std::string>& values) {
    if (BrowserHooks().HostEvent) {
        BrowserHooks().HostEvent(view, iEventType, sEventName, values);
        return;
    }
    std::vector<std::string> keys, texts;
    for (const auto& [k, v] : values) {
        keys.push_back(k);
        texts.push_back(v);
    }
    // keys and texts are parallel: the same index holds a name and its value. The host's reply to
    // such an event is discarded.
    TIntfPtr<TAppcontext> context = NewAppContext(view, keys, texts);
    std::string reply;
    SendEvent(view, iEventType, sEventName, reply, *context, 0);
}
