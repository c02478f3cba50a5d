#pragma once
// The one clock and the one sleep of the system, replaceable by tests.
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time (local dates and log stamps derive from it).
    virtual std::chrono::system_clock::time_point Now() = 0;
    // Monotonic milliseconds for time-outs and intervals.
    virtual std::int64_t TickMs() = 0;
    virtual void SleepMs(std::int64_t ms) = 0;
};

Clock& GetClock();
// Tests install their own clock; nullptr puts the real one back.
void SetClock(std::shared_ptr<Clock> clock);

// A clock that stands still until told to move; SleepMs advances it.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start) : now_(start) {}
    std::chrono::system_clock::time_point Now() override;
    std::int64_t TickMs() override;
    void SleepMs(std::int64_t ms) override { Advance(ms); }
    void Advance(std::int64_t ms);
    void Set(std::chrono::system_clock::time_point t);

private:
    std::chrono::system_clock::time_point now_;
    std::int64_t tick_ = 0;
};

}  // namespace platform
