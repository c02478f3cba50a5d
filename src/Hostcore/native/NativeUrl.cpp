/*
 * Splits, encodes, decodes and tidies URL text without keeping state between calls. The UTF-8
 * CrackNativeUrl does the splitting; the wide overload converts its text, calls it and turns the
 * parts back into UTF-16 through ToPluginParts. UrlEncodeNonAscii finds the runs to encode and
 * leaves the encoding to UrlEncodeUtf8, while UrlDecodeUtf8 goes escape by escape with ReadHex.
 * Splitting neither decodes the parts nor resolves "..", so a caller that wants a plain path has
 * to do both afterwards.
 */
#include "Hostcore/native/NativeUrl.h"

#include <cstdint>
#include <vector>

#include "platform/CodePage.h"

namespace {

// Limits of the URL parser's part buffers, terminator included.
constexpr std::size_t kSchemeMax = 32, kHostMax = 256, kUserMax = 128, kPasswordMax = 128, kPathMax = 2084,
                      kExtraMax = 2048;

// Counts UTF-16 units, not bytes, and keeps room for the terminator: a buffer of 32 takes at most
// 31 units.
bool Fits(std::string_view part, std::size_t buffer) { return platform::Utf8ToUtf16(part).size() < buffer; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs exactly `count` digits: "1f" gives 1 * 16 + 15 = 31. After a bad digit `value` holds a
// partial number, so it counts only when the result is true.
bool ReadHex(std::string_view text, std::size_t at, std::size_t count, std::uint32_t& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int d = HexDigit(text[at + i]);
        if (d < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
}

void AppendUnits(std::string& out, std::u16string_view units) { out += platform::Utf16ToUtf8(units); }

bool SchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

}  // namespace

bool CrackNativeUrl(std::string_view url, TNativeUrlParts& parts) {
    // Cleared first and filled only after the last check, so a false result leaves the parts
    // empty. `url` must not be a view into `parts`.
    parts = {};
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    for (char c : url.substr(0, sep))
        if (!SchemeChar(c)) return false;
    std::string_view scheme = url.substr(0, sep);
    std::string_view rest = url.substr(sep + 3);
    // The authority ends at the first "/", "?" or "#"; a ":" right after the host starts the
    // port, and what follows the port digits belongs to the path.
    std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view user, password;
    // The last "@" ends the user info, so "a@b@h" gives user "a@b" and host "h".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        // The first ":" ends the user name, so a password may hold colons: "u:p:q@h" gives
        // password "p:q".
        std::size_t colon = info.find(':');
        user = info.substr(0, colon);
        if (colon != std::string_view::npos) password = info.substr(colon + 1);
        rest = rest.substr(at + 1);
        if (authorityEnd != std::string_view::npos) authorityEnd -= at + 1;
        authority = rest.substr(0, authorityEnd);
    }
    std::size_t hostEnd = rest.find_first_of(":/?#");
    std::string_view host = rest.substr(0, hostEnd);
    // The delimiter stays at the front of `rest`: the steps below tell port, path and extra part
    // apart by it.
    rest = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
    // Stays 0 when the URL names no port or has no digit after the ":".
    std::uint32_t port = 0;
    if (!rest.empty() && rest[0] == ':') {
        std::size_t i = 1;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            port = port * 10 + static_cast<std::uint32_t>(rest[i] - '0');
            // Tested after each digit, so the value never exceeds 655359 before the test and
            // cannot wrap around, however many digits follow.
            if (port > 65535) return false;
            ++i;
        }
        // "h:80x/y" gives port 80 and path "x/y".
        rest = rest.substr(i);
    }
    std::size_t extraAt = rest.find_first_of("?#");
    std::string_view path = rest.substr(0, extraAt);
    std::string_view extra = extraAt == std::string_view::npos ? std::string_view() : rest.substr(extraAt);
    if (!Fits(scheme, kSchemeMax) || !Fits(host, kHostMax) || !Fits(user, kUserMax) ||
        !Fits(password, kPasswordMax) || !Fits(path, kPathMax) || !Fits(extra, kExtraMax))
        return false;
    parts.Scheme = scheme;
    parts.Host = host;
    parts.UserName = user;
    parts.Password = password;
    parts.Path = path;
    parts.Port = static_cast<std::uint16_t>(port);
    if (!extra.empty() && extra[0] == '#') {
        std::size_t q = extra.find('?');
        if (q != std::string_view::npos) {
            // For "#f?q" the "?" is at 2, so one character is taken from position 1.
            parts.Fragment = extra.substr(1, q - 1);
            parts.Query = extra.substr(q + 1);
        } else {
            parts.Fragment = extra;
        }
    } else if (!extra.empty()) {
        parts.Query = extra.substr(1);
    }
    return true;
}

