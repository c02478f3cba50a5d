/*
 * Checks DES first on single blocks, then through the string call, which pads the text to whole
 * blocks of eight bytes and enciphers them one by one. DesMakeSubKeys turns a key into the
 * schedule that DesCryptBlock takes, and the padding test uses this pair to compute the padding
 * block it expects. Later tests check which key texts count as equal, and that a key does not
 * outlast its own call, in sequence or across threads.
 */
#include <gtest/gtest.h>

#include "Deskshell/AES.h"
#include "Deskshell/Des.h"
#include "TestHelpers.h"

TEST(DesBlock, PublishedVectors) {
    // The FIPS 81 ECB sample, the classic worked example, and known-answer tests of the
    // variable plaintext, variable key and substitution tables.
    struct Case { const char* key; const char* plain; const char* cipher; } cases[] = {
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {"0123456789abcdef", "68652074696d6520", "6a271787ab8883f9"},
        {"0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53"},
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
        {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
        {"0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
        {"07a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
        {"3849674c2602319e", "51454b582ddf440a", "7178876e01f19b2a"},
        {"04b915ba43feb5b6", "42fd443059577fa2", "af37fb421f8c4095"},
        {"0113b970fd34f2ce", "059b5e0851cf143a", "86a560f10ec6d85b"},
    };
    for (auto c : cases) {
        TDesBlock out = DesCryptBlock(UnhexTo<TDesBlock>(c.plain), DesMakeSubKeys(UnhexTo<TDesBlock>(c.key)));
        EXPECT_EQ(out, UnhexTo<TDesBlock>(c.cipher)) << c.key << " " << c.plain;
    }
}

TEST(DesString, PaddingAndLengths) {
    const std::string key = Unhex("0123456789abcdef");
    // For an aligned text the padding is eight bytes of value 8, and since each block is
    // enciphered alone, its cipher can be computed apart and joined on.
    const std::string padBlock = BytesToHex(std::string(8, '\x08'));
    TDesBlock pad = DesCryptBlock(UnhexTo<TDesBlock>(padBlock), DesMakeSubKeys(UnhexTo<TDesBlock>("0123456789abcdef")));
    // An aligned text gains a whole block of eights.
    EXPECT_EQ(BytesToHex(DesEncryptString("Now is the time for all ", key)),
              "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53" + BytesToHex(std::string(pad.begin(), pad.end())));
    // Empty text is padded as well and gives exactly that block.
    EXPECT_EQ(BytesToHex(DesEncryptString("", key)), BytesToHex(std::string(pad.begin(), pad.end())));
    // "Now is " and one byte of value 1 is the first block of the sample with its last byte changed.
    EXPECT_EQ(DesEncryptString("Now is ", key),
              DesEncryptString(std::string("Now is \x01", 8), key).substr(0, 8));

    // The size is the next multiple of eight above the text's: 7 gives 8, but 8 gives 16.
    struct Case { std::size_t clear, cipher; } cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {9, 16}, {16, 24}};
    for (auto c : cases) EXPECT_EQ(DesEncryptString(std::string(c.clear, 'a'), "KEYWORDS").size(), c.cipher) << c.clear;
}

TEST(DesString, KeyTexts) {
    const std::string data = "tax calendar parameter";
    struct Case { std::string a, b; bool same; } cases[] = {
        {"ABC", std::string("ABC\0\0\0\0\0", 8), true},         // zero-filled
        {"ABCDEFGHIJ", "ABCDEFGH", true},                        // cut to eight
        {"", std::string(8, '\0'), true},
        {"ABCDEFGH", "@BCDEFGH", true},                          // differ only in a parity bit
        {"ABCDEFGH", "ABCDEFGI", true},
        {"ABCDEFGH", "ABCDEFGJ", false},
        {"ABC", "ABC     ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesEncryptString(data, c.a) == DesEncryptString(data, c.b), c.same) << c.a << " / " << c.b;
    // Each call uses its own key, whatever ran before it.
    std::string first = DesEncryptString(data, "KEYONEXX");
    DesEncryptString(data, "KEYTWOXX");
    EXPECT_EQ(DesEncryptString(data, "KEYONEXX"), first);
}

TEST(DesString, CallsOnSeveralThreadsAtOnce) {
    // The expected texts are made on one thread first, so the threads compare with answers that no
    // parallel call could disturb.
    std::vector<std::string> expected;
    for (int t = 0; t < 8; ++t) expected.push_back(DesEncryptString("value", "KEYNO" + std::to_string(t)));
    EXPECT_EQ(FailuresOnThreads(8, 300, [&](int t) {
        return DesEncryptString("value", "KEYNO" + std::to_string(t)) == expected[t];
    }), 0);
}
