/*
 * Checks the encryption actions of TSys and TAccountSvr, the JSON built from name and value pairs,
 * and the signed header. The account objects get no library, since none of this needs one. With an
 * empty settings table the default keys apply, and one test then changes the keys through the
 * settings. The header depends on time, so its fixture fixes the time zone and the test fixes the
 * clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "Deskshell/AccountSvr.h"
#include "Deskshell/PairsToJson.h"
#include "Deskshell/Sys.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "unit/business/BusinessTestHost.h"

using namespace businesstest;

namespace {

// Vectors written with an independent AES: the 8-byte length prefix and zero padding for
// sys.Enc, PKCS#7 for app.EncA.
TEST(CipherActionsTest, FixedVectorsWithTheDefaultKeys) {
    TTestHost host;
    TSys sys(host);
    TAccountSvr app(host, [] { return nullptr; });
    // The first 16 hex digits are the byte length, lowest byte first: abc gives 03, and the second
    // text has 9 UTF-8 bytes plus 16, so 25 or 0x19, padded to 32 bytes. Decryption needs that
    // length, as zero padding cannot be told from data. Empty text gives the length alone.
    struct {
        std::string plain, cipher;
    } sysCases[] = {
        {"abc", "0300000000000000B1007285C517F222B4BC050B70BF3790"},
        {"纳税人0123456789abcdef",
         "1900000000000000E468BF2DB38A637EE784B2940EECD4182A780EDFA29546E8350BEEFF9E12819D"},
        {"", "0000000000000000"},
    };
    for (const auto& c : sysCases) {
        EXPECT_EQ(sys.EncryptStr(Call({c.plain}).get()), c.cipher) << c.plain;
        EXPECT_EQ(sys.DecryptStr(Call({c.cipher}).get()), c.plain) << c.plain;
        EXPECT_EQ(sys.DecryptStr(Call({platform::LowerAscii(c.cipher)}).get()), c.plain) << "either case of hex";
    }
    // Five bytes and eleven of padding fill one 16-byte block, hence 32 hex digits.
    EXPECT_EQ(app.EncA(Call({"hello"}).get()), "89DA28B5C5C51A784677AE0499E122A9");
    EXPECT_EQ(app.EncA(Call().get()), "") << "the cipher writes nothing for no bytes";
}

TEST(CipherActionsTest, BadInputGivesEmptyReplies) {
    TTestHost host;
    TSys sys(host);
    EXPECT_EQ(sys.EncryptStr(Call().get()), "");
    EXPECT_EQ(sys.DecryptStr(Call().get()), "");
    // In order: characters that are not hex, a length of 3 followed by two bytes instead of a
    // whole block, a length of 255 with just 16 bytes of data, and input too short to hold the
    // length.
    for (const char* bad : {"zz00000000000000", "0300000000000000B100", "FF00000000000000B1007285C517F222B4BC050B70BF3790", "03"})
        EXPECT_EQ(sys.DecryptStr(Call({bad}).get()), "") << bad;
}

TEST(CipherActionsTest, KeysComeFromSettings) {
    TTestHost host;
    TSys sys(host);
    TAccountSvr app(host, [] { return nullptr; });
    const std::string before = sys.EncryptStr(Call({"abc"}).get());
    const std::string encA = app.EncA(Call({"abc"}).get());
    // The objects already exist and have encrypted once, so a changed key must be picked up by the
    // next call and not be kept from the first.
    host.Settings["DyncConfig/HostKeys/PageCipherKey"] = "another-key-1";
    host.Settings["DyncConfig/HostKeys/EncAKey"] = "another-key-16ch";
    const std::string after = sys.EncryptStr(Call({"abc"}).get());
    EXPECT_NE(after, before);
    EXPECT_EQ(sys.DecryptStr(Call({after}).get()), "abc");
    EXPECT_NE(app.EncA(Call({"abc"}).get()), encA);
    host.Settings["DyncConfig/HostKeys/PageCipherKey"] = "";
    EXPECT_EQ(sys.EncryptStr(Call({"abc"}).get()), before) << "an empty setting is no key";
}

TEST(PairsToJsonTest, ValuesOfEveryKind) {
    // A name without a matching value gives an empty string instead of an incomplete object.
    EXPECT_EQ(PairsToJson({"a"}, {}), "");
    // The values probe the edges of each kind: 1 << 40 does not fit in 32 bits, and currency is
    // stored in ten-thousandths, so 12345 becomes 1.2345. A null pointer turns into the text
    // "null", in quotes.
    EXPECT_EQ(PairsToJson({"i", "l", "b", "f", "c", "s", "w", "n"},
                          {TVarRec::Integer(-3), TVarRec::Int64(1LL << 40), TVarRec::Boolean(true),
                           TVarRec::Extended(1.5), TVarRec::CurrencyScaled(12345), TVarRec::Ansi("x", vtChar),
                           TVarRec::Wide(u"宽"), TVarRec::Pointer(nullptr)}),
              R"({"i":-3,"l":1099511627776,"b":true,"f":1.5,"c":1.2345,"s":"x","w":"宽","n":"null"})");
    int object = 0;
    // A pointer that is not null has no JSON form, whether it is marked as an object or not; the
    // exception names the kind by its number.
    for (const TVarRec& v : {TVarRec::Pointer(&object, vtObject), TVarRec::Pointer(&object)}) {
        try {
            PairsToJson({"x"}, {v});
            ADD_FAILURE() << "kind " << int(v.VType);
        } catch (const ECorvane& e) {
            EXPECT_EQ(std::string(e.what()), "not support type: " + std::to_string(v.VType));
        }
    }
    EXPECT_EQ(AccountReply(false, "注销成功"), R"({"Logined":false,"Msg":"注销成功"})");
}

// The time zone belongs to the whole process, so the fixture saves it and puts it back for the
// tests that follow.
class HeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The text is copied before setenv runs, because that call may overwrite the memory getenv
        // pointed to.
        if (tz) savedTz = tz;
        hadTz = tz != nullptr;
        // POSIX counts the offset westwards, so CST-8 means eight hours ahead of UTC.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        platform::SetClock(nullptr);
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Tells a TZ that was not set from one that was set but empty.
    bool hadTz = false;
    std::string savedTz;
};

TEST_F(HeaderTest, LocalMillisecondsAndTheSha1KeyOfTheApplication) {
    // 2025-12-31 16:00:00 UTC is 2026-01-01 00:00:00 at UTC+8, taken as if it were UTC; the key
    // is an independent SHA-1 of appId + product key + time stamp.
    platform::SetClock(std::make_shared<platform::ManualClock>(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1767196800000LL))));
    TTestHost host;
    host.Settings["DyncConfig/DyncParams/ProductCode"] = "APP01";
    TAccountSvr app(host, [] { return nullptr; });
    // 1767196800000 plus 8 hours of 3600000 ms is 1767225600000. With this host's product key the
    // hashed text is APP01pkey1767225600000.
    EXPECT_EQ(app.header(nullptr),
              R"({"appId":"APP01","appkey":"3F927C5C393BDF75844E58684A13BA0E16E07F60","timestamp":"1767225600000"})");
}

}  // namespace
