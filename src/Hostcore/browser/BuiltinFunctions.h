#pragma once
// The built-in page functions the dispatcher answers itself (its table in PageCallDispatch.cpp).
// Each acts for `view` on one call message; trust has been checked by the dispatcher.
#include "engine/CefValues.h"

class TMyBrowser;

using TBuiltinCall = void (*)(TMyBrowser& view, const engine::ICefProcessMessage& message);

// Window commands and window facts (BuiltinWindowFunctions.cpp).
void PageMoveWindow(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageMax(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageMin(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageClose(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageQueryInfo(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageModalResult(TMyBrowser& view, const engine::ICefProcessMessage& message);
// Show and PopBubble (BuiltinShowForm.cpp).
void PageShow(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PagePopBubble(TMyBrowser& view, const engine::ICefProcessMessage& message);
// ScreenSnapshot (BuiltinSnapshot.cpp).
void PageScreenSnapshot(TMyBrowser& view, const engine::ICefProcessMessage& message);
// LoadScript, RunScript, CallScript (BuiltinScriptFunctions.cpp).
void PageLoadScript(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageRunScript(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageCallScript(TMyBrowser& view, const engine::ICefProcessMessage& message);
// OpenRkbrowser, OpenApp (BuiltinProgramFunctions.cpp).
void PageOpenRkbrowser(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageOpenApp(TMyBrowser& view, const engine::ICefProcessMessage& message);
// GetControlParams, SetControlParams (BuiltinSettingsFunctions.cpp).
void PageGetControlParams(TMyBrowser& view, const engine::ICefProcessMessage& message);
void PageSetControlParams(TMyBrowser& view, const engine::ICefProcessMessage& message);
