#pragma once
// A named mutex shared by the user's processes. Recursive for the owning thread; when its owner
// (thread or process) ends while holding it, the next waiter takes it over and is told so.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/NamedObject.h"

namespace platform {

class NamedMutex {
public:
    // Opens the mutex `name`, creating it not owned. Throws ECorvane on failure.
    explicit NamedMutex(std::string_view name);
    // Closing a handle does not release the mutex: while a thread of this process owns it, the
    // handle's memory stays until the process ends, so that the thread's end still hands the
    // mutex over to the next waiter.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits up to timeoutMs (kWaitInfinite: no limit): Signaled, Abandoned (acquired from an owner
    // that died), TimedOut or Failed.
    WaitResult Lock(std::int64_t timeoutMs);
    // One release by the owning thread; False (and nothing happens) when it does not own it.
    bool Unlock();

    bool Created() const { return block_->Created(); }

private:
    std::unique_ptr<NamedBlock> block_;
    std::atomic<bool> listedHere_{false};  // the owner's first level was taken through this handle
};

}  // namespace platform
