/*
 * Converts UTF-16 text to UTF-8, ending at the first zero.
 */
#include "Deskshell/WideBuffer.h"

#include <string_view>

#include "platform/CodePage.h"

std::string ReadWideText(const char16_t* chars, std::size_t count) {
    if (!chars) return {};
    // The scan also stops at count, so a buffer filled without a terminating zero is not read past
    // its end.
    std::size_t length = 0;
    while (length < count && chars[length] != u'\0') ++length;
    return platform::Utf16ToUtf8(std::u16string_view(chars, length));
}

std::string ReadWideText(const char16_t* text) {
    return text ? platform::Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

std::string TWideBuffer::Text() const { return ReadWideText(FChars.data(), FChars.size()); }
