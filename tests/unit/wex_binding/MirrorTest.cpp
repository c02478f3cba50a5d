// The mirror folder of the product's disk and its fall-backs, asked of the device library stand-in.
#include <gtest/gtest.h>

#include "Deskshell/WexIniValue.h"
#include "WexPlace.h"

namespace {

using wextest::TWexPlace;

// Product code whose mirror folders serve as the fall-back when the product has none of its own.
const std::string kShared = "07040100030000";

TEST(WexMirror, FolderNameIsTheMd5OfTheThreeSettings) {
    // MD5("abc") of RFC 1321's test suite, split over the three settings.
    EXPECT_EQ(MirrorFolderName("a", "b", "c"), "{900150983cd24fb0d6963f7d28e17f72}");
    EXPECT_EQ(MirrorFolderName("", "", ""), "{d41d8cd98f00b204e9800998ecf8427e}");
}

// One disk layout and the folder expected from it. The suffix is the subfolder appended to a
// fall-back mirror; the product's own mirror has none.
struct FallbackCase {
    const char* name;
    std::string zone;
    bool kvInStore;
    std::vector<std::vector<std::string>> mirrors;  // (cpbm, zone, mainApp) folders that exist
    std::vector<std::string> expected;              // the mirror chosen, or empty
    std::string suffix;
};

TEST(WexMirror, FallsBackToTheSharedProductsMirrors) {
    // The old zone and old main app stored on the device; they name a further shared mirror to
    // try.
    const std::string kv = "[info]\nOldZoneCode=4499\nOldMainAppCpbm=oldmain\n";
    // A product's own mirror wins. For zone 130101 the shared mirror of the same zone comes next,
    // then zone 130013, then the old values. The 44 zones accept just the old values here, so a
    // shared mirror under 440100 is not used, and 440300 gets a different suffix from 440100.
    // Without the stored file there is no fall-back at all.
    const FallbackCase cases[] = {
        {"OwnMirror", "130101", true, {{"own", "130101", "main"}, {kShared, "130101", "main"}}, {"own", "130101", "main"}, ""},
        {"OwnMirrorWithoutDevice", "130101", false, {{"own", "130101", "main"}}, {"own", "130101", "main"}, ""},
        {"Zone13SameZone", "130101", true, {{kShared, "130101", "main"}, {kShared, "130013", "main"}}, {kShared, "130101", "main"},
         "Apps/Nembrel1.2_USB/"},
        {"Zone13Province", "130101", true, {{kShared, "130013", "main"}}, {kShared, "130013", "main"}, "Apps/Nembrel1.2_USB/"},
        {"Zone13OldValues", "130101", true, {{kShared, "4499", "oldmain"}}, {kShared, "4499", "oldmain"}, "Apps/Nembrel3.0_USB/"},
        {"Zone44", "440100", true, {{kShared, "4499", "oldmain"}}, {kShared, "4499", "oldmain"}, "Apps/NembrelGD_USB/"},
        {"Zone4403", "440300", true, {{kShared, "4499", "oldmain"}}, {kShared, "4499", "oldmain"}, "Apps/Nembrel3.0_USB/"},
        {"Zone44OnlyForZone13", "440100", true, {{kShared, "440100", "main"}}, {}, ""},
        {"NoKvNoFallback", "130101", false, {{kShared, "130101", "main"}}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWexPlace m;
        m.StaticCfg("own", c.zone, "main");
        m.Device("wide", c.kvInStore ? &kv : nullptr);
        for (auto& f : c.mirrors) m.Mirror(f[0], f[1], f[2]);
        // An empty expectation must not go through Mirror, which would be asked for a folder the
        // case does not have.
        const std::string expected = c.expected.empty() ? "" : m.Mirror(c.expected[0], c.expected[1], c.expected[2]) + c.suffix;
        EXPECT_EQ(GetMirrorFolder<char16_t>(m.program), expected);
        // Every conversation with the device gives its block back.
        auto calls = wextest::ReadLines(m.Store() + "calls.log");
        // Stops the test on an empty list, since back() on it would be undefined.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "Qmr_Free");
    }
}

TEST(WexMirror, DeviceLibraryIsAskedInTheCopysTextForm) {
    const std::string kv = "[info]\nOldZoneCode=4499\nOldMainAppCpbm=oldmain\n";
    for (const char* kind : {"wide", "ansi"}) {
        SCOPED_TRACE(kind);
        TWexPlace m;
        m.StaticCfg("own", "440100", "main");
        m.Device(kind, &kv);
        const std::string mirror = m.Mirror(kShared, "4499", "oldmain");
        // The template argument has to match the kind of library installed: char16_t for wide,
        // char for ansi.
        const std::string found = std::string(kind) == "wide" ? GetMirrorFolder<char16_t>(m.program) : GetMirrorFolder<char>(m.program);
        EXPECT_EQ(found, mirror + "Apps/NembrelGD_USB/");
        // There are two conversations, one to ask whether the file exists and one to read it, each
        // with its own init and free. The single read serves both old values.
        EXPECT_EQ(wextest::ReadLines(m.Store() + "calls.log"),
                  (std::vector<std::string>{"Qmr_Init[]", "Qmr_SelectDevice[0]", "Qmr_FileIsExist[Kv3m8.ini]", "Qmr_Free",
                                            "Qmr_Init[]", "Qmr_SelectDevice[0]", "Qmr_ReadFile[Kv3m8.ini]", "Qmr_Free"}));
        // The device's file was copied into the program folder to be read; both values are kept.
        EXPECT_TRUE(std::filesystem::exists(m.program + "Kv3m8.ini"));
        // With the device's file gone, the value below can only come from what was kept earlier.
        std::filesystem::remove(m.Store() + "Kv3m8.ini");
        EXPECT_EQ(std::string(kind) == "wide" ? ReadOldMainAppCpbm<char16_t>(m.program) : ReadOldMainAppCpbm<char>(m.program), "oldmain");
    }
}

TEST(WexMirror, UnusableDeviceLibraryMeansNoStoreFile) {
    const std::string kv = "[info]\nOldZoneCode=1\n";
    TWexPlace m;
    EXPECT_FALSE(UDiskHasKv3m8<char16_t>());  // no library at all
    m.Device("wide", &kv);
    EXPECT_TRUE(UDiskHasKv3m8<char16_t>());
    wextest::WriteFile(m.Store() + "init-fails", "");
    EXPECT_FALSE(UDiskHasKv3m8<char16_t>());
    EXPECT_EQ(ReadOldZoneCode<char16_t>(m.program), "");
    EXPECT_EQ(wextest::ReadLines(m.Store() + "calls.log").back(), "Qmr_Free");
}

// The result says whether the file could be read, not whether the key exists. A missing file gives
// false and puts the reason into the value; an absent key gives true and an empty value.
TEST(WexIni, ValueOrTheReason) {
    TWexPlace m;
    std::string v;
    const std::string missing = m.dir / "missing.ini";
    EXPECT_FALSE(ReadIniValue(missing, "info", "k", v));
    EXPECT_EQ(v, "ini文件[" + missing + "]不存在，无法进行相关节点值的读取。");
    wextest::WriteFile(m.dir / "a.ini", "[INFO]\nKey = value \n");
    // Section and key match regardless of case, and the blanks around the value are trimmed.
    EXPECT_TRUE(ReadIniValue(m.dir / "a.ini", "info", "key", v));
    EXPECT_EQ(v, "value");
    EXPECT_TRUE(ReadIniValue(m.dir / "a.ini", "info", "absent", v));
    // The string still held "value" from the read before, so this also shows that it is cleared.
    EXPECT_EQ(v, "");
}

}  // namespace
