#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoSettings.h"
#include "Hostcore/startup/EngineApp.h"
#include "Hostcore/startup/IeFeatureControls.h"
#include "platform/Registry.h"
#include "unit/platform_services/TempDir.h"

using namespace engine;

namespace {

class TRecordingCommandLine : public CefRefCounted<ICefCommandLine> {
public:
    bool HasSwitch(const std::string& n) const override { return switches.count(n) > 0; }
    std::string GetSwitchValue(const std::string& n) const override {
        auto it = switches.find(n);
        return it == switches.end() ? "" : it->second;
    }
    void AppendSwitch(const std::string& n) override { switches[n] = "<none>"; }
    void AppendSwitchWithValue(const std::string& n, const std::string& v) override { switches[n] = v; }
    std::map<std::string, std::string> switches;
};

// Writes each registration as one text, the scheme name followed by the flags that are set, so a
// test can compare all of it at once.
class TRecordingRegistrar : public CefRefCounted<ICefSchemeRegistrar> {
public:
    bool AddCustomScheme(const std::string& name, bool standard, bool local, bool isolated) override {
        added.push_back(name + (standard ? " standard" : "") + (local ? " local" : "") + (isolated ? " isolated" : ""));
        return true;
    }
    std::vector<std::string> added;
};

// A positive setting is used as it is, with or without the debug log. With 0 or a negative number
// the port is 8079 when the log is on and 0 when it is off: true with -1 gives 8079, false with -3
// gives 0.
TEST(EngineStartSettings, RemoteDebuggingOnlyWhenAskedFor) {
    struct Case {
        bool debug;
        int setting;
        int port;
    };
    for (const Case& c : {Case{false, 0, 0}, Case{false, -3, 0}, Case{true, 0, 8079}, Case{true, -1, 8079},
                          Case{false, 9333, 9333}, Case{true, 9333, 9333}}) {
        Tbrowser b;
        b.EnableDebugLog = c.debug;
        b.remote_debugging_port = c.setting;
        EXPECT_EQ(RemoteDebuggingPort(b), c.port) << c.debug << " " << c.setting;
    }
}

TEST(EngineStartSettings, RenderSideIsToldTheTrustedOriginsAndTheDebugSwitch) {
    TPortico portico;
    portico.ControlParams.surl = "HTTPS://Tax.Example:8443/app/index.html?x=1";
    portico.ControlParams.Browser.EnableDebugLog = true;
    // The value of this entry is taken over with its path, after the origin of the page.
    portico.FlstOffLineHost.SetValue("static", "http://cdn.example/res/");
    const TCefRenderInfo info = MakeRenderInfo(portico);
    EXPECT_EQ(info.trustedOrigins, (std::vector<std::string>{"native:", "file:", "http://native/", "https://native/",
                                                             "https://tax.example:8443/", "http://cdn.example/res/"}));
    EXPECT_EQ(info.switches, (std::vector<std::pair<std::string, std::string>>{{"EnableDebugLog", "1"}}));
    // An index page without a host adds no origin.
    portico.ControlParams.surl = "about:blank";
    portico.FlstOffLineHost.Clear();
    // What remains are the four fixed entries: native:, file: and the two addresses of the native
    // host.
    EXPECT_EQ(MakeRenderInfo(portico).trustedOrigins.size(), 4u);
}

TEST(EngineStartSettings, SettingsRecordFromTheFrameworkSettings) {
    struct Case {
        const char* lang;
        const char* locale;
    };
    Tbrowser b;
    b.cache_path = "/var/cache/app";
    // Both Chinese locales, zh_TW included, give zh-CN; the English one leaves the locale empty.
    // LC_ALL takes precedence over LANG and the other LC_ variables, so the machine's own language
    // does not matter.
    for (const Case& c : {Case{"zh_CN.UTF-8", "zh-CN"}, Case{"zh_TW.UTF-8", "zh-CN"}, Case{"en_US.UTF-8", ""}}) {
        setenv("LC_ALL", c.lang, 1);
        TCefSettings s = MakeEngineSettings(b, "/opt/app/libHostcore.so");
        EXPECT_EQ(s.locale, c.locale) << c.lang;
        EXPECT_EQ(s.cachePath, "/var/cache/app");
        EXPECT_EQ(s.browserSubprocessPath, "/opt/app/libHostcore.so");
        EXPECT_FALSE(s.ignoreCertificateErrors);
    }
    unsetenv("LC_ALL");
}

TEST(EngineStartSettings, SwitchesAndSchemeOfEveryEngineProcess) {
    ResetPorticoForTests();
    Tbrowser& b = GetPortico().ControlParams.Browser;
    // Made once, before the settings change below. The switches must therefore be worked out from
    // the global settings at each callback, not stored when the object is made.
    CefRefPtr<ICefApp> app = NewCorvaneEngineApp();
    struct Case {
        bool disableSecurity;
        const char* proxy;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {true, "", {{"disable-web-security", "<none>"}}},
        {true, "127.0.0.1:3128", {{"disable-web-security", "<none>"}, {"proxy-server", "127.0.0.1:3128"}}},
        {false, "", {}},
    };
    for (const Case& c : cases) {
        b.disable_web_security = c.disableSecurity;
        b.proxy_server = c.proxy;
        // In CEF an empty process type means the browser process. Both types must get the same
        // switches.
        for (const char* type : {"", "renderer"}) {
            // A new recorder for each call, or the switches of an earlier case would still be in
            // the map.
            CefRefPtr<TRecordingCommandLine> cmd(new TRecordingCommandLine);
            app->OnBeforeCommandLineProcessing(type, cmd);
            EXPECT_EQ(cmd->switches, c.expected) << c.proxy << " " << type;
        }
    }
    CefRefPtr<TRecordingRegistrar> reg(new TRecordingRegistrar);
    app->OnRegisterCustomSchemes(reg);
    // The scheme is registered as local, but neither as standard nor as isolated.
    EXPECT_EQ(reg->added, std::vector<std::string>{"native local"});
    ResetPorticoForTests();
}

TEST(EngineStartSettings, WebSecuritySwitchDefaultsOn) {
    ResetPorticoForTests();
    GetPortico().LoadSettings();
    // The setting that is on by default is the one that disables web security: it is true after
    // LoadSettings although the test has set nothing.
    EXPECT_TRUE(GetPortico().ControlParams.Browser.disable_web_security);
    ResetPorticoForTests();
}

// The major version decides: exactly 10 gives 10000, any other from 9 up gives 9000, and a lower,
// negative, missing or unreadable one gives 8000. So "11.0" gives 9000, not 11000. Blanks around
// the text, a plus sign and leading zeros do not matter. The major of twenty nines is too large
// for a 64-bit integer and must still count as above 10.
TEST(IeFeatureControls, EmulationValueFromTheInstalledVersion) {
    struct Case {
        std::optional<std::string> version;
        std::uint32_t value;
    };
    const Case cases[] = {
        {std::nullopt, 8000}, {"", 8000},          {"7.0.5730", 8000}, {"8.0.6001", 8000},   {" 9.11.9600 ", 9000},
        {"9", 9000},          {"10.0.9200", 10000}, {"11.0", 9000},     {"x.1", 8000},        {"-9.1", 8000},
        // Majors of any length are numbers: above 10 however many digits, leading zeros ignored.
        {"1234567890.1", 9000}, {"99999999999999999999", 9000}, {"011.0", 9000}, {"0009.1", 9000},
        {"+11.0", 9000},        {"-11.0", 8000},                {"00.0", 8000},
    };
    for (const Case& c : cases) EXPECT_EQ(IeEmulationValue(c.version), c.value) << c.version.value_or("<none>");
}

// Points the registry store to a fresh temporary folder, so each test starts without any values
// and leaves the machine's own alone.
class IeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("CORVANE_SYSTEM_ROOT", root.path().c_str(), 1); }
    void TearDown() override { unsetenv("CORVANE_SYSTEM_ROOT"); }
    TempDir root;
};

