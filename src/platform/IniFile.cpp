/*
 * Reads and edits INI text as a list of lines that remember how they were written. A read loads
 * and parses the file anew, looks up the first matching section and then the first matching key in
 * it, and lets go of the text; no parsed state is kept between calls. A write checks its names
 * first, then edits the parsed lines inside the locked update and turns them back into text.
 * Number parsing comes in a lenient form that wraps and a strict form that refuses.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/FileNames.h"

namespace platform {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// One line of the file, kept as written so that a rewrite changes nothing else.
struct Line {
    // Blank lines and lines starting with ";" are Other.
    enum Kind { Other, Section, Key } kind = Other;
    std::string raw;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
    std::string end;    // the line's own break as read ("\n", "\r\n", or "\r" ending the file); empty: the file's
};

// A section has no object of its own: it is the index of its header and the lines up to the next
// header. Inserting or erasing lines makes indices found earlier stale.
struct IniText {
    bool bom = false;
    std::string eol = "\n";
    std::vector<Line> lines;

    static Line ParseLine(std::string raw) {
        Line line;
        std::string_view t = TrimChars(raw);
        if (!t.empty() && t.front() == '[') {
            t.remove_prefix(1);
            // A missing "]" gives npos, so the rest of the line is the name. Text after the
            // bracket stays in raw alone.
            auto close = t.find(']');
            line.kind = Line::Section;
            line.name = std::string(TrimChars(t.substr(0, close)));
        } else if (!t.empty() && t.front() != ';') {
            // A line without "=" is a key with an empty value: "abc" has the name "abc".
            auto eq = t.find('=');
            line.kind = Line::Key;
            line.name = std::string(TrimChars(t.substr(0, eq)));
            if (eq != std::string_view::npos) line.value = std::string(TrimChars(t.substr(eq + 1)));
        }
        // Moved last, because the views used above point into this string.
        line.raw = std::move(raw);
        return line;
    }

    static IniText Parse(std::string_view content) {
        IniText ini;
        if (content.substr(0, kBom.size()) == kBom) {
            ini.bom = true;
            content.remove_prefix(kBom.size());
        }
        auto firstNl = content.find('\n');
        // The first line break sets the style for added lines. A file starting "a\r\nb\n" gets
        // "\r\n" for new lines, while b keeps its "\n".
        if (firstNl != std::string_view::npos && firstNl > 0 && content[firstNl - 1] == '\r') ini.eol = "\r\n";
        // The loop ends once the content is used up, so a final line break doesn't produce an
        // extra empty line.
        while (!content.empty()) {
            auto nl = content.find('\n');
            std::string_view raw = content.substr(0, nl);
            bool cr = !raw.empty() && raw.back() == '\r';
            if (cr) raw.remove_suffix(1);
            ini.lines.push_back(ParseLine(std::string(raw)));
            if (nl == std::string_view::npos) {
                if (cr) ini.lines.back().end = "\r";
                break;
            }
            // Each line is written back with its own break, whatever the file's first one was.
            ini.lines.back().end = cr ? "\r\n" : "\n";
            content.remove_prefix(nl + 1);
        }
        return ini;
    }

    static IniText Load(const std::string& file) {
        auto content = ReadWholeFile(file);
        return content ? Parse(*content) : IniText{};
    }

    // A last line that had no break gets the file's own: "a=1" is written back as "a=1\n". This
    // also gives lines added by an edit their break, as they start with an empty end.
    std::string Text() const {
        std::string out = bom ? std::string(kBom) : std::string();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            // A lone CR that ended the file needs its LF once a line follows it.
            const bool followed = i + 1 < lines.size();
            out += l.raw + (l.end.empty() ? eol : l.end == "\r" && followed ? "\r\n" : l.end);
        }
        return out;
    }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Of several sections with the same name, the first one wins; case is ignored for ASCII
    // letters and outer blanks don't count.
    std::size_t FindSection(std::string_view section) const {
        std::string_view want = TrimChars(section);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && SameTextAscii(lines[i].name, want)) return i;
        return npos;
    }

    // Gives the index one past the section's last line, which is the next header or the number of
    // lines.
    std::size_t SectionEnd(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::Section) ++i;
        return i;
    }

    // The search stops at the next header, so a key in a later section of the same name is not
    // found.
    std::size_t FindKey(std::size_t header, std::string_view key) const {
        std::string_view want = TrimChars(key);
        for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (lines[i].kind == Line::Key && SameTextAscii(lines[i].name, want)) return i;
        return npos;
    }

    // The pointer refers into lines and holds while this object lives and its lines don't change.
    const Line* FindValue(std::string_view section, std::string_view key) const {
        std::size_t s = FindSection(section);
        if (s == npos) return nullptr;
        std::size_t k = FindKey(s, key);
        return k == npos ? nullptr : &lines[k];
    }
};

// The length 3 is given because the set contains a zero byte, at which a plain literal would end.
bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

void CheckSection(std::string_view section) {
    // A "]" would cut the name short when read again: "[a]b]" parses as "a".
    if (TrimChars(section).empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos)
        throw ECorvane("invalid INI section name \"" + std::string(section) + "\"");
}

void CheckKey(std::string_view key) {
    std::string_view t = TrimChars(key);
    // Each refused character would change how the line parses later: a leading ";" makes it a
    // comment, a leading "[" a header, and "=" moves the split between name and value.
    if (t.empty() || t.front() == ';' || HasLineBreak(key) || key.find_first_of("[]=") != std::string_view::npos)
        throw ECorvane("invalid INI key name \"" + std::string(key) + "\"");
}

void CheckValue(std::string_view value) {
    if (HasLineBreak(value)) throw ECorvane("invalid INI value: line breaks are not allowed");
}

// Removes one matching pair, which lets a value keep its outer blanks: k=" x " reads as x with a
// blank on both sides. A lone quote or two different quotes stay.
std::string Unquote(std::string_view v) {
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// The edit works on the text passed to the callback, not on an earlier Load. An edit that returns
// false hands back no text, so an unchanged file isn't serialised again.
void Change(const std::string& file, Durability durability, const std::function<bool(IniText&)>& edit) {
    UpdateFileLocked(
        file,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            IniText ini = current ? IniText::Parse(*current) : IniText{};
            if (!edit(ini)) return std::nullopt;
            return ini.Text();
        },
        0644, durability);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Sign, optional "0x", digits: the digits' value and how many characters they took.
struct Digits {
    bool negative = false;
    bool hex = false;
    std::uint64_t value = 0;
    std::size_t count = 0;
    // Position after the last digit, counting sign and prefix, whereas count covers digits alone:
    // "-0x1F" gives count 2, end 5 and value 31.
    std::size_t end = 0;
    bool overflow = false;
};

Digits ScanDigits(std::string_view s) {
    Digits d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
    // "0x" with nothing after it is still hexadecimal, with no digits counted.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        d.hex = true;
        i += 2;
    }
    int base = d.hex ? 16 : 10;
    for (; i < s.size(); ++i) {
        int v = d.hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (v < 0) break;
        d.value = d.value * base + v;
        // Tested before the mask below and not reset, so the strict parser learns of a wrap that
        // value no longer shows. "4294967296" ends with value 0 and overflow set. Masking at each
        // digit also keeps the 64-bit product from overflowing.
        if (d.value > 0xFFFFFFFFull) d.overflow = true;
        d.value &= 0xFFFFFFFFull;  // the profile functions wrap
        ++d.count;
    }
    d.end = i;
    return d;
}

}  // namespace

IniFile::IniFile(std::string fileName, Durability durability) : fileName_(std::move(fileName)), durability_(durability) {}

// Stops at the first character that isn't a digit: "12abc" gives 12, "abc" gives 0. Negation is
// done unsigned, so "-5" becomes 0xFFFFFFFB and converts to -5; "4294967295" gives -1.
std::int32_t IniFile::ParseProfileInt(std::string_view text) {
    Digits d = ScanDigits(TrimChars(text));
    std::uint32_t v = static_cast<std::uint32_t>(d.value);
    return static_cast<std::int32_t>(d.negative ? 0u - v : v);
}

std::optional<std::int32_t> IniFile::ParseWholeInt(std::string_view text) {
    std::string_view t = TrimChars(text);
    Digits d = ScanDigits(t);
    // Refuses empty text, anything left after the digits, and more than 32 bits.
    if (d.count == 0 || d.end != t.size() || d.overflow) return std::nullopt;
    // Hexadecimal text is a bit pattern, so "0xFFFFFFFF" gives -1. The same number in decimal is
    // refused below, being above INT32_MAX.
    if (d.hex) {
        std::uint32_t v = static_cast<std::uint32_t>(d.value);
        return static_cast<std::int32_t>(d.negative ? 0u - v : v);
    }
    // The wider type lets "-2147483648" through, whose digits alone don't fit a signed 32-bit
    // integer.
    std::int64_t v = d.negative ? -static_cast<std::int64_t>(d.value) : static_cast<std::int64_t>(d.value);
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    IniText ini = IniText::Load(fileName_);
    const Line* line = ini.FindValue(section, key);
    // The default is for a missing key; a key that is present but empty gives "".
    return line ? Unquote(line->value) : std::string(def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    std::string v = ReadString(section, key);
    // Empty text gives the default, but text without leading digits, such as "abc", gives 0.
    return v.empty() ? def : ParseProfileInt(v);
}

std::optional<std::int32_t> IniFile::TryReadInteger(std::string_view section, std::string_view key) const {
    return ParseWholeInt(ReadString(section, key));
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // A number other than 0 is true. Words aren't recognised: "true" has no digits and reads as
    // false.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // The checks run before the update starts, so a bad name or value throws with the file
    // untouched.
    CheckSection(section);
    CheckKey(key);
    CheckValue(value);
    Change(fileName_, durability_, [&](IniText& ini) {
        std::size_t s = ini.FindSection(section);
        if (s == IniText::npos) {
            // A new section goes to the end of the file, and the key search below then finds it
            // empty.
            ini.lines.push_back(IniText::ParseLine("[" + std::string(TrimChars(section)) + "]"));
            s = ini.lines.size() - 1;
        }
        std::size_t k = ini.FindKey(s, key);
        if (k != IniText::npos) {
            // Saved because the newly parsed line starts with an empty end and would otherwise
            // take the file's first style.
            std::string end = std::move(ini.lines[k].end);
            // The key keeps its spelling from the file, but blanks around "=" go: "Key = 1"
            // becomes "Key=2" even when asked for "KEY".
            ini.lines[k] = IniText::ParseLine(ini.lines[k].name + "=" + std::string(value));
            ini.lines[k].end = std::move(end);
            return true;
        }
        // After the section's last key, so that blank lines and comments before the next
        // section stay where they are.
        std::size_t at = s + 1;
        // With "[A]", "x=1", a blank line and "[B]", at moves from 1 to 2 and the new key lands
        // before the blank line. In a section without keys it stays right below the header.
        for (std::size_t i = s + 1, end = ini.SectionEnd(s); i < end; ++i)
            if (ini.lines[i].kind == Line::Key) at = i + 1;
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at),
                         IniText::ParseLine(std::string(TrimChars(key)) + "=" + std::string(value)));
        return true;
    });
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Written as digits because ReadBool goes through the integer parser.
    WriteString(section, key, value ? "1" : "0");
}

// Names come in file order, and a key written twice is listed twice. A missing section gives an
// empty list.
std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    IniText ini = IniText::Load(fileName_);
    std::vector<std::string> keys;
    std::size_t s = ini.FindSection(section);
    if (s == IniText::npos) return keys;
    for (std::size_t i = s + 1, end = ini.SectionEnd(s); i < end; ++i)
        if (ini.lines[i].kind == Line::Key) keys.push_back(ini.lines[i].name);
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
    IniText ini = IniText::Load(fileName_);
    std::vector<std::string> names;
    // A header counts if the lookup by its name leads back to it, so "[a]" and a later "[A]" give
    // just "a", the section that reads would use.
    for (std::size_t i = 0; i < ini.lines.size(); ++i)
        if (ini.lines[i].kind == Line::Section && ini.FindSection(ini.lines[i].name) == i) names.push_back(ini.lines[i].name);
    return names;
}

bool IniFile::SectionExists(std::string_view section) const {
    return IniText::Load(fileName_).FindSection(section) != IniText::npos;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    // A key with an empty value exists too.
    return IniText::Load(fileName_).FindValue(section, key) != nullptr;
}

void IniFile::EraseSection(std::string_view section) {
    // Without a file there is nothing to erase, so no update is started.
    if (!FileExists(fileName_)) return;
    Change(fileName_, durability_, [&](IniText& ini) {
        std::size_t s = ini.FindSection(section);
        if (s == IniText::npos) return false;
        // Comments and blank lines up to the next header go with the section. A later section of
        // the same name stays and is the one found from then on.
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(s),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(ini.SectionEnd(s)));
        return true;
    });
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (!FileExists(fileName_)) return;
    Change(fileName_, durability_, [&](IniText& ini) {
        std::size_t s = ini.FindSection(section);
        std::size_t k = s == IniText::npos ? IniText::npos : ini.FindKey(s, key);
        if (k == IniText::npos) return false;
        // Removes the first match alone; a duplicate further down in the section then becomes the
        // value that reads return.
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(k));
        return true;
    });
}

}  // namespace platform
