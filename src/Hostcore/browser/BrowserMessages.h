#pragma once
// Numbers of the window messages a browser view answers.
#include <cstdint>

inline constexpr std::uint32_t WM_EXECUTE_SCRIPT = 2025;
inline constexpr std::uint32_t WM_LOAD_URL = 2026;
inline constexpr std::uint32_t WM_LOAD_FAILED = 2027;
inline constexpr std::uint32_t WM_CALL_JS_FUNCTION = 2029;
inline constexpr std::uint32_t WM_RUNTIME_DOWNLOAD_FAILED = 2030;
inline constexpr std::uint32_t WM_NOTIFY_LOAD_END = 2031;
inline constexpr std::uint32_t WM_SAVE_TEXT_URL = 3032;
