#pragma once
// Running code on the main thread from any thread.
#include <functional>

namespace platform {

// Runs `fn` on the main thread and waits for it; an exception thrown by `fn` is rethrown here.
// On the main thread itself `fn` runs at once. While waiting, the calling thread keeps serving
// messages sent to its own windows.
void RunOnMainThread(const std::function<void()>& fn);

// Queues `fn` for the main thread's loop and returns at once (in order with posted messages).
// An exception from `fn` goes to the dispatch error handler.
void QueueOnMainThread(std::function<void()> fn);

}  // namespace platform
