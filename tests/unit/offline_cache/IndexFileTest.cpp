// The index file's bytes and what a reader makes of broken ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Hostcore/offline/IndexFile.h"
#include "platform/Error.h"

namespace {
// Holds two empty strings, a flag and a large number, so that one entry covers each form a field
// can take in the file.
TCvResoureData SampleEntry() {
    TCvResoureData e;
    e.sUrl = "http://h/a.js";
    e.sFileExt = ".js";
    e.bIsPsScript = true;
    // Five different bytes show both the order, lowest first, and the width of eight bytes.
    e.iTotal = 0x0102030405;
    e.sBufferDir = "web";
    e.sBufferHost = "";
    e.sIndexKey = "a.js";
    e.sStoreFileName = "{00000000-0000-0000-0000-000000000001}";
    e.MimeType = "text/javascript";
    e.sLastModify = "";
    return e;
}

// The expected form of a short string: length in two bytes, low byte first, then the text and a
// zero. ".js" becomes 03 00 2E 6A 73 00. An empty string is two zero bytes without the closing
// one.
std::string Str(const std::string& s) {
    if (s.empty()) return std::string("\0\0", 2);
    std::string out;
    out += static_cast<char>(s.size() & 0xFF);
    out += static_cast<char>(s.size() >> 8);
    return out + s + std::string(1, '\0');
}

struct TRead {
    TIndexHeader header;
    std::vector<std::string> keys;
    std::string error;
};

// Entries delivered before a fault are kept beside the error text, so both can be filled after one
// call.
TRead Read(const std::string& bytes) {
    TRead r;
    try {
        ReadIndexBytes(bytes, "/f/", [&](const TIndexHeader& h) { r.header = h; },
                       [&](PCvResoureData e) {
                           r.keys.push_back(e->sIndexKey + "@" + e->sStoreRoot);
                           // The reader hands over each entry, so the callback has to free it.
                           DisposeRes(e);
                       });
    } catch (const ECorvane& e) {
        r.error = e.what();
    }
    return r;
}
}  // namespace

TEST(IndexFile, OneEntryHasTheseExactBytes) {
    TCvResoureData e = SampleEntry();
    // Version 1 and count 1, four bytes each. The explicit length is needed because the literal
    // contains zeros.
    std::string expected("\x01\0\0\0\x01\0\0\0", 8);
    expected += Str("http://h/a.js") + Str(".js") + std::string("\x01", 1) +
                std::string("\x05\x04\x03\x02\x01\0\0\0", 8) + Str("web") + Str("") + Str("a.js") +
                Str("{00000000-0000-0000-0000-000000000001}") + Str("text/javascript") + Str("");
    EXPECT_EQ(WriteIndexBytes({&e}), expected);

    TRead r = Read(expected);
    EXPECT_EQ(r.error, "");
    // The store root is not in the file; the reader fills it from the folder it was given.
    ASSERT_EQ(r.keys, std::vector<std::string>{"a.js@/f/"});
}

TEST(IndexFile, EmptyHeadersYieldNoEntries) {
    struct {
        std::int32_t version, count;
    } cases[] = {{0, 3}, {1, 0}, {1, -2}};
    for (auto c : cases) {
        std::string bytes(reinterpret_cast<const char*>(&c.version), 4);
        bytes.append(reinterpret_cast<const char*>(&c.count), 4);
        TRead r = Read(bytes);
        EXPECT_EQ(r.error, "") << c.version << "/" << c.count;
        EXPECT_TRUE(r.keys.empty());
    }
}

TEST(IndexFile, EveryTruncationKeepsTheEntriesBeforeItAndFails) {
    TCvResoureData a = SampleEntry(), b = SampleEntry();
    b.sIndexKey = "b.js";
    const std::string full = WriteIndexBytes({&a, &b});
    const std::string one = WriteIndexBytes({&a});
    // Both files have a header of the same size, so the length of the one-entry file is the offset
    // of the second entry.
    const std::size_t firstEnd = one.size();  // where the second entry starts
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        TRead r = Read(full.substr(0, cut));
        ASSERT_NE(r.error, "") << cut;
        // A cut exactly at firstEnd keeps the first entry and still fails, because the header
        // promises two.
        EXPECT_EQ(r.keys.size(), cut >= firstEnd ? 1u : 0u) << cut;
    }
    EXPECT_EQ(Read(full).keys.size(), 2u);
}

TEST(IndexFile, BadStringLengthsFailWithTheReadError) {
    const std::string head("\x01\0\0\0\x01\0\0\0", 8);
    // These bytes stand where the first string of the entry begins. FF FF announces a four-byte
    // length: in the last case 00 00 01 00 is 65536, with only ten bytes behind it.
    const std::string cases[] = {
        std::string("\xF0\xFF", 2) + std::string(70000, 'x'),                      // 65520: not a length
        std::string("\xFE\xFF", 2) + std::string(70000, 'x'),                      // 65534
        std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6) + std::string(10, 'x'),         // negative long length
        std::string("\xFF\xFF\x00\x00\x01\x00", 6) + std::string(10, 'x'),         // longer than the file
    };
    for (const std::string& c : cases) EXPECT_EQ(Read(head + c).error, "读字符串错.");
}
