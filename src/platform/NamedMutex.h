#pragma once
// A named mutex shared by the user's processes. Recursive for the owning thread; when its owner
// (thread or process) ends while holding it, the next waiter takes it over and is told so.
#include <cstdint>
#include <string_view>

#include "platform/NamedObject.h"

namespace platform {

class NamedMutex {
public:
    // Opens the mutex `name`, creating it not owned. Throws ECorvane on failure.
    explicit NamedMutex(std::string_view name);

    // Waits up to timeoutMs (kWaitInfinite: no limit): Signaled, Abandoned (acquired from an owner
    // that died), TimedOut or Failed.
    WaitResult Lock(std::int64_t timeoutMs);
    // One release by the owning thread; False (and nothing happens) when it does not own it.
    bool Unlock();

    bool Created() const { return block_.Created(); }

private:
    NamedBlock block_;
};

}  // namespace platform
