#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "HttpTestKit.h"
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
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        ASSERT_EQ(platform::Registry::StoreFile(platform::RegHive::CurrentUser).rfind(dir.Path(), 0), 0u);
    }
    void TearDown() override {
        if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    TTempFolder dir;
    std::optional<std::string> saved;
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
    for (Case c : {Case{0xA80, 0xA80}, Case{0x0A0, 0x8A0}, Case{0, 0x800}, Case{std::nullopt, 0x800}}) {
        SCOPED_TRACE(c.after);
        Hkcu().CreateKey(kKey);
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

}  // namespace
