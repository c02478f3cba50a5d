/*
 * Delivers messages, calls and timers on the thread that owns them. A sender pushes an item under
 * the queue's lock and wakes an eventfd; the owner's GLib source then runs DispatchPending, which
 * passes items to Handle and fires due timers. A thread blocked in WaitServing polls the same
 * descriptor and goes on serving sent items. Handlers run with the queue's lock released, since
 * they may push, set timers or start nested loops. A process-wide table finds queues by thread id
 * and is replaced in a forked child.
 */
#include "platform/ThreadQueue.h"

#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/LocalWindows.h"
#include "platform/MessageLoop.h"
#include "platform/Window.h"

namespace platform::detail {

namespace {

// GLib allocates the block at the size given to g_source_new and hands back a GSource pointer, so
// base must stay first for the casts to hold.
struct QueueSource {
    GSource base;
    ThreadQueue* queue;
    gpointer tag;
};

// Tells GLib how long it may sleep: 0 with items pending or a timer due, -1 (no limit) without
// timers.
gboolean SourcePrepare(GSource* s, gint* timeout) {
    auto* q = reinterpret_cast<QueueSource*>(s)->queue;
    if (q->HasPending()) {
        *timeout = 0;
        return TRUE;
    }
    *timeout = q->NextTimerDelayMs();
    return *timeout == 0;
}

// A timer coming due does not make the descriptor readable, so the queue itself is asked as well.
gboolean SourceCheck(GSource* s) {
    auto* qs = reinterpret_cast<QueueSource*>(s);
    if (g_source_query_unix_fd(s, qs->tag) & G_IO_IN) return TRUE;
    return qs->queue->HasPending() || qs->queue->NextTimerDelayMs() == 0;
}

gboolean SourceDispatch(GSource* s, GSourceFunc, gpointer) {
    reinterpret_cast<QueueSource*>(s)->queue->DispatchPending();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs gQueueSourceFuncs = {SourcePrepare, SourceCheck, SourceDispatch, nullptr, nullptr, nullptr};

// Queues of this process by thread id. Replaced, not cleaned, in a forked child.
struct Registry {
    std::mutex lock;
    std::map<std::uint32_t, std::weak_ptr<ThreadQueue>> byThread;
    std::shared_ptr<ThreadQueue> main;
};
Registry* gRegistry = new Registry;
std::atomic<std::uint64_t> gForkGeneration{0};

// Shuts the queue down when its thread exits. After a fork the generations differ and the
// inherited queue is left alone, as its lock may be held by a thread the child does not have.
struct Holder {
    std::shared_ptr<ThreadQueue> queue;
    std::uint64_t generation = 0;
    ~Holder() {
        if (queue && generation == gForkGeneration.load()) queue->Shutdown();
    }
};
thread_local Holder tHolder;

std::mutex gErrorLock;
std::function<void(const std::string&)> gErrorHandler;

// Only the forking thread exists in the child. Raising the generation makes CurrentQueue build a
// new queue where a thread still holds one from before the fork.
void AfterForkInChild() {
    Registry* old = gRegistry;
    if (old->main) old->main->Abandon();
    gRegistry = new Registry;  // the parent's is left behind: its locks may be held by vanished threads
    gForkGeneration.fetch_add(1);
}

struct ForkHook {
    ForkHook() { pthread_atfork(nullptr, nullptr, AfterForkInChild); }
} gForkHook;

std::int64_t Now() { return GetClock().TickMs(); }

}  // namespace

std::uint64_t ForkGeneration() { return gForkGeneration.load(); }

void ReportDispatchError(const std::string& message) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> g(gErrorLock);
        // Copied so that the handler runs without the lock and may itself set another handler.
        handler = gErrorHandler;
    }
    if (handler) {
        try {
            handler(message);
        } catch (...) {
        }
    } else {
        std::fprintf(stderr, "Error:%s\n", message.c_str());
    }
}

