#pragma once
// Classic window-message types and numbers, kept so that callers can pass them through unchanged.
#include <cstdint>

namespace platform {

// A window handle: a 32-bit number, unique among the user's processes; 0 is no window.
// (shared/SharedRecords.h defines the same alias for the records.)
using HWND = std::uint32_t;
using UINT = std::uint32_t;
using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;

constexpr HWND HWND_BROADCAST = 0xFFFF;

enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_SHOWWINDOW = 0x0018,
    WM_COPYDATA = 0x004A,
    WM_NCHITTEST = 0x0084,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
    WM_APP = 0x8000,
};

// RegisterWindowMessage answers numbers in this range.
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9 };

// SendMessageTimeout flags.
enum : UINT { SMTO_NORMAL = 0x0, SMTO_BLOCK = 0x1, SMTO_ABORTIFHUNG = 0x2 };

// BroadcastSystemMessage flags and recipients.
enum : UINT {
    BSF_QUERY = 0x1,
    BSF_IGNORECURRENTTASK = 0x2,
    BSF_POSTMESSAGE = 0x10,
    BSM_ALLCOMPONENTS = 0x0,
    BSM_APPLICATIONS = 0x8,
};

// The record of WM_COPYDATA (lParam points at it, wParam is the sending window). Between
// processes the bytes travel and the receiver gets its own record for the length of the call.
struct COPYDATASTRUCT {
    std::uint64_t dwData = 0;  // the sender's code
    std::uint32_t cbData = 0;  // number of bytes at lpData
    const void* lpData = nullptr;
};

}  // namespace platform
