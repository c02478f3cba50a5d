#pragma once
// Waits until a condition holds, looking again every `stepMs`; answers the last look.
#include <chrono>
#include <functional>
#include <thread>

inline bool WaitFor(const std::function<bool()>& cond, int ms = 5000, int stepMs = 50) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return cond();
}