ThreadQueue::ThreadQueue(std::uint32_t tid, GMainContext* context, bool ownsContext)
    : tid_(tid), context_(context), ownsContext_(ownsContext) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw ECorvane("message queue: eventfd failed");
    source_ = g_source_new(&gQueueSourceFuncs, sizeof(QueueSource));
    auto* qs = reinterpret_cast<QueueSource*>(source_);
    qs->queue = this;
    qs->tag = g_source_add_unix_fd(source_, wakeFd_, G_IO_IN);
    // Window procedures run nested loops (modal windows, "process messages").
    g_source_set_can_recurse(source_, TRUE);
    g_source_set_name(source_, "window messages");
    g_source_attach(source_, context_);
}

ThreadQueue::~ThreadQueue() {
    if (source_) {
        // Destroying detaches the source from its context, and the unref gives up the queue's own
        // reference. Both come before the close, so GLib is not left polling a closed descriptor.
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    if (ownsContext_ && context_) g_main_context_unref(context_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ThreadQueue::Abandon() {
    // In a forked child: the source must stop reading the descriptor shared with the parent.
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
}

// Writes only for the first wake since the last drain; further ones are covered by the count still
// unread in the eventfd.
void ThreadQueue::Wake() {
    if (woken_.exchange(true)) return;
    std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

void ThreadQueue::DrainWake() {
    // Read first, then clear: every caller looks at the queue after draining, so a wake that
    // falls in between is not lost.
    std::uint64_t value;
    if (wakeFd_ >= 0) (void)!::read(wakeFd_, &value, sizeof value);
    woken_.store(false);
}

bool ThreadQueue::PushSent(QueueItem item) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Tested under the same lock as the push, so an item is either refused here or in place
        // for Shutdown to answer.
        if (dead_) return false;
        sent_.push_back(std::move(item));
    }
    Wake();
    return true;
}

bool ThreadQueue::PushPosted(QueueItem item) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (dead_) return false;
        posted_.push_back(std::move(item));
    }
    Wake();
    return true;
}

bool ThreadQueue::HasPending() {
    std::lock_guard<std::mutex> g(lock_);
    return !sent_.empty() || !posted_.empty();
}

int ThreadQueue::NextTimerDelayMs() {
    std::lock_guard<std::mutex> g(lock_);
    if (timers_.empty()) return -1;
    std::int64_t due = timers_.front().due;
    for (auto& t : timers_) due = std::min(due, t.due);
    std::int64_t delay = due - Now();
    if (delay <= 0) return 0;
    // The cap keeps the value within int. A longer delay just makes the loop wake early and ask
    // again.
    return static_cast<int>(std::min<std::int64_t>(delay, 1 << 30));
}

// Runs one item, then answers a waiting sender: through its SendState in this process, through
// remoteReply in another. An exception from a call travels back with the reply, or is reported
// when nobody waits.
void ThreadQueue::Handle(QueueItem& item) {
    LRESULT result = 0;
    MessageError error = MessageError::None;
    std::exception_ptr exception;
    switch (item.kind) {
        case QueueItem::Kind::Quit: {
            std::vector<GMainLoop*> loops;
            {
                std::lock_guard<std::mutex> g(lock_);
                quit_ = true;
                exitCode_ = static_cast<int>(item.wParam);
                // The list is copied so that nested loops can be told to end outside the lock.
                // quit_ stays set until ResetQuit.
                loops = loops_;
            }
            for (auto* l : loops) g_main_loop_quit(l);
            break;
        }
        case QueueItem::Kind::Call:
            try {
                if (item.call) item.call();
            } catch (...) {
                if (item.reply) {
                    exception = std::current_exception();
                } else {
                    try {
                        throw;
                    } catch (const std::exception& e) {
                        ReportDispatchError(e.what());
                    } catch (...) {
                        ReportDispatchError("unknown exception");
                    }
                }
            }
            break;
        case QueueItem::Kind::Message:
            result = DeliverQueued(item, tid_, &error);
            break;
    }
    if (item.reply) {
        auto reply = std::move(item.reply);
        reply->result = result;
        reply->error = error;
        reply->exception = exception;
        // Fetched before done is set, because the sender may go on as soon as it sees done. The
        // release store publishes the result, error and exception written above to a thread that
        // loads done with acquire.
        auto waiter = reply->waiter;
        reply->done.store(true, std::memory_order_release);
        if (waiter) waiter->Wake();
    } else if (item.remoteReply) {
        item.remoteReply(result, error);
    }
}

