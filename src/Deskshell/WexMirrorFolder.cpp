/*
 * Finds the folder on a fixed drive that mirrors the product of the removable disk. The settings
 * file on that disk supplies three values, their joined digest names the folder, and the fixed
 * drives are searched for it. If that fails, up to three lookups under the shared product code
 * follow, each run only while the result is still empty; these answer a subfolder of the mirror,
 * not its root.
 */
#include "Deskshell/WexMirrorFolder.h"

#include "Deskshell/DigestHex.h"
#include "Deskshell/WexDeviceLibrary.h"
#include "Deskshell/WexDrives.h"
#include "Deskshell/WexIniValue.h"
#include "platform/FileNames.h"

namespace {

// The product code whose mirrors serve disks that have none of their own.
const std::string kSharedCpbm = "07040100030000";

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string CfgValue(const std::string& cfg, const char* key) {
    std::string value;
    return ReadIniValue(cfg, "WexInfo", key, value) ? value : std::string();
}

}  // namespace

std::string MirrorFolderName(const std::string& cpbm, const std::string& zoneCode, const std::string& mainAppCpbm) {
    // The values are joined in this order with nothing between them; another order or a separator
    // would give a different digest and miss folders named this way.
    return "{" + DigestHex(EVP_md5(), cpbm + zoneCode + mainAppCpbm, false) + "}";
}

std::string FindMirrorFolder(const std::string& cpbm, const std::string& zoneCode, const std::string& mainAppCpbm) {
    const std::string folder = "WexLocalMirror/" + MirrorFolderName(cpbm, zoneCode, mainAppCpbm) + "/";
    for (auto& d : WexReadyDrives(platform::DriveKind::Fixed))
        if (platform::DirectoryExists(d.root + folder)) return d.root + folder;
    return {};
}

std::string FindStaticCfg() {
    const std::string name = "Wexhome/WexStatic.cfg";
    const std::string root = WexFirstDriveWith(platform::DriveKind::Removable, name, true);
    return root.empty() ? std::string() : root + name;
}

template <class TChar>
std::string GetMirrorFolder(const std::string& exeFolder) {
    const std::string cfg = FindStaticCfg();
    if (cfg.empty()) return {};
    const std::string cpbm = CfgValue(cfg, "Cpbm"), zone = CfgValue(cfg, "ZoneCode"), mainApp = CfgValue(cfg, "MainAppCpbm");
    std::string r = FindMirrorFolder(cpbm, zone, mainApp);
    const bool hasKv = UDiskHasKv3m8<TChar>();
    if (r.empty() && StartsWith(zone, "13") && hasKv) {
        r = FindMirrorFolder(kSharedCpbm, zone, mainApp);
        if (!r.empty()) r += "Apps/Nembrel1.2_USB/";
    }
    // Second try with a fixed zone code, for a zone such as 130200 whose own code has no shared
    // mirror.
    if (r.empty() && StartsWith(zone, "13") && hasKv) {
        r = FindMirrorFolder(kSharedCpbm, "130013", mainApp);
        if (!r.empty()) r += "Apps/Nembrel1.2_USB/";
    }
    if (r.empty() && hasKv) {
        r = FindMirrorFolder(kSharedCpbm, ReadOldZoneCode<TChar>(exeFolder), ReadOldMainAppCpbm<TChar>(exeFolder));
        // The subfolder follows the zone in the settings file, not the old zone code used for the
        // lookup: 440100 gives NembrelGD_USB, while 440300 and zones outside 44 give
        // Nembrel3.0_USB.
        if (!r.empty()) r += StartsWith(zone, "44") && !StartsWith(zone, "4403") ? "Apps/NembrelGD_USB/" : "Apps/Nembrel3.0_USB/";
    }
    return r;
}

template std::string GetMirrorFolder<char16_t>(const std::string&);
template std::string GetMirrorFolder<char>(const std::string&);
