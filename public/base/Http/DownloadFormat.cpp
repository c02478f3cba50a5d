/*
 * Turns durations, speeds and times into fixed-format text, without regard to the locale's day and
 * month names.
 */
#include "public/base/Http/DownloadFormat.h"

#include <cstdio>

std::string FormatLeftTime(std::int64_t ms) {
    if (ms < 0) return "--:--:--";
    std::int64_t s = ms / 1000;
    std::int64_t days = s / 86400;
    // 999 days and 23 hours still print as 999 days; the longer text starts at 1000.
    if (days > 999) return "大于999天...";
    if (days >= 1) return std::to_string(days) + "天 ";
    char text[64];
    // Less than a day is left here, so the hours stay below 24: 3725000 ms is 3725 s and gives
    // "01:02:05".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
    return text;
}

std::string FormatSpeed(std::int64_t bytesPerSecond) {
    if (bytesPerSecond < 0) return "--";
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytesPerSecond);
    int unit = 0;
    // Exactly 1024 stays "1024.00B", while 1536 becomes "1.50KB". The unit bound keeps the index
    // inside kUnits, so huge values stay in PB.
    while (value > 1024 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%s", value, kUnits[unit]);
    return text;
}

std::string FormatSideFileTime(std::time_t when) {
    std::tm t{};
    // Fills the local `t`, so threads don't share a buffer as they would with gmtime.
    gmtime_r(&when, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string FormatHttpTime(std::time_t when) {
    // HTTP dates need English names; tm_wday counts from Sunday as 0 and tm_mon from January as 0,
    // which fixes the order of both tables.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    gmtime_r(&when, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}
