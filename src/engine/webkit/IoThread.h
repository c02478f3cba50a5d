#pragma once
// The engine's IO thread: resource handlers and URL-request clients run here, one task at a time.
#include <chrono>
#include <functional>

namespace engine::wk {

void PostIo(std::function<void()> task);
void PostIoDelayed(std::function<void()> task, std::chrono::milliseconds delay);
bool OnIoThread();
// Runs a task on the main (UI) thread's GLib context.
void PostUi(std::function<void()> task);
bool OnUiThread();
// Marks the calling thread as the UI thread (the one that initialised the engine).
void SetUiThread();

}  // namespace engine::wk
