#pragma once
// The frames of the process message socket: a fixed header, then `length` bytes of copied data.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::detail {

inline constexpr std::uint32_t kMagic = 0x534D5743;  // "CWMS"
inline constexpr std::uint32_t kMaxPayload = 64u << 20;
enum : std::uint8_t { kSend = 1, kPost = 2, kReply = 3 };

struct Frame {
    std::uint32_t magic;
    std::uint8_t kind;
    std::uint8_t status;  // MessageError of a reply
    std::uint16_t reserved;
    std::uint32_t seq;
    std::uint32_t hwnd;
    std::uint32_t msg;
    std::uint32_t length;  // bytes that follow (WM_COPYDATA data)
    std::uint64_t wParam;
    std::int64_t lParam;  // the result in a reply
    std::uint64_t copyCode;
};
static_assert(sizeof(Frame) == 48);

inline constexpr std::size_t kNotFrames = static_cast<std::size_t>(-1);

// Hands each complete frame of data[0, size) with its payload to `onFrame`, in order, and answers
// the bytes they took (a partial frame at the end waits for more). kNotFrames when a header is
// no frame's (wrong magic, payload above the limit); the frames before it were handed out.
std::size_t ReadFrames(const std::uint8_t* data, std::size_t size,
                       const std::function<void(const Frame&, const std::uint8_t* payload)>& onFrame);

}  // namespace platform::detail
