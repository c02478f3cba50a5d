// INI files written by other programs: writing one key rewrites nothing else. Every section and
// key of the file reads the same after a new key is written, and the new key reads back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-ini-XXXXXX";
        FUZZ_CHECK(mkdtemp(name) != nullptr);
        return std::string(name);
    }();
    return folder;
}

struct Snapshot {
    std::vector<std::string> sections;
    std::vector<std::vector<std::pair<std::string, std::string>>> values;
};

Snapshot Take(const platform::IniFile& ini) {
    Snapshot s;
    s.sections = ini.ReadSections();
    for (const std::string& section : s.sections) {
        auto& values = s.values.emplace_back();
        for (const std::string& key : ini.ReadSection(section)) values.emplace_back(key, ini.ReadString(section, key));
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = Folder() + "/f.ini";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        FUZZ_CHECK(f != nullptr);
        if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }
    platform::IniFile ini(file, platform::Durability::ProcessSafe);
    const Snapshot before = Take(ini);
    ini.WriteString("fuzz written", "new key", "new value");
    FUZZ_CHECK(ini.ReadString("fuzz written", "new key") == "new value");
    Snapshot after = Take(ini);
    // The new key's section is the only difference (or a key added to it when it existed).
    for (std::size_t i = 0; i < before.sections.size(); ++i) {
        FUZZ_CHECK(i < after.sections.size() && after.sections[i] == before.sections[i]);
        if (platform::SameTextAscii(before.sections[i], "fuzz written")) continue;
        FUZZ_CHECK(after.values[i] == before.values[i]);
    }
    return 0;
}
