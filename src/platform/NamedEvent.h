#pragma once
// A named event shared by the user's processes, created not signalled. A manual-reset event stays
// signalled until reset; an auto-reset one releases one waiter and resets itself. The kind is
// fixed by the creator; later openers get the creator's kind.
#include <cstdint>
#include <string_view>

#include "platform/NamedObject.h"

namespace platform {

class NamedEvent {
public:
    // Throws ECorvane on failure.
    NamedEvent(std::string_view name, bool manualReset);

    void Set();
    void Reset();
    // Waits up to timeoutMs (kWaitInfinite: no limit): Signaled or TimedOut.
    WaitResult Wait(std::int64_t timeoutMs);

    bool ManualReset() const;
    bool Created() const { return block_.Created(); }

private:
    NamedBlock block_;
};

}  // namespace platform
