/*
 * Checks the binary records byte by byte: what the writers put into a stream, and that the readers
 * take exactly those bytes back. Strings have a short form with a two-byte length and a long form
 * with a marker and a four-byte length. Broken input must raise one of two messages, depending on
 * which part is wrong.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Hostcore/u_public.h"
#include "platform/Error.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

// Takes the reader as a function pointer and returns the message of its ECorvane. Another kind of
// exception passes through and fails the test.
std::string ErrorOf(const std::string& bytes, std::string (*read)(std::istream&)) {
    std::istringstream in(bytes);
    try {
        read(in);
    } catch (const ECorvane& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(StreamRecords, StringFormsAndSizes) {
    // The short form is 2 length bytes, the text and a zero byte, so 3 becomes 6; an empty string
    // is just the 2 length bytes. From 65520 on, the form is 2 marker bytes, 4 length bytes, the
    // text and a zero, so 65520 becomes 65527.
    struct Case {
        std::size_t length;
        std::size_t encoded;
    } cases[] = {{0, 2}, {3, 6}, {65519, 65522}, {65520, 65527}, {200000, 200007}};
    for (const auto& c : cases) {
        std::string text(c.length, 'x');
        // Different first and last characters reveal a text read one byte too early or too late.
        if (c.length) text.front() = 'a', text.back() = 'z';
        std::stringstream s;
        WriteStringField(s, text);
        std::string raw = s.str();
        ASSERT_EQ(raw.size(), c.encoded) << c.length;
        bool longForm = c.length >= 65520;
        // The low byte comes first: 65519 is 0xFFEF and is written EF FF.
        EXPECT_EQ(raw.substr(0, 2), longForm ? Bytes({0xFF, 0xFF}) : Bytes({int(c.length & 0xFF), int(c.length >> 8)}));
        if (c.length) {
            EXPECT_EQ(raw.back(), '\0');
        }
        WriteInt32(s, 7);  // what follows is read from the right place
        EXPECT_EQ(ReadStringField(s), text) << c.length;
        EXPECT_EQ(ReadInt32(s), 7);
    }
    std::stringstream s;
    WriteAnsiStr(s, "汉字");
    // The length counts bytes, not characters: two characters of three UTF-8 bytes each give 6.
    EXPECT_EQ(s.str(), Bytes({6, 0}) + "汉字" + Bytes({0}));
    EXPECT_EQ(ReadAnsiStr(s), "汉字");
}

TEST(StreamRecords, NumbersAreLittleEndianWithExactLengths) {
    std::stringstream s;
    WriteInt32(s, -2);
    WriteByte(s, 0xAB);
    WriteInt64(s, 0x0102030405060708LL);
    EXPECT_EQ(s.str(), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xAB, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(ReadInt32(s), -2);
    EXPECT_EQ(ReadByte(s), 0xAB);
    EXPECT_EQ(ReadInt64(s), 0x0102030405060708LL);
    // The records are used up here, so one more byte must raise an error and not give a made-up
    // value.
    EXPECT_THROW(ReadByte(s), ECorvane);
}

TEST(StreamRecords, BrokenRecordsRaiseTheirErrors) {
    const std::string bad = "读字符串错.", shortRead = "Stream read error";
    // Short-form lengths from 65520 to 65534 are invalid, and the 70000 bytes behind them rule out
    // a lack of data as the cause. The long length 00 00 01 00 is 65536, so the text is there but
    // its zero byte is missing. Once a long form's length is known, a shortfall gives the string
    // error; the other shortfalls give the plain read error.
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"short-form length 65520", Bytes({0xF0, 0xFF}) + std::string(70000, 'x'), bad},
        {"short-form length 65534", Bytes({0xFE, 0xFF}) + std::string(70000, 'x'), bad},
        {"negative long-form length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), bad},
        {"long form beyond the stream", Bytes({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}) + std::string(65536, 'x'), bad},
        {"long form without its zero byte", Bytes({0xFF, 0xFF, 3, 0, 0, 0}) + "abc", bad},
        {"half a length word", Bytes({5}), shortRead},
        {"long form without its length", Bytes({0xFF, 0xFF, 1}), shortRead},
        {"short form cut short", Bytes({10, 0}) + "abc", shortRead},
        {"short form without its zero byte", Bytes({3, 0}) + "abc", shortRead},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.bytes, ReadStringField), c.error) << c.what;

    // Three of the four bytes are present, and a partial number must not be returned.
    std::istringstream three(Bytes({1, 2, 3}));
    EXPECT_THROW(ReadInt32(three), ECorvane);

    std::ostringstream closed;
    // A stream with badbit set refuses writes, which stands for a failed device.
    closed.setstate(std::ios::badbit);
    try {
        WriteStringField(closed, "abc");
        ADD_FAILURE() << "write to a failed stream succeeded";
    } catch (const ECorvane& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}
