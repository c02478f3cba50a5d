#pragma once
// Page functions a page registered under a name, so that other views and the host can call
// them. Changed and searched only under the view list's lock: the search may run on any thread.
#include <cstdint>
#include <string>

#include "engine/CefValues.h"
#include "shared/CallContextInf.h"

class TMyBrowser;

// True when the name was new; a known name gets the new call number (false).
bool RegisterPageFunction(TMyBrowser& view, const std::string& name, std::int32_t callNo);
void ClearRegisteredFunctions(TMyBrowser& view);
// Under the list's lock, newest view first: the first view holding the name gets the message
// with the call number added. False when none does, its call number is 0 or it has no engine browser.
bool SendToRegisteredFunction(const std::string& name,
                              engine::CefRefPtr<engine::ICefProcessMessage> message);
// Page calls "RegisterFun" and "CallRegFun".
void PageRegisterFun(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageCallRegFun(const engine::ICefProcessMessage& message);
// The host's call of a registered function with its arguments.
bool CallRegisteredFunction(const std::string& name, IJsCallerInf* params);
