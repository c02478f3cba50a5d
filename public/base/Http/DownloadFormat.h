#pragma once
// The texts of a download's progress: time left and speed.
#include <cstdint>
#include <ctime>
#include <string>

// "--:--:--" below 0; "大于999天..." beyond 999 days; whole days + "天 "; else "hh:mm:ss".
std::string FormatLeftTime(std::int64_t ms);
// "--" below 0; else the value in B, KB, MB, GB, TB or PB (stepping while above 1024) as "%.2f%s".
std::string FormatSpeed(std::int64_t bytesPerSecond);
// A server time (UTC) as the side file keeps it: "yyyy-mm-dd hh:nn:ss".
std::string FormatSideFileTime(std::time_t when);
// A time as HTTP headers carry it: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpTime(std::time_t when);
