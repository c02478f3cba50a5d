/*
 * Keeps its bytes either in FData or as a borrowed view, with one position shared by reads and
 * writes. The position never passes the end, which the subtractions in the read methods rely on.
 */
#include "Deskshell/MemoryStream.h"

#include <cstring>

TMemoryStream TMemoryStream::Over(std::string_view bytes) {
    TMemoryStream stream;
    stream.FView = bytes;
    stream.FIsView = true;
    return stream;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    std::string_view bytes = Bytes();
    std::size_t n = bytes.size() - FPosition;
    if (count < n) n = count;
    if (n) std::memcpy(buffer, bytes.data() + FPosition, n);
    FPosition += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (!count) return;
    if (FIsView) {
        FData.assign(FView);
        FIsView = false;
    }
    if (FPosition == FData.size()) {
        FData.append(static_cast<const char*>(buffer), count);
    } else {
        // Grows only by the part past the end: 5 bytes written at position 8 of 10 give a size of
        // 13.
        if (FPosition + count > FData.size()) FData.resize(FPosition + count);
        std::memcpy(FData.data() + FPosition, buffer, count);
    }
    FPosition += count;
}

void TMemoryStream::ReadBuffer(void* buffer, std::size_t count) {
    // A short read has already moved the position to the end when this throws; ReadInPlace checks
    // first and leaves it alone.
    if (Read(buffer, count) != count) throw EStreamError("Stream read error");
}

const std::uint8_t* TMemoryStream::ReadInPlace(std::size_t count) {
    std::string_view bytes = Bytes();
    if (bytes.size() - FPosition < count) throw EStreamError("Stream read error");
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data()) + FPosition;
    FPosition += count;
    return at;
}

void TMemoryStream::Reserve(std::size_t size) {
    if (!FIsView) FData.reserve(size);
}

// Owned bytes are moved out and viewed ones copied; the stream is then empty at position 0.
std::string TMemoryStream::TakeBytes() {
    std::string bytes = FIsView ? std::string(FView) : std::move(FData);
    *this = TMemoryStream();
    return bytes;
}

std::string StreamToAnsi(const TMemoryStream& stream) { return std::string(stream.Bytes()); }
