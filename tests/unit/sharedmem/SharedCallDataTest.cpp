/*
 * Checks how a call is laid out in a raw block: a 4-byte type, a name field of 200 bytes plus its
 * zero, and the data from offset 205. Most tests write into a block filled with a non-zero byte
 * and read it back, so a zero found there must come from the writer. The limits are tried with
 * blocks too small for the text, blocks without any zero, and UTF-16 text after a header of a
 * given size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Hostcore/ShareMem.h"
#include "Hostcore/SharedCallData.h"

using namespace SharedCallLayout;

namespace {

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

TEST(SharedCallData, FieldsSitAtTheirOffsets) {
    std::vector<char> block(TShareMem::kMapSize, 0x7F);
    WriteSharedCallData(block.data(), block.size(), {-2, "OnTitleChange", "{\"a\":1}"});
    std::int32_t type;
    std::memcpy(&type, block.data(), 4);
    EXPECT_EQ(type, -2);
    EXPECT_STREQ(block.data() + 4, "OnTitleChange");
    // Byte 204 is the last of the name field. The name ends at byte 17 with its own zero, so a
    // zero here shows that the rest of the field was cleared too.
    EXPECT_EQ(block[4 + 200], 0) << "the name field is cleared to its end";
    EXPECT_STREQ(block.data() + 205, "{\"a\":1}");

    TSharedCallData back = ReadSharedCallData(block.data(), block.size());
    EXPECT_EQ(back.iEventType, -2);
    EXPECT_EQ(back.sEventName, "OnTitleChange");
    EXPECT_EQ(back.sData, "{\"a\":1}");
}

// Texts are cut to their field and to the block, on a character boundary, and keep their zero.
TEST(SharedCallData, WritersCutTextsToTheirRoom) {
    struct Case {
        const char* what;
        std::size_t blockSize;
        std::string name, data;
        std::string wantName, wantData;
    };
    const std::string big = Repeat("d", kMaxDataLength + 10);
    // Each character takes 3 bytes in UTF-8. The 200 bytes of the field hold 66 of them, 198
    // bytes, and the 67th is dropped whole.
    const std::string wideName = Repeat("键", 67);  // 201 bytes
    // The room for data is the block size less 205 and less one byte for the zero. A block of 212
    // leaves 6 bytes, just enough for "abc" and one 3-byte character; a block of 1000 leaves 794.
    const std::vector<Case> cases = {
        {"name of 200 bytes fits", TShareMem::kMapSize, std::string(200, 'n'), "x", std::string(200, 'n'), "x"},
        {"longer name cut to 200", TShareMem::kMapSize, std::string(250, 'n'), "", std::string(200, 'n'), ""},
        {"name cut between characters", TShareMem::kMapSize, wideName, "", Repeat("键", 66), ""},
        {"data cut to its maximum", TShareMem::kMapSize, "e", big, "e", big.substr(0, kMaxDataLength)},
        {"data cut to a small block", 1000, "e", big, "e", big.substr(0, 1000 - 205 - 1)},
        {"data multi-byte cut", 212, "e", "abc键键", "e", "abc键"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> block(c.blockSize, 0x7F);
        WriteSharedCallData(block.data(), block.size(), {1, c.name, c.data});
        TSharedCallData back = ReadSharedCallData(block.data(), block.size());
        EXPECT_EQ(back.sEventName, c.wantName);
        // Lengths are compared first and the texts only as true or false, so a mismatch does not
        // print the very long data.
        EXPECT_EQ(back.sData.size(), c.wantData.size());
        EXPECT_TRUE(back.sData == c.wantData);
        EXPECT_EQ(block[205 + c.wantData.size()], 0);
    }
}

// A block written by someone else without terminating zeros is read up to its end, no further.
TEST(SharedCallData, ReadersStopAtTheBlockEnd) {
    // The sizes end inside the type, inside the name, exactly where the data begins, and well
    // within the data. For 4000 the data has 3795 bytes; read as UTF-16 from offset 4, a block of
    // 205 gives 100 units and its odd last byte is left out.
    for (std::size_t size : {std::size_t{3}, std::size_t{100}, std::size_t{205}, std::size_t{4000}}) {
        SCOPED_TRACE(size);
        std::vector<char> block(size, 'z');
        TSharedCallData back = ReadSharedCallData(block.data(), block.size());
        EXPECT_LE(back.sEventName.size(), 200u);
        EXPECT_EQ(back.sData.size(), size > 205 ? size - 205 : 0);
        EXPECT_EQ(ReadBlockText16(block.data(), block.size(), 4).size(), size > 4 ? (size - 4) / 2 : 0);
    }
    // Two bytes cannot hold even the 4-byte type.
    std::vector<char> tiny(2, 0);
    WriteSharedCallData(tiny.data(), tiny.size(), {5, "name", "data"});  // nothing fits: nothing written
    EXPECT_EQ(tiny, std::vector<char>(2, 0));
}

TEST(SharedCallData, Utf16TextsAfterTheirHeader) {
    struct Case {
        std::size_t blockSize, offset;
        std::u16string text, want;
    };
    const std::u16string pair = u"a\U0001F600";  // a, then a surrogate pair
    // One 2-byte unit is kept for the zero. A block of 14 with offset 4 has room for 5 units, so 4
    // characters remain. A block of 10 has room for 2 units of text, which would split the pair,
    // so only "a" stays; 12 bytes take all three units.
    for (const Case& c : {Case{64, 0, u"https://example.org/", u"https://example.org/"},
                          Case{64, 4, u"alert(1)", u"alert(1)"}, Case{14, 4, u"abcdefgh", u"abcd"},
                          Case{10, 4, pair, u"a"}, Case{12, 4, pair, pair}}) {
        SCOPED_TRACE(c.blockSize);
        std::vector<char> block(c.blockSize, 0x11);
        WriteBlockText16(block.data(), block.size(), c.offset, c.text);
        EXPECT_EQ(ReadBlockText16(block.data(), block.size(), c.offset), c.want);
    }
}
