#pragma once
// Our own URL cracker, splitting as the system expects: no decoding, fixed part limits.
#include <string>
#include <string_view>

#include "public/base/Http/HttpClientIntf.h"

// Largest part lengths in characters (the buffers of the system less the terminating zero).
inline constexpr std::size_t kUrlSchemeMax = 31;
inline constexpr std::size_t kUrlHostMax = 255;
inline constexpr std::size_t kUrlUserMax = 127;
inline constexpr std::size_t kUrlPasswordMax = 127;
inline constexpr std::size_t kUrlPathMax = 2083;
inline constexpr std::size_t kUrlExtraMax = 2047;

// Clears `parts`, then fills it; false (parts left cleared) when the URL cannot be split or a
// part is longer than its limit. An IPv6 host keeps its brackets.
bool CrackUrlParts(std::u16string_view url, TURLParts& parts);

// Every maximal run of characters above code 128 becomes the percent-encoding of its UTF-8
// bytes, in lower-case hexadecimal; everything else is kept.
std::u16string EncodeUrlPath(std::u16string_view url);
