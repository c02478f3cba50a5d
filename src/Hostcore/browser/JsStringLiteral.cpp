/*
 * Builds the literal in two passes over the bytes: the first escapes quotes, backslashes and
 * control characters, the second the two Unicode separators.
 */
#include "Hostcore/browser/JsStringLiteral.h"

#include <cstdio>

std::string JsStringLiteral(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // A tab, byte 9, becomes \x09.
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    // Line and paragraph separators end a statement in older script engines.
    std::string safe;
    // Each separator is three UTF-8 bytes; i += 2 and the loop's own step skip all three.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 3, "\xE2\x80\xA8") == 0) { safe += "\\u2028"; i += 2; }
        else if (out.compare(i, 3, "\xE2\x80\xA9") == 0) { safe += "\\u2029"; i += 2; }
        else safe += out[i];
    }
    return safe + "\"";
}
