/*
 * Decodes a gzip body into a second buffer and swaps it in when everything has matched. The last 8
 * bytes are read first, as the expected CRC-32 and length; then the header is skipped, the deflate
 * data is inflated, and both values are compared. Data that does not inflate or match leaves the
 * input untouched, while a malformed header throws.
 */
#include "Hostcore/native/NativeGzip.h"

#include <algorithm>
#include <cstdint>
#include <zlib.h>

#include "platform/Error.h"

namespace {

std::uint32_t Le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

[[noreturn]] void BadHeader() { throw ECorvane("Error in gzip header!"); }

// The offset of the deflate data behind the member header (RFC 1952).
std::size_t SkipHeader(const std::string& b) {
    // Needs more than 18 bytes, which DecodeGzipInPlace checks first; otherwise the subtraction
    // could wrap and the fixed 10 header bytes might not be there.
    const std::size_t end = b.size() - 8;  // the trailer
    if (static_cast<unsigned char>(b[2]) != 8) BadHeader();
    const unsigned flags = static_cast<unsigned char>(b[3]);
    if (flags & 0xE0) BadHeader();
    std::size_t at = 10;
    if (flags & 4) {  // FEXTRA
        if (at + 2 > end) BadHeader();
        // Two length bytes, low one first, then the field: 05 01 means 5 + 256 = 261 bytes, so the
        // offset goes from 10 to 273. A length that runs past the data is caught by the later
        // checks against end.
        at += 2 + (static_cast<unsigned char>(b[at]) | static_cast<std::size_t>(static_cast<unsigned char>(b[at + 1])) << 8);
    }
    for (unsigned bit : {8u, 16u}) {  // FNAME, FCOMMENT: zero-terminated
        if (!(flags & bit)) continue;
        while (at < end && b[at] != 0) ++at;
        if (at >= end) BadHeader();
        ++at;
    }
    if (flags & 2) at += 2;  // FHCRC
    if (at > end) BadHeader();
    return at;
}

}  // namespace

void DecodeGzipInPlace(std::string& bytes) {
    if (bytes.size() <= 18) return;
    if (static_cast<unsigned char>(bytes[0]) != 0x1F || static_cast<unsigned char>(bytes[1]) != 0x8B) return;
    const std::uint32_t wantSize = Le32(bytes, bytes.size() - 4);
    const std::uint32_t wantCrc = Le32(bytes, bytes.size() - 8);
    if (wantSize == 0) return;
    const std::size_t data = SkipHeader(bytes);

    z_stream z{};
    // Negative window bits select raw deflate: zlib then expects no header or trailer of its own,
    // as both are handled here.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return;
    std::string out;
    out.resize(wantSize);  // the trailer's length is the size modulo 2^32; grown when short
    z.next_in = reinterpret_cast<Bytef*>(bytes.data() + data);
    z.avail_in = static_cast<uInt>(bytes.size() - 8 - data);
    std::size_t produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Reached when the data is longer than the trailer said, or the stream's end is not yet
        // seen: a full buffer of 1000 bytes grows to 6096.
        if (produced == out.size()) out.resize(out.size() * 2 + 4096);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        const uInt before = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        produced += before - z.avail_out;
        // No progress and no input left means the data is cut short; rc is then not Z_STREAM_END
        // and the bytes stay as they were. With input left, the loop goes on with more room.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return;
    out.resize(produced);
    if (static_cast<std::uint32_t>(produced) != wantSize) return;
    if (static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(produced))) !=
        wantCrc)
        return;
    bytes.swap(out);
}