TURLParts ToPluginParts(const TNativeUrlParts& p) {
    using platform::Utf8ToUtf16;
    TURLParts r;
    r.Scheme = Utf8ToUtf16(p.Scheme);
    r.Host = Utf8ToUtf16(p.Host);
    r.Port = p.Port;
    r.UserName = Utf8ToUtf16(p.UserName);
    r.Password = Utf8ToUtf16(p.Password);
    r.Path = Utf8ToUtf16(p.Path);
    r.Fragment = Utf8ToUtf16(p.Fragment);
    r.Query = Utf8ToUtf16(p.Query);
    return r;
}

bool CrackNativeUrl(const WideString& url, TURLParts& parts) {
    TNativeUrlParts p;
    const bool ok = CrackNativeUrl(platform::Utf16ToUtf8(url), p);
    // Converted even after a failure, so the caller's old parts are replaced by empty ones.
    parts = ToPluginParts(p);
    return ok;
}

std::string UrlEncodeUtf8(std::string_view text) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, so that bytes from 0x80 up give table indexes of 0 to 15: byte 0xC3 becomes "%c3".
    for (unsigned char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '!' ||
                           c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' ||
                           c == '@' || c == '_';
        if (plain) out += static_cast<char>(c);
        else if (c == ' ') out += '+';
        else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// "%" and blanks are below 128 and are copied as they are, so existing escapes are not encoded a
// second time: "a b%20" comes back unchanged.
std::string UrlEncodeNonAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
        if (j > i) {
            // In UTF-8 every byte of a character above 127 is at least 0x80, so a run holds whole
            // characters.
            out += UrlEncodeUtf8(text.substr(i, j - i));
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string UrlDecodeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        // Tested before the two-digit form; "u" is no hexadecimal digit, so the two forms cannot
        // be confused.
        if (i + 1 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
            std::uint32_t unit = 0;
            const bool hex = ReadHex(text, i + 2, 4, unit);
            // Moves on before the digits are judged, so a malformed escape is dropped with the
            // four characters after "%u". Past the end of the text the loop simply stops.
            i += 6;
            if (!hex) continue;
            // A high surrogate needs the low one from the next escape: "%uD83D%uDE00" becomes the
            // single character U+1F600, four bytes in UTF-8.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                std::uint32_t low = 0;
                if (i + 1 < text.size() && text[i] == '%' && (text[i + 1] == 'u' || text[i + 1] == 'U') &&
                    ReadHex(text, i + 2, 4, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    i += 6;
                    const char16_t pair[2] = {static_cast<char16_t>(unit), static_cast<char16_t>(low)};
                    AppendUnits(out, std::u16string_view(pair, 2));
                } else {
                    // Only the first escape is used up here; the next one is decoded on its own in
                    // the next round.
                    AppendUnits(out, u"\uFFFD");
                }
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                AppendUnits(out, u"\uFFFD");
            } else {
                const char16_t one = static_cast<char16_t>(unit);
                AppendUnits(out, std::u16string_view(&one, 1));
            }
            continue;
        }
        std::uint32_t byte = 0;
        // Bytes are appended raw, so the neighbours "%c3%a9" join into one character. The result
        // is valid UTF-8 only if the escaped bytes are.
        if (ReadHex(text, i + 1, 2, byte)) out += static_cast<char>(byte);
        i += 3;
    }
    return out;
}

// Compares literal text, so escapes must be decoded before the call for an encoded ".." to count.
// "a/b/../c" gives "a/c" and "../../a" gives "a"; a single "." is kept as an ordinary part.
std::string ResolveNativePath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    // Ends after the part that runs up to the end of the path; with `i` equal to the size that
    // part is empty and is dropped.
    while (i <= path.size()) {
        std::size_t j = path.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty()) {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (std::string_view p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}
