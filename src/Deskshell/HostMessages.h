#pragma once
// Window messages the host program sends to the framework's windows and to its own.
#include "platform/WinTypes.h"

// To a browser view: wParam the call number, lParam the reply as zero-terminated text.
inline constexpr platform::UINT WM_CALL_JS_FUNCTION = 2029;
// To a framework window: show it (both parameters 1).
inline constexpr platform::UINT WM_SHOW_WEB_FORM = 2039;
// To the host's context window, from itself: show the login form.
inline constexpr platform::UINT WM_CTX_OPEN_LOGIN = 2025;
// To the host's context window, from its own WM_COPYDATA handler: wParam points at the login text.
inline constexpr platform::UINT WM_CTX_LOGIN_HANDOVER = 2027;

// What the framework's windows answer when they handled a message.
inline constexpr platform::LRESULT kMessageDone = 100;
