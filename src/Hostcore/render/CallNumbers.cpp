#include "Hostcore/render/CallNumbers.h"

std::int32_t NextCallNumber(std::atomic<std::int32_t>& counter, const std::function<bool(std::int32_t)>& pending) {
    for (;;) {
        // Atomic increments of signed types wrap: from the largest value to the smallest.
        const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter.fetch_add(1)) + 1u);
        if (value != 0 && !(pending && pending(value))) return value;
    }
}
