/*
 * Works out which character set a page is in and turns its bytes into valid UTF-8. Detection
 * yields a cleaned charset name, and decoding takes such a name, sends the bytes through iconv
 * where needed and finishes with a repair pass. Names go through one cleaning step on both sides,
 * so aliases and stray quotes are treated alike. No state is kept between calls.
 */
#include "engine/iecontrol/DocumentCharset.h"

#include <cerrno>
#include <iconv.h>

#include "platform/CodePage.h"

namespace iecontrol {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

std::string CleanName(std::string_view name) {
    std::string n = platform::LowerAscii(name);
    while (!n.empty() && (n.front() == ' ' || n.front() == '"' || n.front() == '\'')) n.erase(n.begin());
    // Cuts whatever follows the name: the tag text `gbk" /` gives "gbk", which then becomes
    // "gb18030" below.
    size_t end = n.find_first_of(" \"';>/\t\r\n");
    if (end != std::string::npos) n.resize(end);
    if (n == "utf8") n = "utf-8";
    // The Chinese charsets pages name are all read as their superset.
    if (n == "gb2312" || n == "gbk" || n == "x-gbk" || n == "cp936") n = "gb18030";
    return n;
}

// Valid UTF-8 is kept; every byte of a broken sequence becomes U+FFFD.
std::string RepairUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte sets the sequence length; 0 marks a byte that cannot start one, such as a
        // lone continuation byte.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Lead bytes C0 and C1 could only encode ASCII in two bytes, an overlong form UTF-8
        // forbids.
        bool ok = n > 0 && i + n <= s.size() && !(n == 2 && c < 0xC2);
        for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && n == 3) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            // E0 followed by less than A0 is overlong; ED followed by A0 or more would be a
            // surrogate.
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        }
        if (ok && n == 4) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            // F0 below 90 is overlong, and F4 from 90 up lies beyond U+10FFFF.
            ok = c <= 0xF4 && !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (ok) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += kReplacement;
            // Moving one byte keeps good text right after the damage: E4 B8 41 gives two
            // replacements and then "A".
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string CharsetOfContentType(std::string_view contentType) {
    std::string lower = platform::LowerAscii(contentType);
    size_t at = lower.find("charset=");
    return at == std::string::npos ? std::string() : CleanName(std::string_view(lower).substr(at + 8));
}

std::string BomCharset(std::string_view body) {
    if (body.substr(0, 3) == "\xEF\xBB\xBF") return "utf-8";
    if (body.substr(0, 2) == "\xFF\xFE") return "utf-16le";
    if (body.substr(0, 2) == "\xFE\xFF") return "utf-16be";
    return "";
}

std::string DetectPageCharset(std::string_view body, std::string_view serverCharset) {
    std::string bom = BomCharset(body);
    if (!bom.empty()) return bom;
    if (!serverCharset.empty()) return CleanName(serverCharset);
    std::string head = platform::LowerAscii(body.substr(0, 1024));
    for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        size_t end = head.find('>', at);
        // A tag cut off by the 1024-byte limit is still searched up to the end of the head.
        std::string_view tag = std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t cs = tag.find("charset=");
        if (cs != std::string_view::npos) {
            std::string name = CleanName(tag.substr(cs + 8));
            if (!name.empty()) return name;
        }
    }
    return "utf-8";
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& charset) {
    std::string cs = CleanName(charset);
    if (cs.empty() || cs == "utf-8" || cs == "us-ascii") {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        return RepairUtf8(bytes);
    }
    // The mark is dropped only when it agrees with the byte order being decoded.
    if ((cs == "utf-16le" && bytes.substr(0, 2) == "\xFF\xFE") || (cs == "utf-16be" && bytes.substr(0, 2) == "\xFE\xFF"))
        bytes.remove_prefix(2);
    iconv_t cd = iconv_open("UTF-8", cs.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return RepairUtf8(bytes);  // an unknown charset: read as UTF-8
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Output made before an error is kept. On E2BIG the buffer was merely full, and the loop
        // resumes where iconv stopped.
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out += kReplacement;  // an invalid or cut sequence: skip one byte and go on
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return RepairUtf8(out);
}

}  // namespace iecontrol
