#pragma once
// Byte layouts that travel in a shared-memory block. Writers cut every text to its field and to
// the block, always leaving the terminating zero inside; readers never read past the block's end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The call block: a page event forwarded to the caller program, whose answer comes back in sData.
struct TSharedCallData {
    std::int32_t iEventType = 0;
    std::string sEventName;
    std::string sData;
};

namespace SharedCallLayout {
inline constexpr std::size_t kEventTypeOffset = 0;
inline constexpr std::size_t kEventNameOffset = 4;
inline constexpr std::size_t kEventNameField = 201;  // at most 200 bytes and the zero
inline constexpr std::size_t kDataOffset = 205;
inline constexpr std::size_t kMaxDataLength = 0x500000;  // bytes of sData before its zero
}  // namespace SharedCallLayout

void WriteSharedCallData(void* block, std::size_t blockSize, const TSharedCallData& data);
TSharedCallData ReadSharedCallData(const void* block, std::size_t blockSize);

// sData alone (the synchronous answer, the caller program's answer).
void WriteSharedCallText(void* block, std::size_t blockSize, std::string_view sData);
std::string ReadSharedCallText(const void* block, std::size_t blockSize);

// A zero-terminated UTF-16 text at `offset` (the navigation text at 0, the script text after its
// WebID at 4); a surrogate pair is never split by the cut.
void WriteBlockText16(void* block, std::size_t blockSize, std::size_t offset, std::u16string_view text);
std::u16string ReadBlockText16(const void* block, std::size_t blockSize, std::size_t offset);
