#pragma once
// The pieces of the signed application header: a millisecond time stamp and a SHA-1 key.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// Milliseconds from 1970-01-01 00:00:00.000 to the local date and time of `when`, both taken
// as local time (no time-zone shift).
std::int64_t UnixMillis(std::chrono::system_clock::time_point when);
// SHA-1 of a + b + c as 40 upper-case hex digits.
std::string Sha1HexOf3(std::string_view a, std::string_view b, std::string_view c);
