#pragma once
// A machine of its own for the portable-product binding: a system drive C with the program
// folder C/A/B/C/, a removable drive E (the product's disk), a fixed drive F (the mirrors) and a
// CD-ROM drive G, all in a temporary folder; the stand-ins are copied where the binding looks.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Deskshell/HostFolder.h"
#include "Deskshell/WexDeviceLibrary.h"
#include "Deskshell/WexExtInterface.h"
#include "Deskshell/WexMirrorFolder.h"
#include "Deskshell/WexProductSearch.h"
#include "platform/Modules.h"
#include "unit/platform_services/TempDir.h"
#include "unit/update/UpdateFixtures.h"

namespace wextest {

using updatetest::ReadLines;

inline std::string Fixture(const std::string& relative) { return updatetest::FixtureFile(relative); }

// Also makes the folders on the way.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    updatetest::WriteFile(path, text);
}

inline void Copy(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

class TWexPlace {
public:
    TWexPlace() {
        for (const char* d : {"C", "E", "F", "G"}) std::filesystem::create_directories(dir / d);
        std::filesystem::create_directories(program);
        setenv("CORVANE_SYSTEM_ROOT", (dir / "C").c_str(), 1);
        setenv("CORVANE_DRIVES", ("removable:" + E + ";fixed:" + F + ";cdrom:" + G).c_str(), 1);
        SetHostProgramFolderForTests(program);
        Reset();
    }
    ~TWexPlace() {
        Reset();
        SetHostProgramFolderForTests(std::nullopt);
        unsetenv("CORVANE_SYSTEM_ROOT");
        unsetenv("CORVANE_DRIVES");
    }
    static void Reset() {
        FreeWexExtInterface();
        FreeWexExtInterfaceA();
        ResetProductLauncherForTests();
    }

    // The product API stand-in ("yes" or "no" build) at `path`.
    void ProductApi(const std::string& path, const std::string& build = "yes") const {
        Copy(Fixture("wexapi_" + build + "/libWexAppSafeguard.so"), path);
    }
    // The device library on E with its store; `kv` is the content of Kv3m8.ini in the store.
    void Device(const std::string& kind = "wide", const std::string* kv = nullptr) const {
        Copy(Fixture("zentrove_" + kind + "/libZentrove.so"), E + "Wexhome/libZentrove.so");
        std::filesystem::create_directories(Store());
        if (kv) WriteFile(Store() + "Kv3m8.ini", *kv);
    }
    std::string Store() const { return E + "Wexhome/store/"; }
    void StaticCfg(const std::string& cpbm, const std::string& zone, const std::string& mainApp) const {
        WriteFile(E + "Wexhome/WexStatic.cfg", "[WexInfo]\nCpbm=" + cpbm + "\nZoneCode=" + zone + "\nMainAppCpbm=" + mainApp + "\n");
    }
    // A mirror folder on F for these settings; its path.
    std::string Mirror(const std::string& cpbm, const std::string& zone, const std::string& mainApp) const {
        std::string folder = F + "WexLocalMirror/" + MirrorFolderName(cpbm, zone, mainApp) + "/";
        std::filesystem::create_directories(folder);
        return folder;
    }

    TempDir dir;
    std::string C = dir / "C/", E = dir / "E/", F = dir / "F/", G = dir / "G/";
    std::string program = C + "A/B/C/";
};

}  // namespace wextest
