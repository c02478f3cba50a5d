/*
 * Checks that the encoder gives standard padded Base64 without line breaks, for fixed texts and
 * for DES cipher text.
 */
#include <gtest/gtest.h>

#include "Deskshell/Des.h"
#include "Deskshell/uTBase64.h"

TEST(Base64, Rfc4648Vectors) {
    struct Case { std::string in, out; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="}, {std::string("\0\0\0", 3), "AAAA"}, {std::string(60, 'a'), std::string(80, 'x')},
    };
    cases[9].out.clear();
    for (int i = 0; i < 20; ++i) cases[9].out += "YWFh";  // no line breaks in long output
    TBase64 encoder;
    // Old content must be replaced, not appended to, on each call.
    std::string out = "left over";
    for (const Case& c : cases) {
        EXPECT_EQ(encoder.EncodeData(c.in, out), 0);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(Base64, OfDesCipherText) {
    TBase64 encoder;
    std::string out;
    encoder.EncodeData(DesEncryptString("", "ABCDEFGH"), out);
    // Eight bytes are two groups of three and two bytes over: 12 characters with one equals sign.
    EXPECT_EQ(out.size(), 12u);
    EXPECT_EQ(out.back(), '=');
    EXPECT_NE(out[10], '=');
}
