/*
 * Connects the host's windows with its actions. Window events arrive through the callbacks built
 * on Bound; a name with a dot runs as an action in the registry, and RunActionEvent returns the
 * answer to the page. Another process hands over a login by WM_COPYDATA to the hidden window:
 * WMCopyData checks the text, a second message passes it to app.UpdateLoginUser, and a code goes
 * back to the sender. The login page is opened by a posted message to the same window, so the
 * event that asked for it can return first.
 */
#include "Deskshell/MivoContext.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "Deskshell/BusinessActions.h"
#include "Deskshell/FrameworkClient.h"
#include "Deskshell/HostFolder.h"
#include "Deskshell/HostMessages.h"
#include "Deskshell/ProcessBusinessHost.h"
#include "Deskshell/ProtectedSettings.h"
#include "Deskshell/SignHelpers.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Window.h"

using namespace platform;

namespace {

// The file is opened as binary, so the "\r" of a Windows line end is removed by hand: "a\r\nb\r\n"
// gives "a" and "b", with no empty third line.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ECorvane("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// A string member that is present and not empty.
bool HasText(const cvjson::TJson& object, const char* name) {
    // A member of another type counts as missing, so a numeric token is refused like an absent
    // one.
    const cvjson::TJson* member = cvjson::FindMember(object, name);
    return member && member->is_string() && !member->get_ref<const std::string&>().empty();
}

// The text as the inside of a JSON string: quotes, backslashes and control characters escaped.
std::string JsonStringContent(const std::string& text) {
    // Dump writes the text with its quotes, and cutting the first and last character leaves the
    // inside: a"b is dumped as "a\"b" and returned as a\"b.
    std::string quoted = cvjson::Dump(cvjson::TJson(text));
    return quoted.substr(1, quoted.size() - 2);
}

// Turns a member function into a plain function the framework can call. The handler is a template
// argument, so each one gets a function of its own, and `self` is the object pointer stored beside
// it. That object must outlive the windows that hold the callback.
template <void (TMivoContext::*Handler)(void*, void*, std::int32_t, const char*, IAppContext*)>
void Bound(void* self, void* Sender, void* userContext, std::int32_t iEventType, const char* sEventName,
           IAppContext* aAppContext) {
    (static_cast<TMivoContext*>(self)->*Handler)(Sender, userContext, iEventType, sEventName, aAppContext);
}

}  // namespace

TMivoContext::TMivoContext(HWND appWindow, TActionRegistry& registry) : FlstActions(registry) {
    // The window first, as the system has it; no message filter here: the message layer hears
    // only processes of the same user.
    FHandle = CreateWindow({"TMivoContext", "", 0, appWindow, false}, this);
    // The destructor does not run when a constructor throws, so the window has to be destroyed
    // here.
    try {
        FmainFestCfg = ReadLines(HostProgramFolder() + "MainFest.cfg");
    } catch (...) {
        DestroyWindow(FHandle);
        throw;
    }
    std::string text;
    for (std::size_t i = 0; i < FmainFestCfg.size(); ++i) text += (i ? "\r\n" : "") + FmainFestCfg[i];
    FMainFest = cvjson::Parse(text);
    // The business actions ask the context object for the application id.
    SetBusinessAppIdSource([this] { return AppID; });
}

TMivoContext::~TMivoContext() {
    // The source set in the constructor captures this object, so it must be removed before the
    // object is gone.
    SetBusinessAppIdSource(nullptr);
    DestroyWindow(FHandle);
}

std::string TMivoContext::MainFest() const { return FMainFest ? cvjson::Dump(*FMainFest) : std::string(); }

void TMivoContext::InitAllModules() {
    DeclareBusinessActions();
    FlstActions.InitAllModules();
}

TCurrentCallerType TMivoContext::CallActionFun(const std::string& sAction, std::unique_ptr<TCallerContext>& aContext) {
    return FlstActions.CallActionFun(sAction, aContext);
}

TCurrentCallerType TMivoContext::CallActionFun(const std::string& sAction, const TConstArray& Args,
                                               std::string& reply) {
    return FlstActions.CallActionFun(sAction, Args, reply);
}

TProcWebBrowserEventEx TMivoContext::MainFormEvent() { return {&Bound<&TMivoContext::OnMainFormEvent>, this}; }

TProcWebBrowserEventEx TMivoContext::LoginFormEvent() { return {&Bound<&TMivoContext::OnLoginFormEvent>, this}; }

