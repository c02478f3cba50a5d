/*
 * Holds the process-wide clock, falling back to the real one, and the arithmetic of the manual
 * clock.
 */
#include "platform/Clock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

namespace {

class RealClock : public Clock {
public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
    std::int64_t TickMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(std::int64_t ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

std::mutex gClockLock;
std::shared_ptr<Clock> gClock;

}  // namespace

// The lock covers only the choice. The reference does not keep an installed clock alive, so
// SetClock must not replace it while a caller still uses it.
Clock& GetClock() {
    static RealClock real;
    std::lock_guard<std::mutex> g(gClockLock);
    return gClock ? *gClock : real;
}

void SetClock(std::shared_ptr<Clock> clock) {
    std::lock_guard<std::mutex> g(gClockLock);
    gClock = std::move(clock);
}

std::chrono::system_clock::time_point ManualClock::Now() { return now_; }
std::int64_t ManualClock::TickMs() { return tick_; }
void ManualClock::Advance(std::int64_t ms) {
    now_ += std::chrono::milliseconds(ms);
    tick_ += ms;
}
// Moves wall time only; ticks stay put, so running time-outs are not disturbed.
void ManualClock::Set(std::chrono::system_clock::time_point t) { now_ = t; }

}  // namespace platform
