/*
 * Makes one forward pass over a page and collects its title and its JavaScript, either as a source
 * address or as inline code. ScanHtml finds each '<', has ReadTag parse the tag with decoded
 * attributes, and continues after it. For elements whose content is plain text it calls
 * RawTextUntil, which moves the shared position past the end tag so that markup inside is not
 * taken for tags. No tree is built, and broken markup is skipped instead of reported.
 */
#include "engine/iecontrol/HtmlScan.h"

#include <cstdint>
#include <optional>

#include "platform/CodePage.h"

namespace iecontrol {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsNameChar(char c) { return !IsBlank(c) && c != '>' && c != '/' && c != '=' && c != '\0'; }

// Encodes one code point in one to four bytes. Zero, surrogates and values above 10FFFF have no
// acceptable encoding here and become U+FFFD, so numeric references cannot bring a NUL or invalid
// UTF-8 into the output.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

struct TTag {
    std::string name;  // lower case; "/name" for an end tag
    std::vector<std::pair<std::string, std::string>> attrs;  // names lower case, values decoded
    size_t end = 0;    // position after '>'
};

// Reads the tag that starts at html[pos] == '<'; nothing when it is no tag.
std::optional<TTag> ReadTag(std::string_view html, size_t pos) {
    size_t i = pos + 1;
    TTag tag;
    if (i < html.size() && html[i] == '/') {
        tag.name = "/";
        ++i;
    }
    size_t nameStart = i;
    while (i < html.size() && IsNameChar(html[i])) ++i;
    // A '<' with no name after it, as in "a < b", is ordinary text.
    if (i == nameStart) return std::nullopt;
    tag.name += platform::LowerAscii(html.substr(nameStart, i - nameStart));
    for (;;) {
        while (i < html.size() && (IsBlank(html[i]) || html[i] == '/')) ++i;
        // The input ended inside the tag, so it does not count as one.
        if (i >= html.size()) return std::nullopt;
        if (html[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        size_t an = i;
        while (i < html.size() && IsNameChar(html[i])) ++i;
        // Stepping over the character guarantees progress; otherwise a stray '=' would hold the
        // loop at the same place for good.
        if (i == an) ++i;  // a stray '=' or the like
        std::string name = platform::LowerAscii(html.substr(an, i - an));
        while (i < html.size() && IsBlank(html[i])) ++i;
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && IsBlank(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char q = html[i++];
                size_t vs = i;
                while (i < html.size() && html[i] != q) ++i;
                value = DecodeHtmlEntities(html.substr(vs, i - vs));
                if (i < html.size()) ++i;
            } else {
                // An unquoted value runs to a blank or '>', so the slashes in src=/js/a.js are
                // part of it.
                size_t vs = i;
                while (i < html.size() && !IsBlank(html[i]) && html[i] != '>') ++i;
                value = DecodeHtmlEntities(html.substr(vs, i - vs));
            }
        }
        if (!name.empty()) tag.attrs.emplace_back(std::move(name), std::move(value));
    }
}

// Returns the first match, so the earlier of two attributes with the same name counts. The pointer
// refers into the tag and is valid while the tag lives.
const std::string* Attr(const TTag& tag, std::string_view name) {
    for (const auto& [n, v] : tag.attrs)
        if (n == name) return &v;
    return nullptr;
}

// Raw text up to "</name" (any case); answers the content and moves pos past the end tag.
std::string_view RawTextUntil(std::string_view html, size_t& pos, std::string_view name) {
    // The search runs on a lower-case copy, while the content is cut from the original. Offsets in
    // the copy count from pos.
    std::string lower = platform::LowerAscii(html.substr(pos));
    std::string endTag = "</" + std::string(name);
    size_t at = 0;
    for (size_t from = 0;; from = at + 1) {
        size_t hit = lower.find(endTag, from);
        if (hit == std::string::npos) {
            // Without an end tag the rest of the page is the content, and the scan ends there.
            std::string_view content = html.substr(pos);
            pos = html.size();
            return content;
        }
        size_t after = hit + endTag.size();
        // The name must end here: "</scripts>" does not close a script, and the search goes on
        // from the next character.
        if (after >= lower.size() || IsBlank(lower[after]) || lower[after] == '>' || lower[after] == '/') {
            std::string_view content = html.substr(pos, hit);
            size_t close = lower.find('>', after);
            pos = close == std::string::npos ? html.size() : pos + close + 1;
            return content;
        }
        at = hit;
    }
}

// A non-empty type decides alone, with parameters cut off: "text/javascript; charset=x" is
// accepted and "module" is not. Without one the language attribute decides, and a tag with neither
// counts as JavaScript.
bool IsJavaScriptType(const TTag& tag) {
    if (const std::string* type = Attr(tag, "type")) {
        std::string t = platform::LowerAscii(*type);
        size_t semi = t.find(';');
        if (semi != std::string::npos) t.resize(semi);
        while (!t.empty() && IsBlank(t.back())) t.pop_back();
        while (!t.empty() && IsBlank(t.front())) t.erase(t.begin());
        if (!t.empty())
            return t == "text/javascript" || t == "application/javascript" || t == "text/jscript" ||
                   t == "application/x-javascript" || t == "text/ecmascript" || t == "application/ecmascript";
    }
    if (const std::string* lang = Attr(tag, "language")) {
        std::string l = platform::LowerAscii(*lang);
        // The prefix test also accepts versioned names such as "javascript1.2".
        if (!l.empty()) return l.rfind("javascript", 0) == 0 || l == "jscript" || l == "ecmascript";
    }
    return true;
}

std::string CollapseBlanks(std::string_view text) {
    std::string out;
    bool pending = false;
    for (char c : text) {
        if (IsBlank(c)) {
            // A run of blanks is remembered and written only before the next visible character, so
            // leading and trailing blanks vanish: "  a  b " gives "a b".
            pending = !out.empty();
            continue;
        }
        if (pending) out += ' ';
        pending = false;
        out += c;
    }
    return out;
}

}  // namespace

// Replaces numeric references and the six names in the table, matched with case; others stay as
// written. Output is not scanned again, so "&amp;lt;" gives "&lt;", not "<".
std::string DecodeHtmlEntities(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t semi = text.find(';', i + 1);
        // A reference may hold at most 11 characters between '&' and ';'. This keeps a bare '&'
        // from pairing with a distant semicolon.
        if (semi == std::string_view::npos || semi - i > 12) {
            out += '&';
            continue;
        }
        std::string_view ref = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (ref.size() > 1 && ref[0] == '#') {
            bool hex = ref[1] == 'x' || ref[1] == 'X';
            std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int d = c >= '0' && c <= '9' ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                // Testing the value before multiplying keeps it within 32 bits. A last digit may
                // still push it over 10FFFF, and AppendUtf8 then writes U+FFFD.
                if (d < 0 || cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
                // For "&#65;" the value goes 0, 6, 65 and comes out as "A".
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            if (ok) {
                AppendUtf8(out, cp);
                done = true;
            }
        } else {
            for (const auto& [name, value] : kNamed)
                if (ref == name) {
                    out += value;
                    done = true;
                    break;
                }
        }
        // On success the loop continues after the semicolon. Otherwise just the '&' is written and
        // the following characters are copied as plain text.
        if (done)
            i = semi;
        else
            out += '&';
    }
    return out;
}

THtmlScan ScanHtml(std::string_view html) {
    THtmlScan scan;
    size_t pos = 0;
    while (pos < html.size()) {
        size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) break;
        // Comments are skipped whole, so scripts and titles inside them are not collected; an
        // unclosed one swallows the rest of the page.
        if (html.substr(lt, 4) == "<!--") {
            size_t end = html.find("-->", lt + 4);
            pos = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        auto tag = ReadTag(html, lt);
        if (!tag) {
            // Moves past this '<' alone, since a real tag may follow directly.
            pos = lt + 1;
            continue;
        }
        pos = tag->end;
        if (tag->name == "title") {
            // The text is consumed for later titles too, which keeps their content from being
            // scanned as tags.
            std::string_view text = RawTextUntil(html, pos, "title");
            if (!scan.hasTitle) {  // the first title counts, as in the browsers
                scan.hasTitle = true;
                scan.title = CollapseBlanks(DecodeHtmlEntities(text));
            }
        } else if (tag->name == "script") {
            // The body is consumed before the type is checked, so a template or data block in a
            // script element does not leak tags into the scan.
            std::string_view code = RawTextUntil(html, pos, "script");
            if (!IsJavaScriptType(*tag)) continue;
            THtmlScript script;
            if (const std::string* src = Attr(*tag, "src")) script.src = CollapseBlanks(*src);
            // A script with a source address ignores its inline code; a blank src counts as none,
            // and the inline code is kept.
            if (script.src.empty()) script.code = std::string(code);
            if (const std::string* cs = Attr(*tag, "charset")) script.charset = platform::LowerAscii(*cs);
            scan.scripts.push_back(std::move(script));
        } else if (tag->name == "style" || tag->name == "textarea" || tag->name == "xmp") {
            RawTextUntil(html, pos, tag->name);  // their text holds no tags
        }
    }
    return scan;
}

}  // namespace iecontrol