bool ThreadQueue::ServeOneSent() {
    QueueItem item;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (sent_.empty()) return false;
        item = std::move(sent_.front());
        sent_.pop_front();
    }
    Handle(item);
    return true;
}

void ThreadQueue::DispatchPending() {
    DrainWake();
    while (ServeOneSent()) {
    }
    std::size_t count;
    {
        std::lock_guard<std::mutex> g(lock_);
        count = posted_.size();
    }
    // Only what was queued before this turn, so that a handler that posts again cannot starve
    // the rest of the loop.
    for (std::size_t i = 0; i < count; ++i) {
        QueueItem item;
        {
            std::lock_guard<std::mutex> g(lock_);
            // A nested loop inside a handler may already have taken some of the counted items.
            if (posted_.empty()) break;
            item = std::move(posted_.front());
            posted_.pop_front();
        }
        Handle(item);
        while (ServeOneSent()) {
        }
    }
    FireDueTimers();
}

// Tests done again after each served item, since serving may have fulfilled it. The deadline
// counts only once no sent item is left, so a due answer or message goes before a timeout. Posted
// items and timers are not served here.
ThreadQueue::WaitResult ThreadQueue::WaitServing(const std::function<bool()>& done, int fd, std::int64_t deadline) {
    for (;;) {
        if (done()) return WaitResult::Done;
        if (ServeOneSent()) continue;
        int timeout = -1;
        if (deadline >= 0) {
            std::int64_t left = deadline - Now();
            if (left <= 0) return WaitResult::Timeout;
            timeout = static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
        }
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd, POLLIN, 0}};
        int n = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
        if (n > 0 && (fds[0].revents & POLLIN)) DrainWake();
        // Any event ends the wait, hang-up and error included; otherwise poll would return at once
        // again and the loop would spin.
        if (n > 0 && fd >= 0 && fds[1].revents) return WaitResult::FdReady;
    }
}

std::uintptr_t ThreadQueue::SetTimer(HWND hwnd, std::uintptr_t id, UINT intervalMs, TimerProc proc) {
    std::lock_guard<std::mutex> g(lock_);
    if (hwnd == 0) {
        id = nextThreadTimer_++;
        // The counter skips 0 when it wraps, since callers read 0 as no timer.
        if (nextThreadTimer_ == 0) nextThreadTimer_ = 1;
    }
    std::int64_t due = Now() + intervalMs;
    for (auto& t : timers_) {
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = intervalMs;
            t.due = due;
            t.order = ++timerOrder_;
            // A new stamp makes a copy that FireDueTimers took earlier count as out of date.
            t.stamp = timerOrder_;
            t.proc = std::move(proc);
            Wake();
            return id;
        }
    }
    ++timerOrder_;
    timers_.push_back(Timer{hwnd, id, intervalMs, due, timerOrder_, timerOrder_, std::move(proc)});
    // Makes the loop work out its sleep anew, as this timer may be due sooner than the others.
    // Wake does not take lock_, so it may be called while holding it.
    Wake();
    return id;
}

bool ThreadQueue::KillTimer(HWND hwnd, std::uintptr_t id) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

void ThreadQueue::KillWindowTimers(HWND hwnd) {
    std::lock_guard<std::mutex> g(lock_);
    std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
}

// Works on copies, sorted by due time and then by when they were last set or fired, so that a
// timer function can set and kill timers while the list is walked.
void ThreadQueue::FireDueTimers() {
    std::vector<Timer> due;
    {
        std::lock_guard<std::mutex> g(lock_);
        std::int64_t now = Now();
        for (auto& t : timers_)
            if (t.due <= now) due.push_back(t);
    }
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (auto& t : due) {
        {
            // Still set, and not set again since it was found due?
            std::lock_guard<std::mutex> g(lock_);
            auto it = std::find_if(timers_.begin(), timers_.end(),
                                   [&](const Timer& x) { return x.hwnd == t.hwnd && x.id == t.id && x.stamp == t.stamp; });
            if (it == timers_.end()) continue;
            // Counted from now, so missed periods are dropped: a 100 ms timer due at 1000 but
            // served at 1350 is next due at 1450.
            it->due = Now() + it->interval;
            it->order = ++timerOrder_;
        }
        if (t.proc) {
            try {
                t.proc(t.hwnd, t.id);
            } catch (const std::exception& e) {
                ReportDispatchError(e.what());
            } catch (...) {
                ReportDispatchError("unknown exception");
            }
        } else if (auto w = FindLocalWindow(t.hwnd)) {
            if (w->tid == tid_) CallProcedure(*w, WM_TIMER, t.id, 0, ::getpid(), false);
        }
    }
}