constexpr const char* kEmulation =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
// Windows keeps the entries of 32-bit programs under Wow6432Node, and the emulation value is
// expected in both places.
constexpr const char* kWowEmulation =
    "Software\\Wow6432Node\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr const char* kZone = "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_ZONE_ELEVATION";
constexpr const char* kSounds =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_DISABLE_NAVIGATION_SOUNDS";

TEST_F(IeRegistryTest, WritesTheValuesAndKeepsExistingOnes) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    reg.WriteString("Software\\Microsoft\\Internet Explorer", "Version", "9.11.9600.18860");
    // Set beforehand to show that an existing value stays, even when it is 0. The sounds value
    // does not exist yet and is written as 1.
    reg.WriteDWord(kZone, "Deskshell", 0);

    EXPECT_TRUE(SetIeFeatureControls("Deskshell"));
    EXPECT_EQ(reg.ReadDWord(kEmulation, "Deskshell"), 9000u);
    EXPECT_EQ(reg.ReadDWord(kWowEmulation, "Deskshell"), 9000u);
    EXPECT_EQ(reg.ReadDWord(kZone, "Deskshell"), 0u);
    EXPECT_EQ(reg.ReadDWord(kSounds, "Deskshell"), 1u);
    // Everything in place: nothing changes.
    EXPECT_FALSE(SetIeFeatureControls("Deskshell"));

    reg.WriteString("Software\\Microsoft\\Internet Explorer", "Version", "10.0");
    // Unlike the zone value, the emulation value follows the installed version: both entries go
    // from 9000 to 10000, and the result is true because something changed.
    EXPECT_TRUE(SetIeFeatureControls("Deskshell"));
    EXPECT_EQ(reg.ReadDWord(kEmulation, "Deskshell"), 10000u);
    EXPECT_EQ(reg.ReadDWord(kWowEmulation, "Deskshell"), 10000u);
}

TEST_F(IeRegistryTest, UnwritableStoreIsSilent) {
    // Without write permission on the root, the store cannot create anything in it.
    std::filesystem::permissions(root.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permissions do not stop a user such as root. The folder would still be writable and the
    // failure could not be brought about, so the test is skipped.
    if (::access(root.path().c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights over every folder";
    // A failed write gives the same false as a call with nothing to change, and no exception gets
    // out.
    EXPECT_FALSE(SetIeFeatureControls("Deskshell"));
}

}  // namespace
