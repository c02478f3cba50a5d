/*
 * Moves call data and UTF-16 texts between program values and a raw memory block with fixed byte
 * offsets. Room works out how many bytes of a field lie inside the block, and the reads and writes
 * here are bounded by it, so a block that is too small shortens or drops fields instead of being
 * overrun. Nothing here locks: the caller must keep other writers away during a call.
 */
#include "Hostcore/SharedCallData.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"

using namespace SharedCallLayout;

namespace {

// Room for a field of `width` bytes at `offset`, clipped to the block.
std::size_t Room(std::size_t blockSize, std::size_t offset, std::size_t width) {
    // Testing the offset first keeps the subtraction from wrapping below zero. In a block of 210
    // bytes, the data field at 205 has room for 5 bytes.
    return offset >= blockSize ? 0 : std::min(width, blockSize - offset);
}

char* At(void* block, std::size_t offset) { return static_cast<char*>(block) + offset; }
const char* At(const void* block, std::size_t offset) { return static_cast<const char*>(block) + offset; }

std::string ReadField(const void* block, std::size_t blockSize, std::size_t offset, std::size_t width) {
    std::size_t room = Room(blockSize, offset, width);
    return room ? platform::ReadFixedText(At(block, offset), room) : std::string();
}

void WriteField(void* block, std::size_t blockSize, std::size_t offset, std::size_t width, std::string_view text) {
    if (std::size_t room = Room(blockSize, offset, width)) platform::CopyToBuffer(At(block, offset), room, text);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

void WriteSharedCallData(void* block, std::size_t blockSize, const TSharedCallData& data) {
    // The number is copied whole or not at all, so a block under 4 bytes leaves it out.
    if (Room(blockSize, kEventTypeOffset, 4) == 4) std::memcpy(At(block, kEventTypeOffset), &data.iEventType, 4);
    if (std::size_t room = Room(blockSize, kEventNameOffset, kEventNameField)) {
        // The whole name field is zeroed first, so a shorter name leaves no remains of the
        // previous one behind its end.
        std::memset(At(block, kEventNameOffset), 0, room);
        WriteField(block, blockSize, kEventNameOffset, kEventNameField, data.sEventName);
    }
    WriteSharedCallText(block, blockSize, data.sData);
}

TSharedCallData ReadSharedCallData(const void* block, std::size_t blockSize) {
    TSharedCallData data;
    if (Room(blockSize, kEventTypeOffset, 4) == 4) std::memcpy(&data.iEventType, At(block, kEventTypeOffset), 4);
    // One byte less than the field, so a name without a terminating zero is read as at most 200
    // bytes and never runs into the data at 205.
    data.sEventName = ReadField(block, blockSize, kEventNameOffset, kEventNameField - 1);
    data.sData = ReadSharedCallText(block, blockSize);
    return data;
}

void WriteSharedCallText(void* block, std::size_t blockSize, std::string_view sData) {
    WriteField(block, blockSize, kDataOffset, kMaxDataLength + 1, sData);
}

std::string ReadSharedCallText(const void* block, std::size_t blockSize) {
    return ReadField(block, blockSize, kDataOffset, kMaxDataLength);
}

void WriteBlockText16(void* block, std::size_t blockSize, std::size_t offset, std::u16string_view text) {
    // Whole UTF-16 units up to the block's end; an odd last byte is left unused. A block of 10
    // bytes with offset 4 has room for 3 units: two of text and the zero.
    std::size_t room = Room(blockSize, offset, blockSize) / sizeof(char16_t);
    if (room == 0) return;
    std::size_t n = std::min(text.size(), room - 1);
    // With room for two units before the zero, "a" followed by a surrogate pair would be cut after
    // the high half, so n drops from 2 to 1 and only "a" is written.
    if (n > 0 && n < text.size() && IsHighSurrogate(text[n - 1])) --n;
    std::memcpy(At(block, offset), text.data(), n * sizeof(char16_t));
    std::memset(At(block, offset + n * sizeof(char16_t)), 0, sizeof(char16_t));
}

std::u16string ReadBlockText16(const void* block, std::size_t blockSize, std::size_t offset) {
    std::size_t room = Room(blockSize, offset, blockSize) / sizeof(char16_t);
    std::u16string text;
    for (std::size_t i = 0; i < room; ++i) {
        char16_t c;
        // Copied bytewise because the offset need not be aligned for char16_t.
        std::memcpy(&c, At(block, offset + i * sizeof(char16_t)), sizeof c);
        if (c == 0) break;
        text += c;
    }
    return text;
}
