/*
 * Packs a result or host call into a message and delivers it to the view's page. WMCallJsFunction
 * unpacks a window message and passes it to asynCallJsParamFun, which picks the route. A
 * document-engine page is tried first and its answer is final; otherwise the message goes to the
 * render process of the engine browser.
 */
#include "Hostcore/browser/PageCallback.h"

#include "Hostcore/browser/DocumentExternal.h"
#include "Hostcore/browser/MyBrowser.h"
#include "platform/Window.h"
#include "shared/LogWriter.h"
#include "shared/ParamJson.h"
#include "shared/json/Json.h"

using namespace engine;

// With callNo 7, paramTypes [ptInteger] and paramValues [5] give the arguments 5, 7, while a text
// that is not JSON gives the text itself, then 7.
CefRefPtr<ICefProcessMessage> MakeCallJsFunObj(std::int32_t callNo, const std::string& text) {
    auto message = CefProcessMessageCreate("CallJsFunObj");
    auto args = message->GetArgumentList();
    std::size_t count = 0;
    std::optional<cvjson::TJson> parsed = cvjson::Parse(text);
    const cvjson::TJson* types = parsed ? cvjson::FindMember(*parsed, "paramTypes") : nullptr;
    const cvjson::TJson* values = parsed ? cvjson::FindMember(*parsed, "paramValues") : nullptr;
    if (types && values) {
        // When both members exist but are not arrays of equal length, no parameters are passed and
        // the call number stands alone at index 0.
        if (types->is_array() && values->is_array() && types->size() == values->size()) {
            count = types->size();
            for (std::size_t i = 0; i < count; ++i) {
                const cvjson::TJson& v = (*values)[i];
                // An unknown or unreadable type becomes a null argument, so the parameters after
                // it keep their positions.
                switch (cvjson::AsInteger((*types)[i], -1)) {
                    case ptInteger: args->SetInt(i, static_cast<std::int32_t>(cvjson::AsInteger(v))); break;
                    case ptBoolean: args->SetBool(i, cvjson::AsBoolean(v)); break;
                    case ptFloat: args->SetDouble(i, cvjson::AsFloat(v)); break;
                    case ptString: args->SetString(i, cvjson::AsText(v)); break;
                    default: args->SetNull(i); break;
                }
            }
        }
    } else {
        args->SetString(0, text);
        count = 1;
    }
    args->SetInt(count, callNo);
    return message;
}

void CallJsParamFun(std::int32_t callNo, CefRefPtr<ICefBrowser> browser, const std::string& text) {
    WriteLogLine("CallJsParamFun IN");
    auto message = MakeCallJsFunObj(callNo, text);
    // The result may carry what the page asked for: its length only.
    WriteLogLine("SendProcessMessage before iCallNo = " + std::to_string(callNo) +
                 "  TrdID=" + std::to_string(platform::GetCurrentThreadId()) +
                 " sParams length=" + std::to_string(text.size()));
    if (browser) browser->SendProcessMessage(PID_RENDERER, message);
    WriteLogLine("SendProcessMessage end iCallNo = " + std::to_string(callNo));
}

bool SendToPageFunction(TMyBrowser& view, CefRefPtr<ICefProcessMessage> message) {
    if (TDocumentExternal* external = view.documentExternal()) return external->CallBack(message);
    if (!view.cefBrowser()) return false;
    auto browser = view.EngineBrowser();
    return browser && browser->SendProcessMessage(PID_RENDERER, message);
}

bool asynCallJsParamFun(TMyBrowser& view, std::int32_t callNo, const std::string& text) {
    if (TDocumentExternal* external = view.documentExternal()) return external->CallBack(MakeCallJsFunObj(callNo, text));
    if (!view.cefBrowser()) return false;
    auto browser = view.EngineBrowser();
    if (!browser) return false;
    CallJsParamFun(callNo, browser, text);
    return true;
}

// lParam is read as a pointer to zero-terminated text, which must stay valid during the call; null
// counts as empty text. Only the low 32 bits of wParam form the call number.
std::int64_t WMCallJsFunction(TMyBrowser& view, std::uint64_t wParam, std::int64_t lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return asynCallJsParamFun(view, static_cast<std::int32_t>(wParam), text ? text : "") ? 100 : -100;
}
