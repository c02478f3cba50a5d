#pragma once
// Window timers: WM_TIMER (wParam = the timer id) to the window, or a function, on the window's
// (or the calling) thread, from that thread's message loop. Timers never fire in bursts: the next
// time is counted from the firing.
#include <cstdint>
#include <functional>

#include "platform/WinTypes.h"

namespace platform {

using TimerProc = std::function<void(HWND hwnd, std::uintptr_t id)>;

// With a window: (re)starts timer `id` of that window and answers `id` (0 for no window of this
// process). Without a window (hwnd 0): a timer of the calling thread with a new id, answered.
// With a `proc`, the function is called instead of posting WM_TIMER. An interval of 0 fires at
// the next loop turn.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT intervalMs, TimerProc proc = {});
bool KillTimer(HWND hwnd, std::uintptr_t id);

}  // namespace platform
