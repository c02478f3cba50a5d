/*
 * Cuts a byte stream into message frames without keeping any state between calls.
 */
#include "platform/MessageFrames.h"

#include <cstring>

namespace platform::detail {

std::size_t ReadFrames(const std::uint8_t* data, std::size_t size,
                       const std::function<void(const Frame&, const std::uint8_t* payload)>& onFrame) {
    std::size_t at = 0;
    while (size - at >= sizeof(Frame)) {
        Frame f;
        // Copied because a frame may start at an unaligned address.
        std::memcpy(&f, data + at, sizeof f);
        if (f.magic != kMagic || f.length > kMaxPayload) return kNotFrames;
        // With 100 bytes holding two empty frames, 96 is answered and 4 stay with the caller.
        if (size - at - sizeof f < f.length) break;
        onFrame(f, data + at + sizeof f);
        at += sizeof f + f.length;
    }
    return at;
}

}  // namespace platform::detail
