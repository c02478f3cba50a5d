#pragma once
// A thread's message queue (internal to the window layer): messages sent to the thread's windows
// (served first, also while the thread itself waits in a send), posted messages in order, calls
// from other threads, WM_QUIT and the thread's timers. It is a source of the thread's GLib context.
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Messages.h"
#include "platform/Timers.h"
#include "platform/WinTypes.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GSource GSource;

namespace platform::detail {

class ThreadQueue;

// A sender in this process waiting for its answer.
struct SendState {
    std::atomic<bool> done{false};
    LRESULT result = 0;
    MessageError error = MessageError::None;
    std::exception_ptr exception;
    std::shared_ptr<ThreadQueue> waiter;
};

struct QueueItem {
    enum class Kind { Message, Call, Quit };
    Kind kind = Kind::Message;
    HWND hwnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t senderPid = 0;
    bool remote = false;                                     // from another process
    bool hasCopyData = false;                                // WM_COPYDATA bytes from another process
    std::uint64_t copyCode = 0;
    std::vector<std::uint8_t> copyBytes;
    std::function<void()> call;                              // Kind::Call
    std::shared_ptr<SendState> reply;                        // waiting sender in this process
    std::function<void(LRESULT, MessageError)> remoteReply;  // waiting sender in another process
};

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    ThreadQueue(std::uint32_t tid, GMainContext* context, bool ownsContext);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    std::uint32_t Tid() const { return tid_; }
    GMainContext* Context() const { return context_; }

    // False when the thread has ended (the item is answered as for no window).
    bool PushSent(QueueItem item);
    bool PushPosted(QueueItem item);

    // On the owning thread: serves one sent item; false when there was none.
    bool ServeOneSent();
    // On the owning thread: sent items, then the posted ones queued so far, then due timers.
    void DispatchPending();
    bool HasPending();
    // Milliseconds until the next timer (0 when due, -1 without timers).
    int NextTimerDelayMs();

    enum class WaitResult { Done, FdReady, Timeout };
    // On the owning thread: waits until done() holds, `fd` (if >= 0) is readable or the tick
    // `deadline` (-1 = none) passes, serving sent items meanwhile.
    WaitResult WaitServing(const std::function<bool()>& done, int fd, std::int64_t deadline);

    std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT intervalMs, TimerProc proc);
    bool KillTimer(HWND hwnd, std::uintptr_t id);
    void KillWindowTimers(HWND hwnd);

    void PushLoop(GMainLoop* loop);
    void PopLoop(GMainLoop* loop);
    std::size_t LoopDepth();
    bool QuitRequested();
    int ExitCode();
    void ResetQuit();

    // The thread has ended: pending senders get "no window", nothing more is queued.
    void Shutdown();
    // After a fork: forget the GLib source without touching the parent's descriptors' readers.
    void Abandon();

private:
    struct Timer {
        HWND hwnd;
        std::uintptr_t id;
        UINT interval;
        std::int64_t due;
        std::uint64_t order;
        std::uint64_t stamp;  // changes when the timer is set again
        TimerProc proc;
    };

    void Wake();
    void DrainWake();
    void Handle(QueueItem& item);
    void FireDueTimers();

    const std::uint32_t tid_;
    GMainContext* context_;
    bool ownsContext_;
    GSource* source_ = nullptr;
    int wakeFd_ = -1;
    std::atomic<bool> woken_{false};

    std::mutex lock_;
    std::deque<QueueItem> sent_;
    std::deque<QueueItem> posted_;
    std::vector<Timer> timers_;
    std::uint64_t timerOrder_ = 0;
    std::uintptr_t nextThreadTimer_ = 1;
    std::vector<GMainLoop*> loops_;
    bool quit_ = false;
    int exitCode_ = 0;
    bool dead_ = false;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a thread of this process; the main thread's is made on demand, others only exist
// once their thread has used the window layer.
std::shared_ptr<ThreadQueue> QueueOfThread(std::uint32_t tid);
std::shared_ptr<ThreadQueue> MainQueue();

// Counts forks, so that a child starts afresh (set by the child's fork handler).
std::uint64_t ForkGeneration();

void ReportDispatchError(const std::string& message);

}  // namespace platform::detail
