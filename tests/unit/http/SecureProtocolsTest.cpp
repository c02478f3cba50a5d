/*
 * Checks that EnsureTls12 adds the bit 0x800 to the stored protocol mask, keeps the other bits,
 * creates no missing key and reports a failed write as debug output only. The fixture redirects
 * XDG_CONFIG_HOME to its own folder before the registry is opened and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "HttpTestKit.h"
#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "public/base/Http/SecureProtocols.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The current user's registry store in a folder of the test's own.
class SecureProtocols : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved = old;
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        // A prefix test: the store's path must begin with the test folder. Stopping here keeps the
        // tests from writing to the user's real settings.
        ASSERT_EQ(platform::Registry::StoreFile(platform::RegHive::CurrentUser).rfind(dir.path(), 0), 0u);
    }
    void TearDown() override {
        if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    TempDir dir;
    std::optional<std::string> saved;
    // Opened on first use, so that SetUp has already redirected the store.
    platform::Registry& Hkcu() {
        if (!hkcu) hkcu.emplace(platform::RegHive::CurrentUser);
        return *hkcu;
    }
    std::optional<platform::Registry> hkcu;
};

TEST_F(SecureProtocols, SwitchesOnTls12AndNothingElse) {
    struct Case {
        std::optional<std::uint32_t> before;
        std::uint32_t after;
    };
    // 0xA80 already holds 0x800 and stays; 0x0A0 | 0x800 gives 0x8A0; a missing value counts as 0.
    for (Case c : {Case{0xA80, 0xA80}, Case{0x0A0, 0x8A0}, Case{0, 0x800}, Case{std::nullopt, 0x800}}) {
        SCOPED_TRACE(c.after);
        Hkcu().CreateKey(kKey);
        // Clears the previous turn's value, so the nullopt case has a key without a value.
        Hkcu().DeleteValue(kKey, "SecureProtocols");
        if (c.before) Hkcu().WriteDWord(kKey, "SecureProtocols", *c.before);
        EnsureTls12(*MakeSecureProtocolsStore());
        EXPECT_EQ(Hkcu().ReadDWord(kKey, "SecureProtocols"), c.after);
    }
}

TEST_F(SecureProtocols, AMissingKeyIsLeftMissing) {
    EnsureTls12(*MakeSecureProtocolsStore());
    EXPECT_FALSE(Hkcu().KeyExists(kKey));
}

TEST_F(SecureProtocols, AFailedWriteIsOnlyDebuggerOutput) {
    // A key that opens but refuses the new value.
    struct RefusingStore : ISecureProtocolsStore {
        bool Open() override { return true; }
        std::uint32_t Read() override { return 0xA0; }
        bool Write(std::uint32_t) override { return false; }
    } store;
    std::vector<std::string> lines;
    platform::SetDebugOutputSinkForTests([&](const std::string& line) { lines.push_back(line); });
    ::testing::internal::CaptureStderr();
    EnsureTls12(store);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The sink refers to the local lines, so it is removed before they go.
    platform::SetDebugOutputSinkForTests({});
    EXPECT_EQ(lines, std::vector<std::string>{"[_InitHttpClient]设置Internet 安全选项失败！"});
    EXPECT_EQ(err, "");
}

}  // namespace
