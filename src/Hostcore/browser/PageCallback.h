#pragma once
// Results and host calls to a page function kept by the render side: the "CallJsFunObj" message.
#include <cstdint>
#include <string>

#include "engine/CefBrowser.h"

class TMyBrowser;

// The text's "paramTypes"/"paramValues" become the arguments (one string argument when the text
// is no such object), then the call number.
engine::CefRefPtr<engine::ICefProcessMessage> MakeCallJsFunObj(std::int32_t callNo, const std::string& text);
// A "CallJsFunObj" to the view's page: the render side of its engine browser, or the document
// engine's page; false when the view has neither.
bool SendToPageFunction(TMyBrowser& view, engine::CefRefPtr<engine::ICefProcessMessage> message);
void CallJsParamFun(std::int32_t callNo, engine::CefRefPtr<engine::ICefBrowser> browser, const std::string& text);
// False when the view has no page to call.
bool asynCallJsParamFun(TMyBrowser& view, std::int32_t callNo, const std::string& text);
// WM_CALL_JS_FUNCTION: 100 when sent, -100 otherwise.
std::int64_t WMCallJsFunction(TMyBrowser& view, std::uint64_t wParam, std::int64_t lParam);
