/*
 * Checks text conversion between UTF-8 and UTF-16, cutting UTF-8 to a byte limit, reading
 * fixed-size fields and ASCII case handling. Each test feeds literal bytes to free functions and
 * shares no state with the others.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"

using namespace platform;

TEST(CodePage, Utf8AndUtf16RoundTripIncludingSurrogatePairs) {
    const std::string text = "MainFest.cfg配置有错误 \xF0\x9F\x98\x80 end";
    std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide.substr(0, 12), u"MainFest.cfg");
    // The first twelve characters are ASCII and take one unit each, so the first Chinese character
    // sits at index 12.
    EXPECT_EQ(wide[12], u'\u914D');
    EXPECT_EQ(Utf16ToUtf8(wide), text);
    // The emoji is one surrogate pair.
    EXPECT_NE(wide.find(u'\xD83D'), std::u16string::npos);
}

TEST(CodePage, InvalidInputBecomesReplacementCharacters) {
    // The literal is split because a hex escape would otherwise take the following b as another
    // digit.
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong "/"
    EXPECT_EQ(Utf8ToUtf16("x\xE4\xB8"), u"x\uFFFD");      // cut in the middle
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(CodePage, ByteLimitsNeverSplitACharacter) {
    const std::string zh = "中文";  // two 3-byte characters
    // With limit 5 the second character would need bytes 4 to 6, so only the first 3 bytes fit.
    struct Case { std::size_t limit; std::size_t fit; } cases[] = {{0, 0}, {2, 0}, {3, 3}, {5, 3}, {6, 6}, {10, 6}};
    for (auto c : cases) EXPECT_EQ(Utf8FitLength(zh, c.limit), c.fit) << c.limit;

    // Five bytes leave room for four bytes of text and the terminating zero.
    char buf[5];
    EXPECT_EQ(CopyToBuffer(buf, sizeof buf, zh), 3u);
    EXPECT_STREQ(buf, "中");
    EXPECT_EQ(CopyToBuffer(buf, sizeof buf, "abcdefg"), 4u);
    EXPECT_STREQ(buf, "abcd");
}

TEST(CodePage, FixedFieldsReadUpToZeroOrEnd) {
    const char full[4] = {'a', 'b', 'c', 'd'};
    // The first field has no terminator, so the length must stop the read; here the zero does, and
    // y and z are ignored.
    const char shortField[4] = {'x', '\0', 'y', 'z'};
    EXPECT_EQ(ReadFixedText(full, 4), "abcd");
    EXPECT_EQ(ReadFixedText(shortField, 4), "x");
}

TEST(CodePage, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(SameTextAscii("MainFest.CFG", "mainfest.cfg"));
    EXPECT_FALSE(SameTextAscii("abc", "abcd"));
    EXPECT_EQ(UpperAscii("aé"), "Aé");
}