// A Quit item ends the loops listed here, so a loop must be popped before it is freed.
void ThreadQueue::PushLoop(GMainLoop* loop) {
    std::lock_guard<std::mutex> g(lock_);
    loops_.push_back(loop);
}

void ThreadQueue::PopLoop(GMainLoop* loop) {
    std::lock_guard<std::mutex> g(lock_);
    std::erase(loops_, loop);
}

std::size_t ThreadQueue::LoopDepth() {
    std::lock_guard<std::mutex> g(lock_);
    return loops_.size();
}

bool ThreadQueue::QuitRequested() {
    std::lock_guard<std::mutex> g(lock_);
    return quit_;
}

int ThreadQueue::ExitCode() {
    std::lock_guard<std::mutex> g(lock_);
    return exitCode_;
}

void ThreadQueue::ResetQuit() {
    std::lock_guard<std::mutex> g(lock_);
    quit_ = false;
}

// Sets dead_ in the same locked step that takes the sent items, so none can slip in afterwards.
// Their senders are answered with InvalidWindow outside the lock; posted items and timers are
// simply dropped.
void ThreadQueue::Shutdown() {
    ForgetThreadWindows(tid_);
    std::deque<QueueItem> sent;
    {
        std::lock_guard<std::mutex> g(lock_);
        dead_ = true;
        sent.swap(sent_);
        posted_.clear();
        timers_.clear();
    }
    for (auto& item : sent) {
        if (item.reply) {
            auto waiter = item.reply->waiter;
            item.reply->error = MessageError::InvalidWindow;
            item.reply->done.store(true, std::memory_order_release);
            if (waiter) waiter->Wake();
        } else if (item.remoteReply) {
            item.remoteReply(0, MessageError::InvalidWindow);
        }
    }
}

std::shared_ptr<ThreadQueue> MainQueue() {
    Registry* r = gRegistry;
    std::lock_guard<std::mutex> g(r->lock);
    if (!r->main) {
        // The default context belongs to GLib, hence false for ownership.
        r->main = std::make_shared<ThreadQueue>(MainThreadId(), g_main_context_default(), false);
        r->byThread[r->main->Tid()] = r->main;
    }
    return r->main;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (IsMainThread()) return MainQueue();
    std::uint64_t generation = gForkGeneration.load();
    // The holder keeps the queue alive for its thread, while the table gets only a weak entry for
    // QueueOfThread.
    if (!tHolder.queue || tHolder.generation != generation) {
        auto q = std::make_shared<ThreadQueue>(GetCurrentThreadId(), g_main_context_new(), true);
        tHolder.queue = q;
        tHolder.generation = generation;
        Registry* r = gRegistry;
        std::lock_guard<std::mutex> g(r->lock);
        r->byThread[q->Tid()] = q;
    }
    return tHolder.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(std::uint32_t tid) {
    if (tid == MainThreadId()) return MainQueue();
    Registry* r = gRegistry;
    std::lock_guard<std::mutex> g(r->lock);
    auto it = r->byThread.find(tid);
    if (it == r->byThread.end()) return nullptr;
    auto q = it->second.lock();
    // The thread has gone, so its stale entry is removed on the way.
    if (!q) r->byThread.erase(it);
    return q;
}

}  // namespace platform

namespace platform {

void SetDispatchErrorHandler(std::function<void(const std::string& message)> handler) {
    std::lock_guard<std::mutex> g(detail::gErrorLock);
    detail::gErrorHandler = std::move(handler);
}

}  // namespace platform
