#pragma once
// The system code page is UTF-8; UTF-16 is the "wide" text of outside libraries and plug-ins.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Length of the longest prefix of `text` that fits in `maxBytes` bytes without splitting
// a UTF-8 character.
std::size_t Utf8FitLength(std::string_view text, std::size_t maxBytes);
std::string Utf8Cut(std::string_view text, std::size_t maxBytes);

// Copies text into a fixed buffer of `capacity` bytes: at most capacity-1 text bytes, cut on a
// character boundary, always zero-terminated. Returns the number of text bytes written.
std::size_t CopyToBuffer(char* buffer, std::size_t capacity, std::string_view text);

// Reads a fixed field: the bytes up to the first zero or the end of the field.
std::string ReadFixedText(const char* field, std::size_t width);

// The text without the given characters at either end (blanks and tabs unless told).
std::string_view TrimChars(std::string_view text, std::string_view chars = " \t");

// ASCII case folding, as the system compares names without regard to case.
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace platform
