/*
 * Provides temporary file names, a screen capture to JPEG, an error box and the binary stream
 * format for integers and strings. The stream functions all go through Put and Get, which raise
 * ECorvane on a short transfer, so callers need not test the stream. Numbers are stored low byte
 * first, and strings carry a length prefix and a closing zero byte. Fields have no tags, so they
 * must be read in the order and with the types they were written.
 */
#include "Hostcore/u_public.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sys/random.h>

#include "platform/Error.h"
#include "platform/FileNames.h"
#include "platform/Jpeg.h"
#include "platform/MessageBox.h"
#include "platform/ScreenGrabber.h"
#include "shared/LogWriter.h"

std::string GetTempDir() {
    const char* env = std::getenv("TMPDIR");
    // A relative or empty TMPDIR falls back to /tmp, so the result is an absolute path and
    // dir.back() below has a character to look at.
    std::string dir = (env && *env == '/') ? env : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string NewGuidText() {
    unsigned char b[16];
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on until
    // all 16 are filled.
    while (got < sizeof b) {
        ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    // The masks keep the random low bits and fix the high ones: 0xAB becomes 0x4B here, and 0xFF
    // becomes 0xBF in the variant byte below.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4, random
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string MakeTempFileName(std::string_view suffix) { return GetTempDir() + NewGuidText() + std::string(suffix); }

std::string ConfineToTempDir(std::string_view name) {
    // The explicit length 4 keeps the zero character in the set; without it the view would end
    // before it.
    bool bad = name.empty() || name == "." || name == ".." ||
               name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos;
    if (bad) throw ECorvane("file name \"" + std::string(name) + "\" is not allowed");
    return GetTempDir() + std::string(name);
}

void SaveScreenRectAsJpeg(int left, int top, int right, int bottom, int quality, const std::string& file) {
    if (right <= left || bottom <= top) throw ECorvane("empty screen rectangle");
    // Far-apart corners give a size that no int holds.
    const std::int64_t width = std::int64_t{right} - left, height = std::int64_t{bottom} - top;
    // Corners at -2000000000 and 2000000000 give a width of 4000000000, which is refused before
    // the casts to int below.
    if (width > INT32_MAX || height > INT32_MAX) throw ECorvane("screen rectangle too large");
    platform::ScreenImage image =
        platform::GetScreenGrabber()->Grab(left, top, static_cast<int>(width), static_cast<int>(height));
    platform::WriteJpegFile(file, image, quality);
}

void ShowErrorBox(const std::string& text) {
    constexpr std::uint32_t kTopMost = 0x40000;  // MB_TOPMOST
    // Logged first, so the text is on record even if the box cannot be shown.
    WriteLogLine("错误: " + text);
    platform::ShowMessageBox(text, "错误", platform::MB_OK | platform::MB_ICONERROR | kTopMost);
}

namespace {

const char* const kReadError = "Stream read error";
const char* const kWriteError = "Stream write error";
const char* const kBadString = "读字符串错.";
constexpr std::uint16_t kLongForm = 0xFFFF;
// Lengths from here up take the long form. The words 65520 to 65534 are thus never written, and
// ReadAnsiStr rejects them.
constexpr std::uint32_t kShortLimit = 65520;

void Put(std::ostream& s, const void* data, std::size_t n) {
    s.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!s) throw ECorvane(kWriteError);
}

void Get(std::istream& s, void* data, std::size_t n) {
    s.read(static_cast<char*>(data), static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(s.gcount()) != n) throw ECorvane(kReadError);
}

template <typename T>
void PutLE(std::ostream& s, T value) {
    unsigned char b[sizeof(T)];
    // The unsigned copy makes the shifts well defined for negative values, and shifting makes the
    // byte order independent of the machine: 258 as 32 bits is 02 01 00 00.
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
    Put(s, b, sizeof b);
}

template <typename T>
T GetLE(std::istream& s) {
    unsigned char b[sizeof(T)];
    Get(s, b, sizeof b);
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<std::make_unsigned_t<T>>(b[i]) << (8 * i);
    return static_cast<T>(u);
}

// Bytes left in a seekable stream; -1 when the stream cannot tell.
std::int64_t Remaining(std::istream& s) {
    auto here = s.tellg();
    if (here < 0) return -1;
    s.seekg(0, std::ios::end);
    auto end = s.tellg();
    s.seekg(here);
    return end < 0 ? -1 : static_cast<std::int64_t>(end - here);
}

// L text bytes and the zero byte, which is consumed and dropped; read in chunks so that a
// stream claiming a huge length fails before much is held.
std::string GetText(std::istream& s, std::int64_t length) {
    std::string out;
    char buf[65536];
    // The extra one is the zero byte. In 64 bits it cannot overflow at the largest length, and it
    // guarantees that pop_back below has a byte to remove.
    std::int64_t left = length + 1;
    while (left > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof buf));
        Get(s, buf, n);
        out.append(buf, n);
        left -= static_cast<std::int64_t>(n);
    }
    out.pop_back();
    return out;
}

}  // namespace

void WriteInt32(std::ostream& stream, std::int32_t value) { PutLE(stream, value); }
void WriteByte(std::ostream& stream, std::uint8_t value) { Put(stream, &value, 1); }
void WriteInt64(std::ostream& stream, std::int64_t value) { PutLE(stream, value); }

// "AB" becomes 02 00 41 42 00. An empty string is 00 00 alone, with no closing zero. A text of
// 70000 bytes starts with FF FF, then 70 11 01 00, then the text and its zero.
void WriteAnsiStr(std::ostream& stream, std::string_view value) {
    const char zero = 0;
    if (value.size() < kShortLimit) {
        PutLE(stream, static_cast<std::uint16_t>(value.size()));
        if (value.empty()) return;
    } else {
        // Checked before the marker goes out, so a refused text leaves nothing half written.
        if (value.size() > static_cast<std::size_t>(INT32_MAX)) throw ECorvane(kWriteError);
        PutLE(stream, kLongForm);
        PutLE(stream, static_cast<std::int32_t>(value.size()));
    }
    Put(stream, value.data(), value.size());
    Put(stream, &zero, 1);
}

void WriteStringField(std::ostream& stream, std::string_view value) { WriteAnsiStr(stream, value); }

std::int32_t ReadInt32(std::istream& stream) { return GetLE<std::int32_t>(stream); }

std::uint8_t ReadByte(std::istream& stream) {
    std::uint8_t b;
    Get(stream, &b, 1);
    return b;
}

std::int64_t ReadInt64(std::istream& stream) { return GetLE<std::int64_t>(stream); }

std::string ReadAnsiStr(std::istream& stream) {
    std::uint16_t word = GetLE<std::uint16_t>(stream);
    if (word == kLongForm) {
        std::int32_t length = GetLE<std::int32_t>(stream);
        std::int64_t left = Remaining(stream);
        // The text and its zero byte must fit in what is left. A stream that cannot tell its size
        // skips this test and fails in Get when the bytes run out.
        if (length < 0 || (left >= 0 && static_cast<std::int64_t>(length) + 1 > left)) throw ECorvane(kBadString);
        return GetText(stream, length);
    }
    if (word >= kShortLimit) throw ECorvane(kBadString);
    // Must return before GetText, which would take the first byte of the next field for the
    // closing zero.
    if (word == 0) return {};
    return GetText(stream, word);
}

std::string ReadStringField(std::istream& stream) { return ReadAnsiStr(stream); }
