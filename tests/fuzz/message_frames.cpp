// Bytes arriving on the process message socket: however they are cut into reads, the frames
// handed out are the same, in the same order, and none reaches past the bytes received.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/MessageFrames.h"

using platform::detail::Frame;
using platform::detail::kNotFrames;
using platform::detail::ReadFrames;

namespace {

struct Seen {
    std::uint32_t seq, msg, length;
    std::vector<std::uint8_t> payload;
    bool operator==(const Seen&) const = default;
};

// Reads `bytes` as a receiver does, `step` bytes a read, keeping what a read left over.
bool ReadInSteps(const std::vector<std::uint8_t>& bytes, std::size_t step, std::vector<Seen>& seen) {
    std::vector<std::uint8_t> buffer;
    for (std::size_t i = 0; i < bytes.size(); i += step) {
        buffer.insert(buffer.end(), bytes.begin() + i, bytes.begin() + std::min(bytes.size(), i + step));
        const std::size_t used = ReadFrames(buffer.data(), buffer.size(), [&](const Frame& f, const std::uint8_t* p) {
            FUZZ_CHECK(p + f.length <= buffer.data() + buffer.size());
            seen.push_back({f.seq, f.msg, f.length, std::vector<std::uint8_t>(p, p + f.length)});
        });
        if (used == kNotFrames) return false;
        FUZZ_CHECK(used <= buffer.size());
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Valid headers are rare in random bytes: every 48-byte run whose first byte is odd gets
    // the magic, and its length is kept small.
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    for (std::size_t at = 0; at + sizeof(Frame) <= bytes.size(); at += sizeof(Frame)) {
        if (!(bytes[at] & 1)) continue;
        std::memcpy(&bytes[at], &platform::detail::kMagic, 4);
        bytes[at + 20] %= 97;
        std::memset(&bytes[at + 21], 0, 3);
    }
    const std::size_t step = 1 + data[0] % 61;
    std::vector<Seen> whole, stepped;
    const bool wholeOk = ReadInSteps(bytes, bytes.size() ? bytes.size() : 1, whole);
    const bool steppedOk = ReadInSteps(bytes, step, stepped);
    FUZZ_CHECK(wholeOk == steppedOk);
    FUZZ_CHECK(whole == stepped);
    return 0;
}
