/*
 * Registers the program's file name under Internet Explorer's feature-control keys, with an
 * emulation value derived from the installed version. The emulation value is corrected whenever it
 * differs, while the other two features are only filled in where no value stands. Each step runs
 * in its own guard, so a failure costs that step alone, and a broadcast follows only if something
 * was written.
 */
#include "Hostcore/startup/IeFeatureControls.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/FileNames.h"
#include "platform/Messages.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/CodePage.h"

namespace {

constexpr const char* kIeKey = "Software\\Microsoft\\Internet Explorer";
constexpr const char* kFeatures = "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\";
constexpr const char* kWowFeatures = "Software\\Wow6432Node\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl";
constexpr platform::UINT WM_WININICHANGE = 0x001A;

template <class F>
void Quietly(F step) {
    try {
        step();
    } catch (...) {
    }
}

// Writes `wanted` when the present value differs; true on a change.
bool EnsureValue(platform::Registry& reg, const std::string& key, const std::string& name, std::uint32_t wanted) {
    reg.CreateKey(key);
    std::uint32_t present = 0;
    // A missing or unreadable value counts as 0, so any other wanted value is then written.
    Quietly([&] { present = reg.ReadDWord(key, name).value_or(0); });
    if (present == wanted) return false;
    reg.WriteDWord(key, name, wanted);
    return true;
}

// Writes 1 only when no value stands there.
bool EnsurePresent(platform::Registry& reg, const std::string& key, const std::string& name) {
    reg.CreateKey(key);
    // An existing value is kept even if it is 0, so a setting made by hand survives.
    if (reg.ReadValue(key, name)) return false;
    reg.WriteDWord(key, name, 1);
    return true;
}

}  // namespace

// Only the part before the first dot counts: "9.11.9600" gives 9000, "10.0" gives 10000, "7.0" and
// "abc" give 8000, and 11 or above gives 9000.
std::uint32_t IeEmulationValue(const std::optional<std::string>& version) {
    if (!version) return 8000;
    const std::string text(platform::TrimChars(*version, " \t\r\n"));
    std::string_view major = std::string_view(text).substr(0, text.find('.'));
    bool negative = false;
    if (!major.empty() && (major[0] == '+' || major[0] == '-')) {
        negative = major[0] == '-';
        major.remove_prefix(1);
    }
    if (major.empty() || major.find_first_not_of("0123456789") != std::string_view::npos) return 8000;
    // Any length of digits is a number: past two significant digits it is above 10.
    major.remove_prefix(std::min(major.find_first_not_of('0'), major.size()));
    // "-9" ends here with 8000, whereas "+9" goes on as 9.
    if (negative) return 8000;
    // Leading zeros are gone by now, so "0011" is "11". Stopping at three digits keeps std::stoi
    // below within range, and a text of zeros alone is empty and counts as 0.
    if (major.size() > 2) return 9000;
    const int value = major.empty() ? 0 : std::stoi(std::string(major));
    if (value == 8) return 8000;
    if (value == 9) return 9000;
    if (value == 10) return 10000;
    if (value > 10) return 9000;
    return 8000;
}

bool SetIeFeatureControls(const std::string& programFileName) {
    bool changed = false;
    Quietly([&] {
        platform::Registry reg(platform::RegHive::LocalMachine);
        const std::string name =
            programFileName.empty() ? platform::ExtractFileName(platform::ProgramPath()) : programFileName;

        std::optional<std::string> version;
        // Guarded on its own: if the read fails, version stays unset, the wanted value becomes
        // 8000 and the writes below still run.
        Quietly([&] {
            if (reg.KeyExists(kIeKey)) version = reg.ReadString(kIeKey, "Version");
        });
        const std::uint32_t wanted = IeEmulationValue(version);

        Quietly([&] {
            changed |= EnsureValue(reg, std::string(kFeatures) + "FEATURE_BROWSER_EMULATION", name, wanted);
        });
        Quietly([&] {
            reg.CreateKey(kWowFeatures);
            changed |= EnsureValue(reg, std::string(kWowFeatures) + "\\FEATURE_BROWSER_EMULATION", name, wanted);
        });
        for (const char* feature : {"FEATURE_ZONE_ELEVATION", "FEATURE_DISABLE_NAVIGATION_SOUNDS"})
            Quietly([&] { changed |= EnsurePresent(reg, std::string(kFeatures) + feature, name); });
    });
    // changed lives outside the guarded block, so writes that succeeded before a later failure are
    // still announced.
    if (changed) Quietly([] { platform::PostMessage(platform::HWND_BROADCAST, WM_WININICHANGE, 0, 0); });
    return changed;
}
