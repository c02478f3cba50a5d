/*
 * Runs GLib main loops over the calling thread's queue context, both the outer loop and nested
 * modal ones. Each loop is pushed on the thread's queue while it runs, and a quit already
 * requested keeps it from running at all. The main thread is known by its id, which the
 * loop-ending call uses as its target.
 */
#include "platform/MessageLoop.h"

#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/Messages.h"
#include "platform/ThreadQueue.h"
#include "platform/Window.h"

namespace platform {

using namespace detail;

namespace {

// 0 means that no thread was named.
std::atomic<std::uint32_t> gMainThread{0};

struct ForkReset {
    ForkReset() {
        // The named thread's id means nothing in a forked child, so the child falls back to its
        // process id, which on Linux is the id of its first thread.
        pthread_atfork(nullptr, nullptr, [] { gMainThread.store(0); });
    }
} gForkReset;

}  // namespace

void SetMainThread() { gMainThread.store(GetCurrentThreadId()); }

std::uint32_t MainThreadId() {
    std::uint32_t tid = gMainThread.load();
    return tid != 0 ? tid : static_cast<std::uint32_t>(::getpid());
}

bool IsMainThread() { return GetCurrentThreadId() == MainThreadId(); }

GMainContext* ThreadMainContext() { return CurrentQueue()->Context(); }

int RunMessageLoop() {
    auto q = CurrentQueue();
    GMainLoop* loop = g_main_loop_new(q->Context(), FALSE);
    q->PushLoop(loop);
    if (!q->QuitRequested()) g_main_loop_run(loop);
    q->PopLoop(loop);
    g_main_loop_unref(loop);
    // Read before ResetQuit. In an inner loop the request stays, so that the outer loops end too.
    int code = q->ExitCode();
    // The next loop of this thread starts afresh.
    if (q->LoopDepth() == 0) q->ResetQuit();
    return code;
}

void QuitMainLoop(int exitCode) { PostThreadQuit(MainThreadId(), exitCode); }

bool QuitRequested() { return CurrentQueue()->QuitRequested(); }

void ProcessPendingMessages() {
    GMainContext* context = CurrentQueue()->Context();
    // Bounded, since a source that is always ready (a timer of 0 ms) would never let it end.
    for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
    }
}

// Guarded by `lock`, since Quit may come from another thread. `quit` remembers a Quit that came
// while no loop was set.
struct NestedLoop::State {
    std::mutex lock;
    GMainLoop* loop = nullptr;
    bool quit = false;
};

NestedLoop::NestedLoop() : state_(new State) {}

NestedLoop::~NestedLoop() { delete state_; }

void NestedLoop::Run() {
    auto q = CurrentQueue();
    GMainLoop* loop = g_main_loop_new(q->Context(), FALSE);
    {
        std::lock_guard<std::mutex> g(state_->lock);
        // An earlier Quit is used up here: this Run returns at once and the next one runs
        // normally.
        if (state_->quit) {
            state_->quit = false;
            g_main_loop_unref(loop);
            return;
        }
        state_->loop = loop;
    }
    q->PushLoop(loop);
    if (!q->QuitRequested()) g_main_loop_run(loop);
    q->PopLoop(loop);
    {
        std::lock_guard<std::mutex> g(state_->lock);
        // Cleared under the lock before the loop is released, so Quit cannot reach a freed loop.
        state_->loop = nullptr;
        state_->quit = false;
    }
    g_main_loop_unref(loop);
}

void NestedLoop::Quit() {
    std::lock_guard<std::mutex> g(state_->lock);
    if (state_->loop)
        g_main_loop_quit(state_->loop);
    else
        state_->quit = true;
}

bool NestedLoop::Running() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->loop != nullptr;
}

}  // namespace platform
