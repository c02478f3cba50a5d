#pragma once
// This process's windows (internal to the window layer): handle -> procedure and thread.
#include <cstdint>
#include <memory>

#include "platform/ThreadQueue.h"
#include "platform/WindowProc.h"

namespace platform::detail {

struct LocalWindow {
    HWND handle = 0;
    WindowProc* proc = nullptr;
    std::unique_ptr<WindowProc> owned;
    std::weak_ptr<ThreadQueue> queue;
    std::uint32_t tid = 0;
};

std::shared_ptr<LocalWindow> FindLocalWindow(HWND hwnd);

// Calls the procedure on the window's own thread with the sender known to MessageSenderPid and
// InSendMessage; an escaping exception is reported and answered with 0.
LRESULT CallProcedure(LocalWindow& window, UINT msg, WPARAM wParam, LPARAM lParam, std::uint32_t senderPid,
                      bool inSend);

// Delivers a queued message on the thread `tid`; *error tells why it was not delivered.
LRESULT DeliverQueued(QueueItem& item, std::uint32_t tid, MessageError* error);

// The thread has ended: its windows leave the table without WM_DESTROY.
void ForgetThreadWindows(std::uint32_t tid);

}  // namespace platform::detail

namespace platform::detail {
void AddLocalWindow(std::shared_ptr<LocalWindow> window);
std::shared_ptr<LocalWindow> RemoveLocalWindow(HWND hwnd);
std::uint32_t CurrentSenderPid();
bool CurrentInSend();
}  // namespace platform::detail