void TMivoContext::OnMainFormEvent(void* Sender, void* userContext, std::int32_t iEventType, const char* sEventName,
                                   IAppContext* aCallerParamInf) {
    // A std::string must not be built from a null pointer, so a missing name becomes "".
    const std::string name = sEventName ? sEventName : "";
    QuietLog("OnMainFormEvent IN %s", name);
    try {
        // The order of the branches matters. Close, new window and document complete are decided
        // by type, whatever the name says; then a dotted name runs as an action for both call
        // types; just the plain names are left for the last two. So "app.AppCenterID" as a
        // synchronous call goes to the registry, while "appKey" is answered below.
        if (iEventType == kEventWindowClose) {
        } else if (iEventType == kEventNewWindow) {
            if (aCallerParamInf) OnNewWindow(aCallerParamInf);
        } else if (iEventType == kEventDocumentComplete) {
            EndSplash();
        } else if (name.find('.') != std::string::npos) {
            RunActionEvent(sEventName, aCallerParamInf, false);
        } else if (iEventType == kEventAsyncCall) {
            // "getMsg" and "GetTZGG" need nothing of the host.
            if (name == "OpenLogin") PostMessage(FHandle, WM_CTX_OPEN_LOGIN, 0, 0);
        } else if (iEventType == kEventSyncCall && aCallerParamInf) {
            // Any other plain name is answered too, with empty return data.
            std::string reply = name == "appKey" ? AppKeyReply() : std::string();
            TIntfPtr<IJsCallerInf>::Adopt(aCallerParamInf->JsCaller())->SetRetData(reply.c_str());
        }
    } catch (const std::exception& e) {
        QuietLog("OnMainFormEvent 异常[%s]：%s", name, e.what());
    } catch (...) {
        QuietLog("OnMainFormEvent 异常[%s]：%s", name, "?");
    }
    QuietLog("OnMainFormEvent OUT %s", name);
}

void TMivoContext::OnLoginFormEvent(void* Sender, void* userContext, std::int32_t iEventType, const char* sEventName,
                                    IAppContext* aCallerParamInf) {
    // The login window serves actions only: an event without a name or without a dot is ignored.
    if (!sEventName || !std::strchr(sEventName, '.')) return;
    try {
        RunActionEvent(sEventName, aCallerParamInf, true);
    } catch (const std::exception& e) {
        QuietLog("OnLoginFormEvent 异常[%s]：%s", sEventName, e.what());
    } catch (...) {
        QuietLog("OnLoginFormEvent 异常[%s]：%s", sEventName, "?");
    }
}

void TMivoContext::RunActionEvent(const char* sEventName, IAppContext* aCallerParamInf, bool logSync) {
    if (!aCallerParamInf) return;
    auto caller = std::make_unique<TCallerContext>(aCallerParamInf);
    TCurrentCallerType result;
    try {
        // `caller` is passed by reference because the registry may take the context over for its
        // worker. With CLSync the answer is ready in sRetValue.
        result = CallActionFun(sEventName, caller);
    } catch (const std::exception& e) {
        // The page still gets its answer, an empty one.
        QuietLog("CallActionFun 异常[%s]：%s", sEventName, e.what());
        caller->sRetValue.clear();
        result = CLSync;
    }
    if (result != CLSync) return;  // nothing answered, or the worker answers
    // A caller number other than 0 means the page gets the answer through a script call under that
    // number. With 0 the answer goes back as the return data of the current call.
    if (aCallerParamInf->CallerNO() != 0) {
        FrameworkClient().JsCaller().CallJsFunction(static_cast<HWND>(aCallerParamInf->WebID()),
                                                    aCallerParamInf->CallerNO(), caller->sRetValue);
    } else {
        if (logSync) QuietLog("%s为同步返回", sEventName);
        caller->JsCaller()->SetRetData(caller->sRetValue.c_str());
    }
}

void TMivoContext::OnNewWindow(IAppContext* aCallerParamInf) {
    TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(aCallerParamInf->ControlParams());
    // Saved before "URL" is replaced below, so FcurUrl holds the address the page asked for.
    FcurUrl = params->GetParamValue("URL");
    params->SetParamValue("Width", "900");
    params->SetParamValue("Height", "600");
    // Without a pop-up page the window keeps its own URL and head bar, and only the size of 900 by
    // 600 applies. With popFormUrl "p.html" the URL becomes "p.html?url=" followed by the
    // encrypted address.
    if (popFormUrl.empty()) return;
    std::string encrypted;
    CallActionFun("sys.Enc", Consts(FcurUrl), encrypted);
    params->SetParamValue("URL", (popFormUrl + "?url=" + encrypted).c_str());
    params->SetBooleanParamValue("HideHeadBar", true);
}

