#pragma once
// The message loop on GLib. Each thread's message queue (with its timers) is a source of that
// thread's GLib main context; the main thread uses the default context, so windows, timers, the
// engine and messages from other processes all share one loop.
#include <cstdint>
#include <functional>
#include <string>

typedef struct _GMainContext GMainContext;

namespace platform {

// The main thread is the process's first thread unless SetMainThread names another one first.
void SetMainThread();
bool IsMainThread();
std::uint32_t MainThreadId();

// The GLib context whose loop serves the calling thread's windows (the default context on the
// main thread).
GMainContext* ThreadMainContext();

// Runs the calling thread's message loop until WM_QUIT (PostQuitMessage, QuitMainLoop,
// PostThreadQuit) and answers its exit code. On the main thread this is the application's loop.
int RunMessageLoop();
// Ends the main thread's loop (from any thread).
void QuitMainLoop(int exitCode = 0);
// True once WM_QUIT has reached the calling thread's loop (nested loops end at once then).
bool QuitRequested();

// Serves what is pending on the calling thread (messages, timers, other sources of its context)
// without waiting.
void ProcessPendingMessages();

// A nested loop for modal windows: Run serves the calling thread's context until Quit is called
// (from any thread) or WM_QUIT arrives. Run may be nested inside other loops.
class NestedLoop {
public:
    NestedLoop();
    ~NestedLoop();
    NestedLoop(const NestedLoop&) = delete;
    NestedLoop& operator=(const NestedLoop&) = delete;
    void Run();
    void Quit();
    bool Running() const;

private:
    struct State;
    State* state_;
};

// Where exceptions escaping window procedures, timer functions and queued calls are reported;
// the default writes "Error:" and the text to stderr. Empty restores the default.
void SetDispatchErrorHandler(std::function<void(const std::string& message)> handler);

}  // namespace platform
