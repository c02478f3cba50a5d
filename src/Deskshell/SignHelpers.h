#pragma once
// Small routines of the host's signed replies and addresses.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// Milliseconds from 1970-01-01 00:00:00.000 to the local date and time of `when`, both read as
// local time (no time-zone shift).
std::int64_t UnixMillis(std::chrono::system_clock::time_point when);

// SHA-1 of a + b + c, each character as one ASCII byte ("?" for any other), as 40 upper-case
// hexadecimal digits.
std::string Sha1HexOf3(std::string_view a, std::string_view b, std::string_view c);

// Per UTF-16 code unit: "-", ".", "_", digits and ASCII letters stay; a space becomes "+" or
// "%20"; anything else "%" and its value in upper-case hex, at least two digits.
std::string UrlEncodeAnsi(std::string_view text, bool spaceAsPlus);
