/*
 * Checks the small text helpers: decoding by byte order mark, key=value lists with escaping, MAC
 * formatting, GUIDs and temporary file names. Most tests walk a table of inputs and results. The
 * last one changes TMPDIR as it goes, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include "Hostcore/f_pubfuncs.h"
#include "Hostcore/u_public.h"
#include "platform/Error.h"

namespace {
std::string B(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}
}  // namespace

TEST(TextHelpers, DecodeStreamTextByByteOrderMark) {
    // Fewer than six bytes give empty text. After FF FE the bytes are UTF-16 with the low byte
    // first, so 2D 4E is U+4E2D; an odd last byte is dropped. Text ends at the first zero
    // character, and after FE FF the bytes come back unchanged, mark included.
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"five bytes of text", "abcde", ""},
        {"six bytes of UTF-16 after FF FE", B({0xFF, 0xFE, 'h', 0, 'i', 0}), "hi"},
        {"UTF-16 with a Chinese character", B({0xFF, 0xFE, 0x2D, 0x4E, 'a', 0, 0, 0, 'b', 0}), "中a"},
        {"UTF-16 with an odd last byte", B({0xFF, 0xFE, 'a', 0, 'b', 0, 'c'}), "ab"},
        {"UTF-8 after EF BB BF", "\xEF\xBB\xBF" "1.2.3", "1.2.3"},
        {"plain bytes", "version=7", "version=7"},
        {"stops at a zero byte", std::string("abcdef\0ghi", 10), "abcdef"},
        {"UTF-8 mark then a zero", std::string("\xEF\xBB\xBF" "ab\0cd", 8), "ab"},
        {"FE FF is no mark", B({0xFE, 0xFF, 'a', 'b', 'c', 'd'}), B({0xFE, 0xFF, 'a', 'b', 'c', 'd'})},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeStreamText(c.bytes), c.text) << c.what;
}

TEST(TextHelpers, KeyValueLookup) {
    // Keys match whole and regardless of case, so "b" is not found inside "ab=1". The value runs
    // from the first = to the next ; and is then unescaped, so "x&eq%y" gives "x=y". The key "a="
    // is escaped to "a&eq%" and therefore can't match the text "a=1".
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"a=1;b=2", "B", "2"},
        {"a=1;b=2", "c", ""},
        {"a=x&eq%y;b=2", "a", "x=y"},
        {"a=x&EQ%y&Lim%z", "A", "x=y;z"},
        {"ab=1;b=2", "b", "2"},
        {"  b=3 ", "b", "3"},
        {"b=;b=2", "b", ""},  // the first occurrence, even empty
        {"a=1;b", "b", ""},
        {"k=v=w", "k", "v=w"},
        {"x;y=1;z", "y", "1"},
        {"a=1", "a=", ""},  // the key is escaped before the search
        {"", "a", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetKeyValue(c.text, c.key), c.value) << c.text << " / " << c.key;

    // Escaping writes lower-case marks, while unescaping accepts them in mixed case.
    EXPECT_EQ(EscapeValue("a=b;c"), "a&eq%b&lim%c");
    EXPECT_EQ(UnescapeValue("a&EQ%b&lim%c&Lim%"), "a=b;c;");
    // Positions count from 1 and 0 means not found. Searching from 3 in "abcabc" skips the match
    // at 2 and finds the one at 5.
    EXPECT_EQ(PosTextEx("BC", "abcabc", 1), 2u);
    EXPECT_EQ(PosTextEx("bc", "abcabc", 3), 5u);
    EXPECT_EQ(PosTextEx("bc", "abcabc", 6), 0u);
    EXPECT_EQ(PosTextEx("x", "abc", 0), 0u);
    EXPECT_EQ(PosTextEx("", "abc", 1), 0u);
}

TEST(TextHelpers, MacFormatting) {
    // Digits are grouped in pairs, so a single pair needs no dash and an odd count gives empty
    // text.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"AABBCCDDEEFF", "AA-BB-CC-DD-EE-FF"}, {"AB", "AB"}, {"ABC", ""}, {"", ""}, {"0011", "00-11"}};
    for (const auto& c : cases) EXPECT_EQ(FormatMacWithDashes(c.in), c.out) << c.in;
}

TEST(TextHelpers, GuidsAndTemporaryNames) {
    std::string g = NewGuidText();
    // 32 digits, 4 dashes and 2 braces make 38. The opening brace moves each dash one place to the
    // right, to 9, 14, 19 and 24.
    ASSERT_EQ(g.size(), 38u);
    EXPECT_EQ(g.front(), '{');
    EXPECT_EQ(g.back(), '}');
    for (std::size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(g[i], '-') << g;
    EXPECT_EQ(g.find_first_not_of("0123456789ABCDEF-{}"), std::string::npos) << g;
    EXPECT_NE(NewGuidText(), g);

    ::setenv("TMPDIR", "/var/tmp/x", 1);
    // A slash is added to the folder, so names can be appended directly. A relative TMPDIR is
    // ignored further down in favour of /tmp/.
    EXPECT_EQ(GetTempDir(), "/var/tmp/x/");
    std::string name = MakeTempFileName(".jpg");
    EXPECT_EQ(name.size(), std::string("/var/tmp/x/").size() + 38 + 4);
    EXPECT_EQ(name.substr(0, 12), "/var/tmp/x/{");
    EXPECT_EQ(name.substr(name.size() - 5), "}.jpg");
    ::setenv("TMPDIR", "relative", 1);
    EXPECT_EQ(GetTempDir(), "/tmp/");

    // TMPDIR is still "relative" here, which is why the result lies in /tmp/.
    EXPECT_EQ(ConfineToTempDir("shot 1.jpg"), "/tmp/shot 1.jpg");
    // A name must be one bare file name: empty text, dot names, both kinds of slash and a drive
    // colon are refused. Allowing one could lead out of the folder.
    for (const char* bad : {"", ".", "..", "../x.jpg", "a/b.jpg", "/etc/x", "C:\\x.jpg", "a\\b.jpg", "c:x.jpg"})
        EXPECT_THROW(ConfineToTempDir(bad), ECorvane) << bad;
    // The length is given because a plain literal would end at the zero byte. System calls would
    // end there too and open "a" instead of the checked name.
    EXPECT_THROW(ConfineToTempDir(std::string("a\0b", 3)), ECorvane);
}
