/*
 * Runs queued tasks on a background thread with its own queue, or on the UI thread through GLib's
 * main context. PostIo and PostIoDelayed feed TIoThread, which starts at first use and runs one
 * task after another; PostUi wraps a task in a GLib source. An exception that leaves a task is
 * swallowed on either thread. OnUiThread answers false until SetUiThread has been called.
 */
#include "engine/webkit/IoThread.h"

#include <condition_variable>
#include <deque>
#include <glib.h>
#include <mutex>
#include <queue>
#include <thread>

namespace engine::wk {
namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
    Clock::time_point due;
    std::function<void()> task;
    // Reversed because priority_queue puts the largest on top: of tasks due at 100 and 200, the
    // one due at 100 comes first.
    bool operator<(const Timed& o) const { return due > o.due; }
};

class TIoThread {
public:
    // `thread_` is declared last, so the lock, the queues and the condition exist before Run
    // starts using them.
    TIoThread() : thread_([this] { Run(); }) { thread_.detach(); }
    void Post(std::function<void()> task, std::chrono::milliseconds delay) {
        {
            std::lock_guard g(lock_);
            if (delay.count() <= 0) ready_.push_back(std::move(task));
            else timed_.push({Clock::now() + delay, std::move(task)});
        }
        wake_.notify_one();
    }
    std::thread::id Id() const { return id_; }

private:
    void Run() {
        id_ = std::this_thread::get_id();
        std::unique_lock g(lock_);
        for (;;) {
            while (!timed_.empty() && timed_.top().due <= Clock::now()) {
                // top() gives a const reference, so the task is copied rather than moved.
                ready_.push_back(timed_.top().task);
                timed_.pop();
            }
            if (ready_.empty()) {
                if (timed_.empty()) wake_.wait(g);
                else wake_.wait_until(g, timed_.top().due);
                // Every wake-up starts the loop again, which covers spurious ones and a new timer
                // due before the one waited for.
                continue;
            }
            auto task = std::move(ready_.front());
            ready_.pop_front();
            // The task runs without the lock, so it can post further tasks itself.
            g.unlock();
            try { task(); } catch (...) {}
            g.lock();
        }
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> ready_;
    std::priority_queue<Timed> timed_;
    std::thread::id id_;
    std::thread thread_;
};

// Lives for the process: the thread is never joined, tasks may be pending at exit.
TIoThread& Io() {
    static auto* io = new TIoThread;
    return *io;
}

std::thread::id gUiThread;

}  // namespace

void PostIo(std::function<void()> task) { Io().Post(std::move(task), std::chrono::milliseconds(0)); }
void PostIoDelayed(std::function<void()> task, std::chrono::milliseconds delay) { Io().Post(std::move(task), delay); }
bool OnIoThread() { return std::this_thread::get_id() == Io().Id(); }

void PostUi(std::function<void()> task) {
    // The source owns this copy; its destroy notification deletes it after the single run, or if
    // the source is removed before that.
    auto* boxed = new std::function<void()>(std::move(task));
    // Always queued, also from the UI thread itself, so that callers see the same order and
    // "asynchronous" really is.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            try { (*static_cast<std::function<void()>*>(data))(); } catch (...) {}
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool OnUiThread() { return std::this_thread::get_id() == gUiThread; }
void SetUiThread() { gUiThread = std::this_thread::get_id(); }

}  // namespace engine::wk