void TMivoContext::EndSplash() {
    if (!CloseSplash) return;
    // The member is emptied before the call, so if closing the splash leads back here, the second
    // call returns at once. The explicit nullptr is needed because a moved-from std::function may
    // still hold something.
    std::function<void()> close = std::move(CloseSplash);
    CloseSplash = nullptr;
    close();
    FrameworkClient().ShowForm(MainFormHD);
    FbIsInited = true;
}

std::string TMivoContext::AppKeyReply() {
    // Taken once, because the same text goes into the hash and into the reply; two readings of the
    // clock could differ and the hash would not match its time stamp.
    std::string timeStamp = std::to_string(UnixMillis(GetClock().Now()));
    std::string id;
    CallActionFun("app.AppCenterID", {}, id);
    std::string key = Sha1HexOf3(id, GetProductKey(), timeStamp);
    // This layout exactly: the pages' own reader expects it. Only the values are escaped.
    return "{\"timeStamp\": \"" + timeStamp + "\", \"appKey\":\"" + key + "\", \"ProductCode\":\"" +
           JsonStringContent(id) + "\"}";
}

LRESULT TMivoContext::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COPYDATA:
            return WMCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        case WM_CTX_LOGIN_HANDOVER:
            return WMLoginHandover(reinterpret_cast<const char*>(wParam));
        case WM_CTX_OPEN_LOGIN:
            WMOpenLogin();
            return 0;
    }
    return 0;
}

bool TMivoContext::CarriesPointer(UINT msg, WPARAM wParam, LPARAM lParam) const {
    // The hand-over message carries the address of a local string of WMCopyData, which has a
    // meaning only in this process and during that call. A new message that carries a pointer has
    // to be added here as well.
    return msg == WM_CTX_LOGIN_HANDOVER || WindowProc::CarriesPointer(msg, wParam, lParam);
}

LRESULT TMivoContext::WMCopyData(const COPYDATASTRUCT* data) {
    std::string text;
    // The sender's block need not end with a zero, so the read is bounded by cbData. Without data
    // the text stays empty and fails the JSON check.
    if (data && data->lpData) text = ReadFixedText(static_cast<const char*>(data->lpData), data->cbData);
    std::uint32_t sender = MessageSenderPid();
    // Who sent it, never what: the text carries the user's token.
    QuietLog("收到WM_COPYDATA，dataLen=%d", static_cast<std::int32_t>(text.size()));
    QuietLog("WM_COPYDATA 发送进程：%d[%s]", static_cast<std::int64_t>(sender), ProcessExecutablePath(sender, 4096));
    std::optional<cvjson::TJson> json = cvjson::Parse(text);
    // The first failed check decides the answer: {"token":"t"} gives 204, and the same with an
    // empty loginInfo object gives 205.
    if (!json || !json->is_object()) return kLoginNotJson;
    if (!HasText(*json, "token")) return kLoginNoToken;
    const cvjson::TJson* info = cvjson::FindMember(*json, "loginInfo");
    if (!info || !info->is_object()) return kLoginNoLoginInfo;
    if (!HasText(*info, "accountId")) return kLoginNoAccountId;
    // It has to be SendMessage: it returns after the handler is done, so `text` is still alive
    // while it is read, and the handler's result can be returned to the sender. A posted message
    // would leave a dangling pointer.
    return SendMessage(FHandle, WM_CTX_LOGIN_HANDOVER, reinterpret_cast<WPARAM>(text.c_str()),
                       reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT TMivoContext::WMLoginHandover(const char* text) {
    std::string reply;
    CallActionFun("app.UpdateLoginUser", Consts(std::string(text ? text : "")), reply);
    // Only "true", in any letter case, is an acceptance; an empty reply is a refusal as well.
    return SameTextAscii(reply, "true") ? kLoginAccepted : kLoginRefused;
}

void TMivoContext::WMOpenLogin() {
    try {
        std::string url = LoginPageUrl();
        if (url.empty()) {
            QuietLog("未设置登录页面，不显示登录窗口");
            return;
        }
        // The window's size and look travel in this context, so they are set before FormShowModal
        // receives it.
        TIntfPtr<IAppContext> context = FrameworkClient().GetAppContext();
        TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(context->ControlParams());
        params->SetIntParamValue("Width", 500);
        params->SetIntParamValue("Height", 400);
        params->SetIntParamValue("HideActionButton", 5);
        params->SetBooleanParamValue("Fixed", true);
        FrameworkClient().FormShowModal(this, false, url, LoginFormEvent(), context.get());
    } catch (const std::exception& e) {
        QuietLog("OpenLogin 异常：%s", e.what());
    }
}
