/*
 * Runs the framework's side of the render process: it registers the getters at start, decides for
 * each new script context whether it gets page objects, and calls stored page callbacks when
 * CallJsFunObj arrives. FTaint is updated as contexts are created and is read through Allowed,
 * which each page-object handler receives as a callback. Stored callbacks live in the process-wide
 * JsCallerContexts list and leave it after their call or with their context.
 */
#include "Hostcore/render/RenderProcessHandler.h"

#include "Hostcore/render/CorvaneAppExternal.h"
#include "Hostcore/render/FrameTrust.h"
#include "Hostcore/render/JsCallEncoding.h"
#include "Hostcore/render/JsCallerContexts.h"
#include "Hostcore/render/NativeGetters.h"
#include "Hostcore/render/PageObjects.h"
#include "engine/CefBrowser.h"
#include "engine/EngineApi.h"
#include "platform/Modules.h"
#include "shared/LogWriter.h"

using namespace engine;

void TCustomRenderProcessHandler::OnWebKitInitialized() { RegisterNativeGetters(platform::ProgramFolder()); }

void TCustomRenderProcessHandler::OnBrowserDestroyed(CefRefPtr<ICefBrowser> browser) {
    if (browser) FTaint.BrowserGone(browser->GetIdentifier());
}

bool TCustomRenderProcessHandler::Allowed(std::int32_t browserId, const std::string& name) {
    // Window commands pass whatever the state of the view. FirstRefusal comes after this test
    // because it uses up the view's single log line, which must be spent on a real refusal.
    if (IsWindowCommand(name) || !FTaint.Tainted(browserId)) return true;
    if (FTaint.FirstRefusal(browserId))
        WriteLogLine("view " + std::to_string(browserId) + " loaded a frame of a foreign origin: " + name +
                     " and every native call refused until its main frame navigates");
    return false;
}

void TCustomRenderProcessHandler::OnContextCreated(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                                   CefRefPtr<ICefv8Context> context) {
    FContext = context;
    if (!browser || !frame || !context) return;
    const std::int32_t browserId = browser->GetIdentifier();
    const std::string url = frame->GetUrl();
    // This runs before the address check below, since a frame that gets no page objects can still
    // taint the view. Only the load that sets the taint answers true, so the browser process gets
    // one report and not one for each further frame.
    if (FTaint.FrameLoaded(browserId, frame->IsMain(), url)) {
        auto report = CefProcessMessageCreate(kUntrustedFrameMessage);
        if (report) {
            report->GetArgumentList()->SetString(0, url);
            browser->SendProcessMessage(PID_BROWSER, report);
        }
    }
    if (!FrameUrlTrusted(url)) {
        // The getters come with every context; a frame that gets no page objects loses them too.
        CefRefPtr<ICefv8Value> ignored;
        std::string exception;
        context->Eval("delete window.cvnative; delete window.cvapp;", ignored, exception);
        if (!IsBlankFrameUrl(url)) WriteLogLine("page objects withheld from " + url);
        return;
    }
    CefRefPtr<ICefv8Handler> handler(new TCorvaneAppExternal(
        browserId, [this, browserId](const std::string& name) { return Allowed(browserId, name); }));
    BuildPageObjects(context, handler);
}

void TCustomRenderProcessHandler::OnContextReleased(CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame>,
                                                    CefRefPtr<ICefv8Context> context) {
    JsCallerContexts().DropContext(context);
    // FContext is the context created last; the release of an older one must leave it alone.
    if (FContext && context && FContext->IsSame(context)) FContext = nullptr;
}

bool TCustomRenderProcessHandler::OnProcessMessageReceived(CefRefPtr<ICefBrowser>, TCefProcessId,
                                                           CefRefPtr<ICefProcessMessage> message) {
    if (!message || message->GetName() != "CallJsFunObj") return false;
    auto args = message->GetArgumentList();
    const std::size_t m = args ? args->GetSize() : 0;
    // The call number is the last item and the callback's values come before it: of three items, 0
    // and 1 are values and 2 is the number.
    if (m == 0 || args->GetType(m - 1) != VTYPE_INT) return false;
    const std::int32_t callNo = args->GetInt(m - 1);
    TJsCallerContexts& pending = JsCallerContexts();
    const TJsCallerContext* found = pending.FindJsCallerContext(callNo);
    if (!found) return false;
    // A copy, because the called function can run script that changes the pending list, which
    // would leave the pointer dangling. The copied references also keep the function and its
    // context alive during the call.
    const TJsCallerContext entry = *found;
    bool called = false;
    if (entry.context && entry.context->IsValid() && entry.context->Enter()) {
        // The values are made after Enter because script objects belong to the context that is
        // current; each successful Enter needs its Exit.
        const TCefv8ValueArray values = CallbackArguments(*args, m - 1);
        entry.funObj->ExecuteFunctionWithContext(entry.context, entry.funObj, values);
        entry.context->Exit();
        called = true;
    }
    // A registered function stays for the next call, unless its context has gone.
    if (!entry.bIsRegFun || !called) pending.RemoveJsCallerContext(callNo);
    return called;
}
