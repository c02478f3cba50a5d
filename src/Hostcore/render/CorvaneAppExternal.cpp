/*
 * Turns a page's function call into a process message to the browser side. Execute checks
 * permission and context, opens the reply block for a synchronous call, and sends through
 * SendJsCall; then it either returns true to the page at once or blocks for the answer.
 */
#include "Hostcore/render/CorvaneAppExternal.h"

#include "Hostcore/render/JsCallEncoding.h"
#include "Hostcore/render/JsCallerContexts.h"
#include "Hostcore/render/PageObjects.h"
#include "engine/CefBrowser.h"
#include "engine/EngineApi.h"

using namespace engine;

std::int32_t SendJsCall(bool sync, CefRefPtr<ICefv8Context> context, CefRefPtr<ICefv8Value> object,
                        const TCefv8ValueArray& arguments, const std::string& name, const std::string& key) {
    auto browser = context ? context->GetBrowser() : nullptr;
    auto message = CefProcessMessageCreate(name);
    if (!browser || !message) return 0;
    TJsCallerContexts& pending = JsCallerContexts();
    // A function argument is stored under a fresh number while the list is encoded, so it is
    // already pending when the message leaves. If storing fails, 0 is returned and the argument
    // travels as null.
    const std::int32_t callNo =
        EncodeJsCall(*message->GetArgumentList(), name, arguments, sync, key, [&](CefRefPtr<ICefv8Value> fn, bool isReg) {
            const std::int32_t n = pending.NextCallNumber();
            return pending.AddJsCallerContext(n, object, context, isReg, fn) ? n : 0;
        });
    browser->SendProcessMessage(PID_BROWSER, message);
    return callNo;
}

TCorvaneAppExternal::TCorvaneAppExternal(std::int32_t browserId, std::function<bool(const std::string&)> allowed)
    : TExternalHandler(browserId), FAllowed(std::move(allowed)) {}

bool TCorvaneAppExternal::Execute(const std::string& name, CefRefPtr<ICefv8Value> object, const TCefv8ValueArray& arguments,
                                  CefRefPtr<ICefv8Value>& retval, std::string& /*exception*/) {
    if (FAllowed && !FAllowed(name)) return false;
    // The function's own context: the handler keeps none, so that no context outlives its page.
    CefRefPtr<ICefv8Context> context = CefV8ContextGetCurrent();
    if (!context || !context->IsValid()) return false;
    bool sync = IsSyncPageFunction(name);
    // The reply block must be open before sending, because its key travels in the message.
    if (sync && !FSyncReply.Begin(kSyncCallWaitMs, sync)) return false;
    SendJsCall(sync, context, object, arguments, name, FSyncReply.Key());
    if (!sync) {
        retval = CefV8ValueCreateBool(true);
        return true;
    }
    std::optional<std::string> answer = FSyncReply.Wait(kSyncCallWaitMs);
    // Closed before the answer is tested, so a wait that brought no answer ends the block as well.
    FSyncReply.End();
    if (!answer) return false;
    retval = CefV8ValueCreateString(*answer);
    return true;
}
