#pragma once
// Percent-encoding of texts for addresses, per UTF-16 code unit.
#include <string>
#include <string_view>

// - . 0-9 A-Z _ a-z stay; a space is "+" when spaceAsPlus, else "%20"; every other code unit
// is "%" and its value in upper-case hex, at least two digits.
std::string UrlEncodeAnsi(std::string_view text, bool spaceAsPlus);
