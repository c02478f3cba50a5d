/*
 * Splits a URL into its parts and, separately, percent-encodes characters above code 128.
 * CrackUrlParts hands the work to CrackInto, which goes from left to right: scheme, authority,
 * path, extra. The scheme table gives the default port and tells whether a host is required; an
 * explicit port replaces that default. The scheme's length is checked at once, the other parts'
 * lengths at the end.
 */
#include "public/base/Http/UrlCracker.h"

#include "platform/CodePage.h"

namespace {

bool IsSchemeChar(char16_t c, bool first) {
    bool alpha = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (first) return alpha;
    return alpha || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

struct SchemeInfo {
    std::u16string_view name;
    std::uint32_t number;
    std::uint16_t port;
    bool needsHost;
};

constexpr SchemeInfo kSchemes[] = {
    {u"http", INTERNET_SCHEME_HTTP, 80, true},      {u"https", INTERNET_SCHEME_HTTPS, 443, true},
    {u"ftp", INTERNET_SCHEME_FTP, 21, true},        {u"gopher", INTERNET_SCHEME_GOPHER, 70, true},
    {u"file", INTERNET_SCHEME_FILE, 0, false},      {u"news", INTERNET_SCHEME_NEWS, 0, false},
    {u"mailto", INTERNET_SCHEME_MAILTO, 0, false},
};

bool SameAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// Five digits at most keep value within 99999, so the sum cannot overflow before the range check;
// "65536" is refused. port is written only on success.
bool ParsePort(std::u16string_view text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5) return false;
    std::uint32_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    if (value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool CrackInto(std::u16string_view url, TURLParts& parts) {
    std::size_t colon = url.find(u':');
    if (colon == std::u16string_view::npos || colon == 0 || colon > kUrlSchemeMax) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(url[i], i == 0)) return false;
    parts.Scheme = std::u16string(url.substr(0, colon));
    // A scheme outside the table is still accepted: it stays UNKNOWN, keeps the default Port and
    // needs no host.
    parts.nScheme = INTERNET_SCHEME_UNKNOWN;
    bool needsHost = false;
    for (const auto& s : kSchemes) {
        if (SameAscii(s.name, parts.Scheme)) {
            parts.nScheme = s.number;
            parts.Port = s.port;
            needsHost = s.needsHost;
        }
    }

    // Without "//" all that follows the colon is path and extra: "mailto:a@b" gives UrlPath "a@b"
    // and no host.
    std::u16string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) == u"//") {
        rest.remove_prefix(2);
        std::size_t end = rest.find_first_of(u"/?#");
        std::u16string_view authority = rest.substr(0, end);
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end);

        // The last @ ends the user info, so "a@b@host" has the user "a@b".
        std::size_t at = authority.rfind(u'@');
        if (at != std::u16string_view::npos) {
            std::u16string_view userInfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            // The first colon splits, so a password may hold colons: "u:p:q" gives "u" and "p:q".
            std::size_t sep = userInfo.find(u':');
            parts.UserName = std::u16string(userInfo.substr(0, sep));
            if (sep != std::u16string_view::npos) parts.Password = std::u16string(userInfo.substr(sep + 1));
        }
        // Colons inside brackets belong to the address: in "[::1]:8080" the bracket closes at 4
        // and the port separator is at 5.
        std::size_t portSep = std::u16string_view::npos;
        if (!authority.empty() && authority[0] == u'[') {
            std::size_t close = authority.find(u']');
            if (close == std::u16string_view::npos) return false;
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != u':') return false;
                portSep = close + 1;
            }
        } else {
            portSep = authority.rfind(u':');
        }
        std::u16string_view host = authority.substr(0, portSep);
        if (portSep != std::u16string_view::npos) {
            std::u16string_view portText = authority.substr(portSep + 1);
            if (!portText.empty() && !ParsePort(portText, parts.Port)) return false;
        }
        parts.HostName = std::u16string(host);
    } else if (needsHost) {
        return false;
    }
    if (needsHost && parts.HostName.empty()) return false;

    // ExtraInfo keeps its leading mark: "/a?b#c" splits into "/a" and "?b#c".
    std::size_t extra = rest.find_first_of(u"?#");
    parts.UrlPath = std::u16string(rest.substr(0, extra));
    if (extra != std::u16string_view::npos) parts.ExtraInfo = std::u16string(rest.substr(extra));

    return parts.HostName.size() <= kUrlHostMax && parts.UserName.size() <= kUrlUserMax &&
           parts.Password.size() <= kUrlPasswordMax && parts.UrlPath.size() <= kUrlPathMax &&
           parts.ExtraInfo.size() <= kUrlExtraMax;
}

}  // namespace

bool CrackUrlParts(std::u16string_view url, TURLParts& parts) {
    // Cleared before url is read, so url must not point into the strings of parts. Cracking into a
    // local keeps half-filled results from the caller.
    parts = TURLParts{};
    TURLParts cracked;
    if (!CrackInto(url, cracked)) return false;
    parts = std::move(cracked);
    return true;
}

std::u16string EncodeUrlPath(std::u16string_view url) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::u16string out;
    out.reserve(url.size());
    std::size_t i = 0;
    while (i < url.size()) {
        if (url[i] <= 128) {
            out.push_back(url[i++]);
            continue;
        }
        // The whole run is converted at once, because converting unit by unit would split
        // surrogate pairs. U+00E9 becomes "%c3%a9".
        std::size_t start = i;
        while (i < url.size() && url[i] > 128) ++i;
        for (unsigned char byte : platform::Utf16ToUtf8(url.substr(start, i - start))) {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(kHex[byte >> 4]));
            out.push_back(static_cast<char16_t>(kHex[byte & 0xF]));
        }
    }
    return out;
}
