/*
 * Exercises the JSON-backed registry through its public calls, with both hives redirected into a
 * temporary folder by environment variables. Besides reading back what was written, the tests look
 * at the store files themselves: their place, their mode, whether a write replaced them and
 * whether damage is left as it was. The last test forks several writers onto one store to show
 * that simultaneous writes are kept.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/Error.h"
#include "platform/FileNames.h"
#include "platform/Registry.h"
#include "unit/platform_services/ForkedWriters.h"
#include "unit/platform_services/TempDir.h"

using namespace platform;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture, and so a new folder, for each test. Setting both
    // variables here, before a Registry is made, lets each test begin without a store and keeps it
    // off the user's real settings.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("CORVANE_SYSTEM_ROOT", (dir / "root").c_str(), 1);
    }
    TempDir dir;
};

// Starts with a backslash, which lookups ignore: deleting "software\\microsoft" further down
// removes this key too.
const char* kCards = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";

}  // namespace

TEST_F(RegistryTest, HivesLiveInTheirOwnStores) {
    EXPECT_EQ(Registry::StoreFile(RegHive::CurrentUser), dir / "config/Corvane/registry/HKEY_CURRENT_USER.json");
    EXPECT_EQ(Registry::StoreFile(RegHive::LocalMachine), dir / "root/Corvane/registry/HKEY_LOCAL_MACHINE.json");
    Registry hkcu(RegHive::CurrentUser), hklm(RegHive::LocalMachine);
    hkcu.WriteString("Software\\Corvane", "Path", "/x");
    EXPECT_FALSE(hklm.KeyExists("Software\\Corvane"));
    // Key and value names match without regard to case, and one backslash at the end of a path is
    // ignored.
    EXPECT_EQ(hkcu.ReadString("software\\CORVANE\\", "path"), "/x");
    struct stat st;
    ASSERT_EQ(::stat(Registry::StoreFile(RegHive::CurrentUser).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // a user's settings are the user's alone
}

TEST_F(RegistryTest, KeysValuesAndEnumeration) {
    Registry reg(RegHive::LocalMachine);
    EXPECT_FALSE(reg.KeyExists(kCards));
    // A missing key reads as empty or nullopt; it is not an error.
    EXPECT_TRUE(reg.SubKeyNames(kCards).empty());
    EXPECT_EQ(reg.ReadString(kCards, "x"), std::nullopt);  // no store yet

    reg.WriteString(std::string(kCards) + "\\12", "ServiceName", "eth1");
    reg.WriteString(std::string(kCards) + "\\2", "ServiceName", "eth0");
    reg.CreateKey(std::string(kCards) + "\\b\\deep");
    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\Microsoft"));  // parents exist
    // "12" comes before "2", so the names are not in numeric order. Only direct children are
    // listed: "b" appears, "deep" does not.
    EXPECT_EQ(reg.SubKeyNames(kCards), (std::vector<std::string>{"12", "2", "b"}));
    // The empty path stands for the top of the hive.
    EXPECT_EQ(reg.SubKeyNames(""), (std::vector<std::string>{"SOFTWARE"}));

    const std::string k = "Software\\Values";
    // The largest 32-bit value has to survive the trip through JSON without turning negative or
    // being rounded.
    reg.WriteDWord(k, "Count", 0xFFFFFFFFu);
    // An empty name is a value like the others and is listed by ValueNames below.
    reg.WriteString(k, "", "default value");
    reg.WriteString(k, "Name", "名字");
    EXPECT_EQ(reg.ReadDWord(k, "count"), 0xFFFFFFFFu);
    EXPECT_EQ(reg.ReadString(k, "count"), std::nullopt);  // a number is no text
    EXPECT_EQ(reg.ReadDWord(k, "Name"), std::nullopt);
    EXPECT_EQ(reg.ReadString(k, ""), "default value");
    EXPECT_EQ(reg.ReadString(k, "NAME"), "名字");
    reg.WriteDWord(k, "name", 7);  // replaces the text, keeps the first spelling
    // The order is that of the first writing; a replaced value keeps its place.
    EXPECT_EQ(reg.ValueNames(k), (std::vector<std::string>{"Count", "", "Name"}));
    EXPECT_EQ(reg.ReadValue(k, "Name")->type, RegType::DWord);

    EXPECT_TRUE(reg.DeleteValue(k, "COUNT"));
    EXPECT_FALSE(reg.DeleteValue(k, "Count"));
    EXPECT_TRUE(reg.DeleteKey("software\\microsoft"));  // with everything below it
    EXPECT_FALSE(reg.KeyExists(kCards));
    EXPECT_TRUE(reg.KeyExists(k));
    EXPECT_FALSE(reg.DeleteKey("software\\microsoft"));
}

TEST_F(RegistryTest, AValueWrittenAsItStandsLeavesTheStoreAlone) {
    Registry reg(RegHive::CurrentUser);
    const std::string k = "Software\\Corvane\\Product";
    reg.WriteString(k, "Name", "a");
    reg.WriteDWord(k, "Count", 1);
    // A store that was replaced is no longer linked: an open descriptor tells.
    auto stillTheStore = [](int fd) {
        struct stat st;
        return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
    };
    const std::string file = Registry::StoreFile(RegHive::CurrentUser);
    // The open descriptor keeps the old file alive after a rename over it, with its link count
    // down to 0. That is what the lambda detects.
    int first = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    reg.WriteString(k, "name", "a");  // the spelling of a name is no change either
    reg.WriteDWord(k, "Count", 1);
    EXPECT_TRUE(stillTheStore(first));
    // The same data as another type, and another value, are changes.
    reg.WriteString(k, "Count", "1");
    EXPECT_FALSE(stillTheStore(first));
    ::close(first);
    // The first descriptor belongs to the replaced file, so the new store needs one of its own.
    int second = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(second, 0);
    reg.WriteString(k, "Name", "b");
    EXPECT_FALSE(stillTheStore(second));
    ::close(second);
    EXPECT_EQ(reg.ReadString(k, "Count"), "1");
    EXPECT_EQ(reg.ReadString(k, "NAME"), "b");
    EXPECT_EQ(reg.ValueNames(k), (std::vector<std::string>{"Name", "Count"}));
}

TEST_F(RegistryTest, RefusesPathsThatLeaveTheStoreAndDamagedStores) {
    Registry reg(RegHive::CurrentUser);
    // Parts that are "." or "..", an empty part in the middle and a line break are refused, for
    // reading as well as for writing.
    for (const char* bad : {"a\\..\\b", "..", "a\\.\\b", "a\\\\b", "a\nb"}) {
        EXPECT_THROW(reg.WriteString(bad, "v", "x"), ECorvane) << bad;
        EXPECT_THROW(reg.KeyExists(bad), ECorvane) << bad;
    }
    // A lone backslash names the top of the hive, which cannot be deleted. This throws, whereas a
    // key that does not exist gives false.
    EXPECT_THROW(reg.DeleteKey("\\"), ECorvane);

    reg.WriteString("a", "v", "kept");
    std::string store = Registry::StoreFile(RegHive::CurrentUser);
    std::ofstream(store, std::ios::trunc) << "{ not json";
    EXPECT_THROW(reg.ReadString("a", "v"), ECorvane);
    // A write that took the damaged store for an empty one would replace it and lose whatever
    // could still be rescued by hand.
    EXPECT_THROW(reg.WriteString("a", "w", "x"), ECorvane);
    std::ifstream in(store);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");  // not replaced

    // An empty object is a sound store without keys, so the refusal on the next line is due to the
    // text alone.
    std::ofstream(store, std::ios::trunc) << "{}";
    EXPECT_THROW(reg.WriteString("a", "v", "\xFF\xFE"), ECorvane);  // not UTF-8 text
    // The refused write left no value behind.
    EXPECT_EQ(reg.ValueNames("a").size(), 0u);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    // Four processes write 40 values each to the same file. A write that replaced the store from a
    // stale copy would drop values of the others, and one of the 160 reads below would fail.
    constexpr int kWriters = 4, kValues = 40;
    ASSERT_TRUE(RunForkedWriters(kWriters, [](int w) {
        Registry reg(RegHive::CurrentUser);
        for (int v = 0; v < kValues; ++v) reg.WriteDWord("Shared\\W" + std::to_string(w), "v" + std::to_string(v), v);
    }));
    Registry reg(RegHive::CurrentUser);
    EXPECT_EQ(reg.SubKeyNames("Shared").size(), static_cast<std::size_t>(kWriters));
    for (int w = 0; w < kWriters; ++w)
        for (int v = 0; v < kValues; ++v)
            ASSERT_EQ(reg.ReadDWord("Shared\\W" + std::to_string(w), "v" + std::to_string(v)), static_cast<std::uint32_t>(v));
}
