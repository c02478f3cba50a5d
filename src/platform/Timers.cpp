/*
 * Passes timer calls to the queue that will run them: the calling thread's when there is no
 * window, otherwise that of the window's thread.
 */
#include "platform/Timers.h"

#include "platform/LocalWindows.h"
#include "platform/ThreadQueue.h"

namespace platform {

using namespace detail;

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT intervalMs, TimerProc proc) {
    if (hwnd == 0) return CurrentQueue()->SetTimer(0, 0, intervalMs, std::move(proc));
    auto w = FindLocalWindow(hwnd);
    if (!w) return 0;
    // The window refers to its queue weakly, so 0 is also the answer once that queue is gone.
    auto q = w->queue.lock();
    if (!q) return 0;
    return q->SetTimer(hwnd, id, intervalMs, std::move(proc));
}

bool KillTimer(HWND hwnd, std::uintptr_t id) {
    if (hwnd == 0) return CurrentQueue()->KillTimer(0, id);
    auto w = FindLocalWindow(hwnd);
    if (!w) return false;
    auto q = w->queue.lock();
    return q && q->KillTimer(hwnd, id);
}

}  // namespace platform
