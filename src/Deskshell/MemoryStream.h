#pragma once
// A byte stream in memory with a position, as the cipher routines read and write them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"

class EStreamError : public ECorvane {
public:
    using ECorvane::ECorvane;
};

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}
    // A stream over bytes it does not own, so that a text is read without copying it; the
    // bytes must outlive the stream. A write makes the stream take its own copy first.
    static TMemoryStream Over(std::string_view bytes);

    std::size_t Size() const { return Bytes().size(); }
    std::size_t Position() const { return FPosition; }
    void SetPosition(std::size_t position) { FPosition = position < Size() ? position : Size(); }

    // Reads up to count bytes at the position; answers how many were read.
    std::size_t Read(void* buffer, std::size_t count);
    // Writes at the position, growing the stream as needed.
    void Write(const void* buffer, std::size_t count);
    // Exactly count bytes, or "Stream read error".
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count) { Write(buffer, count); }
    // The next count bytes in place (valid until the stream changes), or "Stream read error".
    const std::uint8_t* ReadInPlace(std::size_t count);
    void Reserve(std::size_t size);

    std::string_view Bytes() const { return FIsView ? FView : std::string_view(FData); }
    std::string TakeBytes();

private:
    std::string FData;
    std::string_view FView;
    bool FIsView = false;
    std::size_t FPosition = 0;
};

// The stream's whole content as an 8-bit text.
std::string StreamToAnsi(const TMemoryStream& stream);
