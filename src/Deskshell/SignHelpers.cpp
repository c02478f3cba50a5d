/*
 * Supplies a local-time millisecond stamp, a SHA-1 key over three joined texts and a
 * percent-encoder. Both text routines walk UTF-16 code units, so a character outside the basic
 * plane counts as two.
 */
#include "Deskshell/SignHelpers.h"

#include <cstdio>
#include <ctime>

#include "Deskshell/DigestHex.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

std::int64_t UnixMillis(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // Division truncates toward zero, so a negative remainder takes one second more: -1500 ms
    // gives second -2 and fraction 500.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::int64_t fraction = ms - static_cast<std::int64_t>(seconds) * 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    // timegm reads the local fields as UTC, which keeps the wall-clock time.
    return static_cast<std::int64_t>(timegm(&local)) * 1000 + fraction;
}

std::string Sha1HexOf3(std::string_view a, std::string_view b, std::string_view c) {
    std::string ascii;
    for (char16_t unit : platform::Utf8ToUtf16(std::string(a) + std::string(b) + std::string(c)))
        ascii.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    std::string hex = DigestHex(EVP_sha1(), ascii, true);
    if (hex.empty()) throw ECorvane("SHA-1 failed");
    return hex;
}

std::string UrlEncodeAnsi(std::string_view text, bool spaceAsPlus) {
    std::string out;
    char buf[8];
    for (char16_t unit : platform::Utf8ToUtf16(text)) {
        bool plain = (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
                     unit == u'-' || unit == u'.' || unit == u'_';
        if (plain) {
            out.push_back(static_cast<char>(unit));
        } else if (unit == u' ') {
            out += spaceAsPlus ? "+" : "%20";
        } else {
            // A code unit has at most four hex digits, so the longest result, such as %4E2D, fits
            // the buffer with its terminator.
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned>(unit));
            out += buf;
        }
    }
    return out;
}
