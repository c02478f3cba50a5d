/*
 * Keeps, for each view, a list from function name to call number and uses it to route calls to
 * page functions. PageRegisterFun takes a page's request, stores the number through
 * RegisterPageFunction and answers the page with "true" or "false". PageCallRegFun and
 * CallRegisteredFunction both build a "CallJsFunObj" message, one from a page's arguments and the
 * other from the host's, and hand it to SendToRegisteredFunction, which finds the view and appends
 * the call number. The lists are touched only inside WithBrowserList.
 */
#include "Hostcore/browser/RegisteredFunctions.h"

#include "Hostcore/browser/BrowserList.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/browser/PageCallback.h"
#include "shared/LogWriter.h"
#include "shared/ParamJson.h"

using namespace engine;

namespace {

// Call it only inside WithBrowserList, since the list may otherwise change during the search. The
// node's Data pointer holds the call number itself, not an address, so it must never be
// dereferenced or freed.
bool Find(TMyBrowser& view, const std::string& name, std::int32_t& callNo) {
    TStrOrderList::Node* node = nullptr;
    if (!view.FlstRegFuns.Search(name, node) || !node) return false;
    callNo = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(node->Data));
    return true;
}

}  // namespace

bool RegisterPageFunction(TMyBrowser& view, const std::string& name, std::int32_t callNo) {
    bool inserted = false;
    WithBrowserList([&](const std::vector<TMyBrowser*>&) {
        void* data = reinterpret_cast<void*>(static_cast<std::intptr_t>(callNo));
        TStrOrderList::Node* node = nullptr;
        // A known name is updated in place and leaves `inserted` false, so false here means
        // replaced, not failed.
        if (view.FlstRegFuns.Search(name, node) && node) node->Data = data;
        else inserted = view.FlstRegFuns.Insert(name, data);
    });
    return inserted;
}

void ClearRegisteredFunctions(TMyBrowser& view) {
    WithBrowserList([&](const std::vector<TMyBrowser*>&) { view.FlstRegFuns.Clear(); });
}

bool SendToRegisteredFunction(const std::string& name, CefRefPtr<ICefProcessMessage> message) {
    bool sent = false;
    WithBrowserList([&](const std::vector<TMyBrowser*>& views) {
        // The index is tested before it is decremented, so the unsigned counter does not wrap:
        // three views are visited as 2, 1, 0, and an empty list skips the loop.
        for (std::size_t i = views.size(); i-- > 0;) {
            std::int32_t callNo = 0;
            if (!Find(*views[i], name, callNo)) continue;
            // A zero number ends the search, so an older view holding the same name is not tried.
            if (callNo == 0) return;
            auto args = message->GetArgumentList();
            // Writing at the current size appends: with arguments in slots 0 and 1 the call number
            // lands in slot 2. The receiver therefore finds it last, whatever the argument count.
            args->SetInt(args->GetSize(), callNo);
            // Sent under the lock, so the view cannot leave the list in between.
            sent = SendToPageFunction(*views[i], message);
            return;
        }
    });
    return sent;
}

void PageRegisterFun(TMyBrowser& view, const ICefProcessMessage& message) {
    auto args = message.GetArgumentList();
    const std::size_t n = args ? args->GetSize() : 0;
    if (n < 3) {
        WriteLogLine("RegisterFun 参数不正确, 示例: Portico.RegisterFun('name', function (a) {})");
        ReturnSyncResult(view, message, "false");
        return;
    }
    const std::string name = args->GetString(0);
    // The call number is expected in the last entry; if that is not an integer, 0 is stored, which
    // registers the name but makes later sends to it return false.
    const std::int32_t callNo = args->GetType(n - 1) == VTYPE_INT ? args->GetInt(n - 1) : 0;
    if (RegisterPageFunction(view, name, callNo)) {
        WriteLogLine("注册成功：" + name);
        ReturnSyncResult(view, message, "true");
        return;
    }
    WriteLogLine("RegisterFun 失败，当前函数" + name + "已经存在！执行替换");
    WriteLogLine("替换成功：" + name);
    ReturnSyncResult(view, message, "false");
}

void PageCallRegFun(const ICefProcessMessage& message) {
    auto args = message.GetArgumentList();
    const std::size_t n = args ? args->GetSize() : 0;
    if (n < 3) {
        WriteLogLine("CallRegFun 参数不正确, 示例: Portico.CallRegFun('name', 'arg1', 'arg2')");
        return;
    }
    const std::string name = args->GetString(0);
    auto out = CefProcessMessageCreate("CallJsFunObj");
    auto o = out->GetArgumentList();
    WriteLogLine("调用：" + name);
    // Entry 0 is the name and the last two entries are not forwarded. With n = 5, entries 1 and 2
    // go to slots 0 and 1; with n = 3 nothing is copied.
    for (std::size_t i = 1; i + 2 < n; ++i) {
        const std::size_t at = i - 1;
        switch (args->GetType(i)) {
            case VTYPE_BOOL: o->SetBool(at, args->GetBool(i)); break;
            case VTYPE_INT: o->SetInt(at, args->GetInt(i)); break;
            case VTYPE_DOUBLE: o->SetDouble(at, args->GetDouble(i)); break;
            case VTYPE_STRING: o->SetString(at, args->GetString(i)); break;
            // An unsupported type still fills its slot with an empty text, so the arguments after
            // it keep their positions.
            default: o->SetString(at, ""); break;
        }
    }
    if (!SendToRegisteredFunction(name, out)) WriteLogLine("CallRegFun 失败，未找目标函数名：" + name);
}

bool CallRegisteredFunction(const std::string& name, IJsCallerInf* params) {
    auto out = CefProcessMessageCreate("CallJsFunObj");
    auto o = out->GetArgumentList();
    // Null `params` counts as no arguments; the message then carries the call number alone.
    const std::int32_t count = params ? params->FunCount() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        switch (params->GetFunParamType(i)) {
            case ptInteger: o->SetInt(at, params->GetFunParamAsInteger(i, 0)); break;
            case ptBoolean: o->SetBool(at, params->GetFunParamAsBoolean(i, false)); break;
            case ptFloat: o->SetDouble(at, params->GetFunParamAsFloat(i, 0)); break;
            case ptString: {
                const char* v = params->GetFunParamValue(i);
                o->SetString(at, v ? v : "");
                break;
            }
            default: o->SetString(at, ""); break;
        }
    }
    WriteLogLine("调用：" + name + " 参数个数:" + std::to_string(count));
    WriteLogLine("调用：" + name);
    if (SendToRegisteredFunction(name, out)) return true;
    WriteLogLine("CallRegisterFun 失败，未找目标函数名：" + name);
    return false;
}
