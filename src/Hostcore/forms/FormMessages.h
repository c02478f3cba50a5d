#pragma once
// Numbers of the window messages the framework's windows answer or send.
#include <cstddef>
#include <cstdint>

#include "Hostcore/startup/ClassRoom.h"  // WM_BRING_FRONT

inline constexpr std::uint32_t WM_START_WINDOW_DRAG = 1135;
inline constexpr std::uint32_t WM_OPEN_IN_NEW_FORM = 2029;
inline constexpr std::uint32_t WM_CALLER_COMMAND = 2033;
inline constexpr std::uint32_t WM_PAGE_LOADED = 2036;
inline constexpr std::uint32_t WM_SHOW_WEB_FORM = 2039;
inline constexpr std::uint32_t WM_SET_WEB_FORM_SIZE = 2040;
inline constexpr std::uint32_t WM_RESET_SHADOW = 2028;
inline constexpr std::uint32_t WM_FIT_WORK_AREA = 6026;
inline constexpr std::uint32_t WM_LAYOUT_CAPTION_BUTTONS = 6028;
inline constexpr std::uint32_t WM_AUTO_TEST = 6029;
inline constexpr std::uint32_t WM_BROWSER_CLOSED = 6034;
inline constexpr std::uint32_t WM_SET_MODAL_RESULT = 6035;
inline constexpr std::uint32_t WM_QUERY_POPOUT = 6116;

// Answer of WM_OPEN_IN_NEW_FORM when no window shows the URL.
inline constexpr std::intptr_t kOpenInNewFormFailed = -1;

// From caller programs (CallerMessages.cpp).
inline constexpr std::uint64_t COPYDATA_OPEN_URL = 2035;
inline constexpr std::uint32_t WM_FOCUS_WEB_FORM = 2037;
inline constexpr std::uint32_t WM_GET_WEB_ID = 2038;
inline constexpr std::uint32_t WM_ANNOUNCE_HANDLE = 3025;
inline constexpr std::uint32_t WM_OPEN_NEW_BROWSER = 3026;
inline constexpr std::uint32_t WM_CLOSE_WEB_FORM = 3027;
inline constexpr std::uint32_t WM_HIDE_SHOW_WEB_FORM = 3029;
inline constexpr std::uint32_t WM_NAVIGATE_URL = 3030;
inline constexpr std::uint32_t WM_REGISTER_PARENT_PROC = 3031;
inline constexpr std::uint32_t WM_SET_OPEN_OPTION = 3033;
inline constexpr std::uint32_t WM_RUN_PASCAL_SCRIPT = 6036;

// WM_CLOSE_WEB_FORM's wParam: free at once without the close handlers; only allow closing.
inline constexpr std::uintptr_t kCloseFreeAtOnce = 484848;
inline constexpr std::uintptr_t kCloseOnlyAllow = 999999999;
// The host's buffer for WM_RUN_PASCAL_SCRIPT's error text, terminator included.
inline constexpr std::size_t kRunScriptErrorBuffer = 102500;
