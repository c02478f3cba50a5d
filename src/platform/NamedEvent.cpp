/*
 * Keeps an event as two words in shared memory and lets waiters sleep in the kernel on the first.
 * Set stores the flag before it wakes anyone, and Wait tests the flag again after every sleep,
 * since a wake-up alone proves nothing. A Set between test and sleep is not lost, because the
 * kernel does not sleep once the word differs from 0.
 */
#include "platform/NamedEvent.h"

#include <atomic>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// The event's block: the signalled flag is a futex word shared by the processes.
struct EventState {
    std::uint32_t signaled;
    std::uint32_t manualReset;
};

EventState& StateIn(void* data) { return *static_cast<EventState*>(data); }

std::atomic_ref<std::uint32_t> Flag(void* data) { return std::atomic_ref<std::uint32_t>(StateIn(data).signaled); }

void FutexWait(std::uint32_t* word, std::uint32_t expected, const timespec* relative) {
    // The non-private operation is needed because waiter and waker may be in different processes.
    syscall(SYS_futex, word, FUTEX_WAIT, expected, relative, nullptr, 0);
}

void FutexWake(std::uint32_t* word, int count) { syscall(SYS_futex, word, FUTEX_WAKE, count, nullptr, nullptr, 0); }

}  // namespace

NamedEvent::NamedEvent(std::string_view name, bool manualReset)
    : block_("evt", name, sizeof(EventState), [manualReset](void* data) {
          StateIn(data).manualReset = manualReset ? 1 : 0;
      }) {}

bool NamedEvent::ManualReset() const { return StateIn(block_.Data()).manualReset != 0; }

void NamedEvent::Set() {
    Flag(block_.Data()).store(1);
    FutexWake(&StateIn(block_.Data()).signaled, ManualReset() ? INT_MAX : 1);
}

void NamedEvent::Reset() { Flag(block_.Data()).store(0); }

WaitResult NamedEvent::Wait(std::int64_t timeoutMs) {
    auto flag = Flag(block_.Data());
    const bool manual = ManualReset();
    const std::int64_t deadline = timeoutMs < 0 ? 0 : WaitClockMs() + timeoutMs;
    for (;;) {
        // A failed exchange overwrites expected, so it starts at 1 on each pass.
        std::uint32_t expected = 1;
        if (manual ? flag.load() == 1 : flag.compare_exchange_strong(expected, 0)) return WaitResult::Signaled;
        if (timeoutMs < 0) {
            FutexWait(&StateIn(block_.Data()).signaled, 0, nullptr);
            continue;
        }
        std::int64_t left = deadline - WaitClockMs();
        if (left <= 0) return WaitResult::TimedOut;
        // The remaining time is worked out anew per sleep; 1500 ms gives 1 s and 500000000 ns.
        timespec rel{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        FutexWait(&StateIn(block_.Data()).signaled, 0, &rel);
    }
}

}  // namespace platform
