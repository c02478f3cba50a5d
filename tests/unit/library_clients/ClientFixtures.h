#pragma once
// Putting the stand-in libraries where the host looks for them, and reading what they recorded.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Deskshell/ConsumerHelper.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "unit/platform_services/TempDir.h"

namespace clienttest {

inline std::string FixtureFile(const std::string& relative) { return platform::ProgramFolder() + "fixtures/" + relative; }

inline void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool Loaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// A system root of its own with the push-message stand-in (or another build) in its place;
// the messages come from `store`, the calls go to `calls`.
class TPushMessagePlace {
public:
    explicit TPushMessagePlace(const std::string& build = "pushmessage") {
        setenv("CORVANE_SYSTEM_ROOT", (dir / "root").c_str(), 1);
        setenv("PNS_FIXTURE_FILE", store.c_str(), 1);
        setenv("PNS_FIXTURE_LOG", calls.c_str(), 1);
        TConsumerHelper::ResetForTests();
        if (build.empty()) return;
        library = TConsumerHelper::LibraryFile();
        std::filesystem::create_directories(platform::ExtractFilePath(library));
        std::filesystem::copy_file(FixtureFile(build + "/libCvPNSApi.so"), library);
    }
    ~TPushMessagePlace() {
        TConsumerHelper::ResetForTests();
        unsetenv("CORVANE_SYSTEM_ROOT");
        unsetenv("PNS_FIXTURE_FILE");
        unsetenv("PNS_FIXTURE_LOG");
    }
    void Messages(const std::string& json) const { WriteFile(store, json); }

    TempDir dir;
    std::string store = dir / "messages.json";
    std::string calls = dir / "calls.log";
    std::string library;
};

}  // namespace clienttest
