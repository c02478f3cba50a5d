/*
 * Works on UTF-16 units rather than UTF-8 bytes, so U+4E2D becomes the single group "%4E2D" and a
 * character outside the basic plane becomes two groups.
 */
#include "Deskshell/UrlEncode.h"

#include <cstdio>

#include "platform/CodePage.h"

std::string UrlEncodeAnsi(std::string_view text, bool spaceAsPlus) {
    std::string out;
    for (char16_t unit : platform::Utf8ToUtf16(text)) {
        const bool plain = (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') ||
                           (unit >= u'a' && unit <= u'z') || unit == u'-' || unit == u'.' || unit == u'_';
        if (plain) {
            out.push_back(static_cast<char>(unit));
        } else if (unit == u' ') {
            out += spaceAsPlus ? "+" : "%20";
        } else {
            // The longest result is "%FFFF", five characters and the terminator, so eight bytes
            // suffice.
            char hex[8];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned>(unit));
            out += hex;
        }
    }
    return out;
}
