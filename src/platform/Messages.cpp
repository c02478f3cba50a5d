/*
 * Delivers a window message by one of three routes: a direct procedure call on the window's own
 * thread, the queue of another thread in this process, or the socket of another process. Sends and
 * posts look for a local window first and ask the window table for the owning process only when
 * there is none. A send between threads waits on a SendState shared with the queued item, while
 * the waiter's queue goes on serving. Failures are recorded per thread, and a new send or post
 * clears the record first.
 */
#include "platform/Messages.h"

#include <atomic>

#include "platform/Clock.h"
#include "platform/LocalWindows.h"
#include "platform/MessageTransport.h"
#include "platform/Process.h"
#include "platform/ThreadQueue.h"
#include "platform/Window.h"
#include "platform/WindowTable.h"

namespace platform {

using namespace detail;

namespace {

thread_local MessageError tLastError = MessageError::None;
std::atomic<UINT> gCrossProcessTimeout{10000};

bool Fail(MessageError e) {
    tLastError = e;
    return false;
}

// localTimeout < 0: wait as long as the window's thread takes (threads of one process).
bool Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::int64_t localTimeout, std::int64_t remoteTimeout,
          LRESULT* result) {
    tLastError = MessageError::None;
    *result = 0;
    if (auto w = FindLocalWindow(hwnd)) {
        // A same-thread call runs to its end, whatever localTimeout says.
        if (w->tid == GetCurrentThreadId()) {
            *result = CallProcedure(*w, msg, wParam, lParam, CurrentPid(), false);
            return true;
        }
        auto target = w->queue.lock();
        if (!target) return Fail(MessageError::InvalidWindow);
        // Shared rather than kept on this stack, because a sender that times out returns while its
        // item may still be queued or in handling.
        auto state = std::make_shared<SendState>();
        state->waiter = CurrentQueue();
        QueueItem item;
        item.hwnd = hwnd;
        item.msg = msg;
        item.wParam = wParam;
        item.lParam = lParam;
        item.senderPid = CurrentPid();
        item.reply = state;
        if (!target->PushSent(std::move(item))) return Fail(MessageError::InvalidWindow);
        std::int64_t deadline = localTimeout < 0 ? -1 : GetClock().TickMs() + localTimeout;
        // The acquire load keeps the reads of error and result below from being made ahead of
        // done.
        auto waited = state->waiter->WaitServing([&] { return state->done.load(std::memory_order_acquire); }, -1, deadline);
        if (waited == ThreadQueue::WaitResult::Timeout) return Fail(MessageError::Timeout);
        if (state->error != MessageError::None) return Fail(state->error);
        *result = state->result;
        return true;
    }
    std::uint32_t pid = 0;
    try {
        pid = GetWindowTable().OwnerPid(hwnd);
    } catch (const std::exception&) {
        return Fail(MessageError::Transport);
    }
    // The table can still name this process for a window that FindLocalWindow does not know; such
    // a handle counts as invalid instead of going out to the own socket.
    if (pid == 0 || pid == CurrentPid()) return Fail(MessageError::InvalidWindow);
    RemoteMessage m;
    m.pid = pid;
    m.hwnd = hwnd;
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    // A pointer means nothing in another process, so the structure is taken apart here. copyBytes
    // still borrows the caller's buffer, and a null lpData forces the length to 0 whatever cbData
    // says.
    if (msg == WM_COPYDATA && lParam != 0) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        m.copyCode = data->dwData;
        m.copyBytes = static_cast<const std::uint8_t*>(data->lpData);
        m.copyLength = data->lpData ? data->cbData : 0;
    }
    MessageError error = MessageError::None;
    if (!SendRemote(m, remoteTimeout, result, &error)) return Fail(error);
    return true;
}

}  // namespace

MessageError LastMessageError() { return tLastError; }

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Send(hwnd, msg, wParam, lParam, -1, gCrossProcessTimeout.load(), &result);
    return result;
}

bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs, LRESULT* result) {
    LRESULT r = 0;
    // UINT is unsigned, so no value selects the unlimited wait: 0xFFFFFFFF becomes a limit of
    // 4294967295 ms, not -1.
    bool ok = Send(hwnd, msg, wParam, lParam, timeoutMs, timeoutMs, &r);
    if (result) *result = r;
    return ok;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    tLastError = MessageError::None;
    // Tested before the broadcast branch, so WM_COPYDATA to HWND_BROADCAST is refused as well.
    if (msg == WM_COPYDATA) return Fail(MessageError::Refused);  // its bytes would be gone by then
    if (hwnd == HWND_BROADCAST) return BroadcastSystemMessage(BSF_POSTMESSAGE, nullptr, msg, wParam, lParam) > 0;
    if (auto w = FindLocalWindow(hwnd)) {
        auto target = w->queue.lock();
        QueueItem item;
        item.hwnd = hwnd;
        item.msg = msg;
        item.wParam = wParam;
        item.lParam = lParam;
        item.senderPid = CurrentPid();
        if (!target || !target->PushPosted(std::move(item))) return Fail(MessageError::InvalidWindow);
        return true;
    }
    std::uint32_t pid = 0;
    try {
        pid = GetWindowTable().OwnerPid(hwnd);
    } catch (const std::exception&) {
        return Fail(MessageError::Transport);
    }
    if (pid == 0 || pid == CurrentPid()) return Fail(MessageError::InvalidWindow);
    RemoteMessage m;
    m.pid = pid;
    m.hwnd = hwnd;
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    MessageError error = MessageError::None;
    if (!PostRemote(m, &error)) return Fail(error);
    return true;
}

void PostQuitMessage(int exitCode) { PostThreadQuit(GetCurrentThreadId(), exitCode); }

bool PostThreadQuit(std::uint32_t threadId, int exitCode) {
    auto q = threadId == GetCurrentThreadId() ? CurrentQueue() : QueueOfThread(threadId);
    if (!q) return false;
    QueueItem item;
    item.kind = QueueItem::Kind::Quit;
    // Widened with its sign first, so that -1 becomes all one bits and narrows back to -1.
    item.wParam = static_cast<WPARAM>(static_cast<std::int64_t>(exitCode));
    return q->PushPosted(std::move(item));
}

UINT RegisterWindowMessage(const std::string& name) {
    try {
        return GetWindowTable().RegisterMessage(name);
    } catch (const std::exception&) {
        return 0;
    }
}

long BroadcastSystemMessage(UINT flags, UINT*, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::vector<WindowFacts> all;
    try {
        // The list is fixed before the first delivery: windows created during the loop are left
        // out, and one that closes meanwhile only fails its own delivery.
        all = GetWindowTable().TopLevel();
    } catch (const std::exception&) {
        return -1;
    }
    std::uint32_t own = CurrentPid();
    for (const auto& f : all) {
        if ((flags & BSF_IGNORECURRENTTASK) && f.pid == own) continue;
        if (flags & BSF_POSTMESSAGE) {
            PostMessage(f.handle, msg, wParam, lParam);
        } else {
            LRESULT ignored = 0;
            // Both limits are set, so a window on another thread of this process cannot block the
            // broadcast for good, as it could with SendMessage. The limits add up: three silent
            // windows at 10000 ms take about 30 seconds.
            Send(f.handle, msg, wParam, lParam, gCrossProcessTimeout.load(), gCrossProcessTimeout.load(), &ignored);
        }
    }
    // Drops errors left by single windows; 1 means that the list was read and gone through, not
    // that each window took the message.
    tLastError = MessageError::None;
    return 1;
}

std::uint32_t MessageSenderPid() { return CurrentSenderPid(); }
bool InSendMessage() { return CurrentInSend(); }

void SetCrossProcessSendTimeout(UINT timeoutMs) { gCrossProcessTimeout.store(timeoutMs); }
UINT GetCrossProcessSendTimeout() { return gCrossProcessTimeout.load(); }

}  // namespace platform
