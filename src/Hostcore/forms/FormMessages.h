#pragma once
// Numbers of the window messages the framework's windows answer or send.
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
