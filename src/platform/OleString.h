#pragma once
// OLE strings (BSTR) as outside libraries expect them: UTF-16 text preceded by its length in
// bytes (32 bits) and followed by a zero, handed over as a pointer to the first character.
#include <cstdint>
#include <string_view>

namespace platform {

using BSTR = char16_t*;

// Null only when memory runs out.
BSTR SysAllocString(std::u16string_view text);
void SysFreeString(BSTR text);
// Characters, from the length prefix; 0 for null.
std::uint32_t SysStringLen(const char16_t* text);

}  // namespace platform
