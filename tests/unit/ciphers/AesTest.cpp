/*
 * Checks AES on three levels: single blocks against published vectors, the string calls that wrap
 * ECB encryption in hex, and the hex reader and writer. Pad mode 0 writes an eight-byte length,
 * lowest byte first, and fills the last block with zeros; mode 1 writes no length and pads by
 * PKCS#7. Several string tests take their expected blocks from EncryptBlockHex, so they rest on
 * the block layer being right. Failure turns a thrown exception into text, which lets the error
 * tests compare kind and message in one step.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "Deskshell/AES.h"
#include "Deskshell/ElAES.h"
#include "TestHelpers.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Encrypts one block with the key written in hex, through the block layer for its size.
std::string EncryptBlockHex(std::string_view keyHex, std::string_view plainHex) {
    auto in = UnhexTo<TAESBuffer>(plainHex);
    // The generic lambda is compiled once per key type, and the type picks the key expansion. It
    // also decrypts the block again, so each known answer checks both directions.
    auto run = [&](auto key) {
        auto schedule = AesExpandKey(key);
        TAESBuffer out = AesEncryptBlock(in, schedule);
        auto decrypt = AesExpandDecryptKey(key);
        EXPECT_EQ(AesDecryptBlock(out, decrypt), in) << keyHex;
        return BytesToHex(std::string(out.begin(), out.end()));
    };
    // Two digits make a byte, so 32 digits select the 128-bit key. A length other than 16 or 24
    // bytes is handled as a 256-bit key.
    switch (keyHex.size() / 2) {
        case 16: return run(UnhexTo<TAESKey128>(keyHex));
        case 24: return run(UnhexTo<TAESKey192>(keyHex));
        default: return run(UnhexTo<TAESKey256>(keyHex));
    }
}

// "kind: message" of what a call throws, or "none".
template <class F>
std::string Failure(F f) {
    // The prefix keeps the exception types apart even where messages agree. An exception of
    // another type passes through to the test framework.
    try {
        f();
    } catch (const EAESError& e) {
        return std::string("aes: ") + e.what();
    } catch (const EStreamError& e) {
        return std::string("stream: ") + e.what();
    } catch (const EConvertError& e) {
        return std::string("convert: ") + e.what();
    }
    return "none";
}

const std::string kFipsPlain = Unhex("00112233445566778899aabbccddeeff");

}  // namespace

TEST(AesBlock, Fips197Vectors) {
    struct Case { const char* key; const char* plain; const char* cipher; } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (auto c : cases) EXPECT_EQ(EncryptBlockHex(c.key, c.plain), Upper(c.cipher)) << c.key;
}

TEST(AesString, KnownAnswersForEachKeySize) {
    // The FIPS-197 blocks seen through the string layer: the key text holds the key bytes.
    struct Case { std::uint8_t keyBits; const char* key; const char* block; } cases[] = {
        {0, "000102030405060708090a0b0c0d0e0f", "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {1, "000102030405060708090a0b0c0d0e0f1011121314151617", "DDA97CA4864CDFE06EAF70A0EC0D7191"},
        {2, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8EA2B7CA516745BFEAFC49904B496089"},
    };
    for (auto c : cases) {
        std::string key = Unhex(c.key);
        // Sixteen bytes leave no gap, so mode 1 adds a block of sixteen bytes of value 16. ECB
        // enciphers each block by itself, so that block's cipher can be computed apart and
        // appended.
        std::string padBlock = EncryptBlockHex(c.key, "10101010101010101010101010101010");
        EXPECT_EQ(AesEncryptString(kFipsPlain, key, 0, c.keyBits), std::string("1000000000000000") + c.block);
        EXPECT_EQ(AesEncryptString(kFipsPlain, key, 1, c.keyBits), c.block + padBlock);
        EXPECT_EQ(AesDecryptString(std::string("1000000000000000") + c.block, key, 0, c.keyBits), kFipsPlain);
    }
}

TEST(AesString, CipherLengths) {
    // Worked for 17 bytes: both modes fill two blocks, 32 bytes or 64 digits, and mode 0 adds 16
    // digits of length to make 80. At 16 bytes mode 1 needs a second block, mode 0 does not. Empty
    // text gets no padding block: mode 1 gives nothing, mode 0 just the length.
    struct Case { std::size_t clear; std::uint8_t pad; std::size_t hexDigits; } cases[] = {
        {0, 0, 16}, {0, 1, 0},  {1, 0, 48},  {1, 1, 32},  {15, 0, 48}, {15, 1, 32},
        {16, 0, 48}, {16, 1, 64}, {17, 0, 80}, {17, 1, 64}, {32, 0, 80}, {32, 1, 96},
    };
    for (auto c : cases) {
        std::string hex = AesEncryptString(std::string(c.clear, 'x'), "k", c.pad, 0);
        EXPECT_EQ(hex.size(), c.hexDigits) << c.clear << " mode " << int(c.pad);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    }
    EXPECT_EQ(AesEncryptString("abcde", "k", 0, 0).substr(0, 16), "0500000000000000");
    // 300 is 0x012C, written lowest byte first as 2C 01.
    EXPECT_EQ(AesEncryptString(std::string(300, 'x'), "k", 0, 0).substr(0, 16), "2C01000000000000");
}

TEST(AesString, KeyTextsAreZeroFilledOrCut) {
    auto expectKey = [](std::string_view keyText, std::uint8_t keyBits, std::string_view keyHex) {
        std::string block = EncryptBlockHex(keyHex, "41424300000000000000000000000000");
        EXPECT_EQ(AesEncryptString("ABC", keyText, 0, keyBits), "0300000000000000" + block) << keyText;
    };
    expectKey("", 0, "00000000000000000000000000000000");
    expectKey("1234567890123", 0, "31323334353637383930313233000000");   // 13 bytes and 3 zeros
    expectKey("1234567890123456", 0, "31323334353637383930313233343536");
    expectKey("12345678901234567890", 0, "31323334353637383930313233343536");  // first 16
    expectKey("1234567890123456", 1, "313233343536373839303132333435360000000000000000");
    expectKey("12345678901234567890", 2,
              "3132333435363738393031323334353637383930000000000000000000000000");
}

TEST(AesString, RoundTripsKeepEveryByte) {
    // The explicit lengths keep the zero bytes, which would otherwise end the literal. In mode 0
    // the stored length is what tells a text's own trailing zeros from the zero fill.
    const std::string values[] = {
        "a", std::string("ends in zeros\0\0\0", 16), std::string(16, '\0'), std::string("\0x\0", 3),
        std::string(31, '\xff') + std::string(2, '\0'), "中文文本", std::string(1000, 'q') + '\0',
    };
    for (const std::string& v : values) {
        for (std::uint8_t keyBits : {0, 1, 2}) {
            std::string hex = AesEncryptString(v, "Key-13-chars!", 0, keyBits);
            EXPECT_EQ(AesDecryptString(hex, "Key-13-chars!", 0, keyBits), v);
            std::string lower = hex;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(AesDecryptString(lower, "Key-13-chars!", 0, keyBits), v);
            EXPECT_EQ(AesDecryptString(AesEncryptString(v, "k", 1, keyBits), "k", 1, keyBits), v);
        }
    }
    EXPECT_EQ(AesDecryptString("", "k", 1, 0), "");
    // A wrong key raises no error in mode 0: the length is stored in clear, so the result is
    // merely other bytes.
    EXPECT_NE(AesDecryptString(AesEncryptString("secret", "key one", 0, 0), "key two", 0, 0), "secret");
}

TEST(AesString, BadCipherTexts) {
    const std::string block = AesEncryptString(std::string(16, 'x'), "k", 1, 0).substr(0, 32);
    // A block whose clear form ends in a zero byte: no valid PKCS#7 padding.
    const std::string zeroEnd = AesEncryptString(std::string(16, '\0'), "k", 0, 0).substr(16, 32);
    // Six bytes are too few for the eight-byte length. A lone last digit counts as a byte, so a
    // block and "1" make 17, no multiple of 16. A length of 0x11 is more than the 16 bytes
    // present.
    struct Case { std::string hex; std::uint8_t pad; std::uint8_t keyBits; std::string failure; } cases[] = {
        {"0000000000000000", 0, 0, "aes: Invalid buffer size for decryption"},
        {AesEncryptString("", "k", 0, 0), 0, 0, "aes: Invalid buffer size for decryption"},
        {"0100000000000000" + block.substr(0, 30), 0, 0, "aes: Invalid buffer size for decryption"},
        {"0100000000000000" + block + "1", 0, 0, "aes: Invalid buffer size for decryption"},
        {block.substr(0, 30), 1, 0, "aes: Invalid buffer size for decryption"},
        {"", 0, 0, "stream: Stream read error"},
        {"010000000000", 0, 0, "stream: Stream read error"},
        {"01000000000000G0" + block, 0, 0, "convert: 'G0' is not a valid integer value"},
        {"0100000000000000" + block.substr(0, 16) + " 1" + block.substr(18), 0, 0,
         "convert: ' 1' is not a valid integer value"},
        {"0100000000000000" + block + "x", 0, 0, "convert: 'x' is not a valid integer value"},
        {"FFFFFFFFFFFFFFFF" + block, 0, 0, "aes: Invalid length for decryption"},
        {"1100000000000000" + block, 0, 0, "aes: Invalid length for decryption"},
        {zeroEnd, 1, 0, "aes: Invalid padding for decryption"},
        {"0100000000000000" + block, 0, 3, "aes: Invalid key size"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Failure([&] { AesDecryptString(c.hex, "k", c.pad, c.keyBits); }), c.failure) << c.hex;
    EXPECT_EQ(Failure([] { AesEncryptString("x", "k", 0, 7); }), "aes: Invalid key size");
    // 0x10 is exactly the 16 bytes present, the largest length allowed here.
    EXPECT_EQ(Failure([&] { AesDecryptString("1000000000000000" + block, "k", 0, 0); }), "none");
}

TEST(AesStream, CountAndPosition) {
    TAESKey128 key{};
    auto schedule = AesExpandKey(key);
    TMemoryStream source{std::string(40, 'a')};
    TMemoryStream dest;
    // The position matters just when a count is given: a count of 0 starts over and reads all 40
    // bytes, giving 48, while 100 from position 30 finds 10 bytes and gives one block.
    source.SetPosition(30);
    AesEncryptStreamEcb(source, 0, schedule, dest, 0);  // 0: the whole stream, from its start
    EXPECT_EQ(dest.Size(), 48u);
    source.SetPosition(30);
    TMemoryStream dest2;
    AesEncryptStreamEcb(source, 100, schedule, dest2, 0);  // only what is left after the position
    EXPECT_EQ(dest2.Size(), 16u);
    source.SetPosition(8);
    TMemoryStream dest3;
    AesEncryptStreamEcb(source, 16, schedule, dest3, 1);  // aligned: a whole padding block
    EXPECT_EQ(dest3.Size(), 32u);
    EXPECT_EQ(source.Position(), 24u);

    auto decrypt = AesExpandDecryptKey(key);
    TMemoryStream cipher{std::string(dest.Bytes())};
    TMemoryStream clear;
    AesDecryptStreamEcb(cipher, 0, decrypt, clear);
    EXPECT_EQ(clear.Bytes(), std::string(40, 'a') + std::string(8, '\0'));  // no padding removed
}

TEST(AesString, CallsOnSeveralThreadsAtOnce) {
    // Each thread has its own key, and t % 3 puts all three key sizes in use at once, so a key
    // schedule shared between calls would show up as a wrong result.
    EXPECT_EQ(FailuresOnThreads(8, 300, [](int t) {
        std::string key = "key" + std::to_string(t), value = "text of thread " + std::to_string(t);
        std::string hex = AesEncryptString(value, key, 0, static_cast<std::uint8_t>(t % 3));
        return AesDecryptString(hex, key, 0, static_cast<std::uint8_t>(t % 3)) == value &&
               hex == AesEncryptString(value, key, 0, static_cast<std::uint8_t>(t % 3));
    }), 0);
}

TEST(AesString, LongTextsAgreeWithTheStreamRoutine) {
    // Texts of several cipher runs, and a key used again after another: the same bytes as the
    // stream routine writes, and back.
    for (std::size_t size : {31, 4095, 4096, 4097, 9000, 70001}) {
        std::string text(size, '\0');
        // The pattern repeats after 251 bytes, a prime, so repeats do not line up with the 16-byte
        // blocks and a misplaced block changes the result.
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 131 % 251);
        for (std::uint8_t pad : {0, 1}) {
            SCOPED_TRACE(testing::Message() << size << " mode " << int(pad));
            TMemoryStream source = TMemoryStream::Over(text), dest;
            TAESKey128 key{};
            // Four bytes in a zeroed key equal the key text "long" after its zero fill.
            std::memcpy(key.data(), "long", 4);
            AesEncryptStreamEcb(source, 0, key, dest, pad);
            std::string length(8, '\0');
            // Builds mode 0's length prefix by hand, lowest byte first: 4097 is 0x1001 and gives
            // 01 10 and six zeros.
            for (int i = 0; i < 8; ++i) length[i] = static_cast<char>(std::uint64_t(size) >> (8 * i));
            const std::string prefix = pad ? "" : BytesToHex(length);
            // C++ leaves open which argument is worked out first, but either way "other" has run
            // before the call below uses "long" again.
            EXPECT_NE(AesEncryptString(text, "other", pad, 0), AesEncryptString(text, "long", pad, 0));
            const std::string hex = AesEncryptString(text, "long", pad, 0);
            EXPECT_EQ(hex, prefix + BytesToHex(dest.Bytes()));
            EXPECT_EQ(AesDecryptString(hex, "long", pad, 0), text);
            std::string lower = hex;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(AesDecryptString(lower, "long", pad, 0), text);
        }
    }
    // A digit that is none, deep inside a long text.
    std::string hex = AesEncryptString(std::string(5000, 'x'), "k", 0, 0);
    // Skips the 16 length digits and 4001 byte pairs, so the first digit of byte 4001 is spoiled.
    // The message names the whole pair, whose second digit depends on the cipher text.
    hex[16 + 4001 * 2] = 'g';
    EXPECT_EQ(Failure([&] { AesDecryptString(hex, "k", 0, 0); }), "convert: '" + hex.substr(16 + 4001 * 2, 2) + "' is not a valid integer value");
}

TEST(AesHex, ReaderAndWriter) {
    // An odd last digit is read as a byte of its own: 0aFf7 gives 0A, FF and 07.
    struct Case { const char* hex; std::string bytes; } cases[] = {
        {"", ""}, {"0aFf", "\x0a\xff"}, {"0aFf7", "\x0a\xff\x07"}, {"F", "\x0f"}, {"00", std::string(1, '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(HexToBytes(c.hex), c.bytes) << c.hex;
    EXPECT_EQ(BytesToHex(std::string("\x00\x7f\x80\xff\x5a", 5)), "007F80FF5A");
}

// Texts of every length around the wide steps of both directions, next to a digit-by-digit
// reference.
TEST(AesHex, WideStepsAgreeWithAPlainReference) {
    for (std::size_t size = 0; size <= 300; ++size) {
        std::string bytes(size, '\0'), upper, lower;
        for (std::size_t i = 0; i < size; ++i) {
            // 37 is odd, so 256 steps in a row reach every byte value; adding size shifts the
            // pattern from one length to the next.
            bytes[i] = static_cast<char>((i * 37 + size) % 256);
            const auto b = static_cast<unsigned char>(bytes[i]);
            upper += "0123456789ABCDEF"[b >> 4];
            upper += "0123456789ABCDEF"[b & 15];
            lower += "0123456789abcdef"[b >> 4];
            lower += "0123456789abcdef"[b & 15];
        }
        ASSERT_EQ(BytesToHex(bytes), upper) << size;
        ASSERT_EQ(HexToBytes(upper), bytes) << size;
        ASSERT_EQ(HexToBytes(lower), bytes) << size;
    }
}

// Long texts are read many digits a step: a character that is no digit must stop the read
// wherever it stands, also one whose low seven bits would spell a digit.
TEST(AesHex, ReaderRefusesEveryNonDigitInLongTexts) {
    std::string digits;
    for (int i = 0; i < 300; ++i) digits += "0123456789abcdefABCDEF"[i % 22];
    // Several of these border the digit ranges: / and : enclose 0 to 9, @ and G enclose A to F.
    // 0xB0, 0xC1 and 0xE6 become 0, A and f when the top bit is dropped.
    for (char bad : {'g', 'G', ' ', '/', ':', '@', '`', '\x01', '\xb0', '\xc1', '\xe6', '\xff'}) {
        for (std::size_t at : {0, 31, 63, 64, 127, 255, 299}) {
            std::string hex = digits;
            hex[at] = bad;
            // Rounds down to the start of the pair: position 31 gives 30, and the message quotes
            // characters 30 and 31.
            const std::size_t pair = at / 2 * 2;
            EXPECT_EQ(Failure([&] { HexToBytes(hex); }),
                      "convert: '" + hex.substr(pair, 2) + "' is not a valid integer value")
                << int(static_cast<unsigned char>(bad)) << " at " << at;
        }
    }
    EXPECT_EQ(HexToBytes(digits), HexToBytes(digits.substr(0, 150)) + HexToBytes(digits.substr(150)));
}
