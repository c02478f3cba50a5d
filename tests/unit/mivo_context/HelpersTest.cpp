// The host's helpers against answers made independently with the openssl command line, and the
// protected settings.
#include <gtest/gtest.h>


#include "Deskshell/ProtectedSettings.h"
#include "Deskshell/SignHelpers.h"
#include "Deskshell/TaxCalendar.h"
#include "HostActions.h"

namespace {

// "product-key-9": its clear length, then AES-128-ECB of the zero-filled block under the
// zero-filled "wr#%!*KXTD527" (openssl enc -aes-128-ecb -nopad).
constexpr const char* kStoredProductKey = "0D000000000000000EB7959A17044125F7227249EA08B3DE";

}  // namespace

TEST(SignHelpers, Sha1OfThreeTextsAsUpperCaseHex) {
    struct Case {
        const char *a, *b, *c, *hex;
    } cases[] = {
        {"a", "b", "c", "A9993E364706816ABA3E25717850C26C9CD0D89D"},      // printf abc | openssl sha1
        {"id-42", "product-key-9", "1767254400000", "4AA0108AA40FADA7DAE697113819B11531826CC1"},
        {"中", "", "x", "39D1B6506EEEEE2CEA07E92B7F3EDCCAD5F7A943"},      // "?x": one byte per character
    };
    // The three texts are joined before hashing: "a", "b" and "c" give the SHA-1 of "abc".
    for (const Case& c : cases) EXPECT_EQ(Sha1HexOf3(c.a, c.b, c.c), c.hex) << c.a;
}

TEST(SignHelpers, UrlEncodingKeepsOnlyTheUnreservedCharacters) {
    struct Case {
        const char* text;
        bool plus;
        const char* encoded;
    } cases[] = {
        {"a b", false, "a%20b"},
        {"a b", true, "a+b"},
        {"Az09-._~", false, "Az09-._%7E"},
        {"+/=?&", false, "%2B%2F%3D%3F%26"},
        {"\x01", false, "%01"},
        {"中", false, "%4E2D"},
        {"", false, ""},
    };
    // The character 中 is U+4E2D and is written as one four-digit group, %4E2D, not as its three
    // UTF-8 bytes. The tilde is encoded as well, and only the plus flag changes how a space is
    // written.
    for (const Case& c : cases) EXPECT_EQ(UrlEncodeAnsi(c.text, c.plus), c.encoded) << c.text;
}

TEST(SignHelpers, UnixMillisCountsTheLocalDateAndTime) {
    // Puts the previous time zone back when the test ends.
    LocalTimeZone zone("UTC0");
    struct Case {
        const char* tz;
        std::int64_t utcMs;
        std::int64_t local;
    } cases[] = {
        {"UTC0", 1767225600123, 1767225600123},
        {"CST-8", 1767225600123, 1767254400123},
        {"EST5", 1767225600123, 1767207600123},
        {"UTC0", -1, -1},
    };
    // POSIX zone texts count west as positive, so "CST-8" is eight hours ahead of UTC:
    // 1767225600123 + 28800000 = 1767254400123. "EST5" is five hours behind: 1767225600123 -
    // 18000000 = 1767207600123. The row with -1 is a moment before 1970.
    for (const Case& c : cases) {
        zone.Set(c.tz);
        auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(c.utcMs));
        EXPECT_EQ(UnixMillis(when), c.local) << c.tz;
    }
}

using ProtectedSettingsTest = HostTest;

TEST_F(ProtectedSettingsTest, ProtectedValuesDecryptAndAnythingElseIsEmpty) {
    // "product-key-9" has 13 characters, hence the leading 0D. The stored length tells the text
    // apart from the zeros that fill its block.
    EXPECT_EQ(EncryptString("product-key-9"), kStoredProductKey);
    struct Case {
        const char* stored;
        const char* clear;
    } cases[] = {
        {kStoredProductKey, "product-key-9"},
        {"0D000000000000000EB7959A17044125F7227249EA08B3D", ""},  // odd number of digits
        {"0D000000000000000EB7959A17044125F7227249EA08B3ZZ", ""},
        {"0D00000000000000", ""},
        {"", ""},
    };
    // Malformed input gives an empty text, not an exception: an odd number of digits, letters that
    // are not hexadecimal, or a length with no block after it.
    for (const Case& c : cases) EXPECT_EQ(DecryptString(c.stored), c.clear) << c.stored;

    EXPECT_EQ(GetProductKey(), "");  // no configuration yet
    framework.SetValue("DyncConfig", "DyncParams", "ProductKey", kStoredProductKey);
    // Kept under a section of its own, so this unreadable value empties the message key and leaves
    // the other product key alone.
    framework.SetValue("DyncConfig", "MsgCenter", "ProductKey", "nonsense");
    EXPECT_EQ(GetProductKey(), "product-key-9");
    EXPECT_EQ(GetMsgProductKey(), "");

    // The key is a setting: another key, another answer.
    framework.SetValue("DyncConfig", "HostKeys", "ConfigValueKey", "another-key-1");
    // A value stored under the old key does not give its text under the new one. Encrypting and
    // decrypting both read the current key, so the round trip below still works.
    EXPECT_NE(GetProductKey(), "product-key-9");
    EXPECT_EQ(DecryptString(EncryptString("round trip")), "round trip");
}

TEST_F(ProtectedSettingsTest, TheTaxCalendarAddressCarriesTheEncryptedParameters) {
    ActionRegistry().InitAllModules(StandInActions());
    // printf '{"a":"1"}' | openssl enc -des-ecb -K 4b4c4f4d50415745 | base64, then URL-encoded.
    EXPECT_EQ(EncryptCalendarParam(R"({"a":"1"})"), "YHnO25qnM2HL2M7bd2NgZA%3D%3D");
    const std::string params =
        R"({"nsrsbh":"","areaCode":"4401","name":"","position":"","phone":"","email":"","yhlx":"0","yhtz":"",)"
        R"("business":"","taxType":"001","ywlx":"008"})";
    EXPECT_EQ(BuildCalendarParams("008"), params);
    // The setting ends in "mivo=", so the encrypted text becomes that parameter's value. The + and
    // / of its base64 appear as %2B and %2F.
    framework.SetValue("DyncConfig", "DyncParams", "TaxCalendarHost", "http://cal.example/client.php?mivo=");
    EXPECT_EQ(GetTaxCalendarURL(),
              "http://cal.example/client.php?mivo="
              "lbfvQMw5P9VuSo8pJ08sKYEpHpjGBwHoOwyuP6nDgaP7CsapGZ663wb2IvbfN87gWmFMhp8CSmmLlX5nadSbZ7t8L2W%2Bq4VvBCRE%2F%2Fs2"
              "iUzNiG4XSLtAJvJ0yM%2BZXaJ4sSsh2tNKKzKCxlJGdwxV8Yi3KeN95Dn1BkyRz2YpfBIPFk4WJjCDUaTutD8R%2FFXz");
}
