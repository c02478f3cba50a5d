/*
 * Builds, frees and measures length-prefixed UTF-16 strings, each in one malloc block whose
 * handed-out pointer lies four bytes past the start, so that freeing and measuring step back over
 * the prefix.
 */
#include "platform/OleString.h"

#include <cstdlib>
#include <cstring>

namespace platform {

BSTR SysAllocString(std::u16string_view text) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(text.size() * sizeof(char16_t));
    // Prefix, text and closing zero: "ab" takes 4 + 4 + 2 = 10 bytes.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(char16_t)));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof bytes);
    if (bytes) std::memcpy(chars, text.data(), bytes);
    chars[text.size()] = u'\0';
    return chars;
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

std::uint32_t SysStringLen(const char16_t* text) {
    if (!text) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof bytes, sizeof bytes);
    return bytes / sizeof(char16_t);
}

}  // namespace platform
