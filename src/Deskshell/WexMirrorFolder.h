#pragma once
// The portable product's local mirror folder on a fixed drive, named after the product settings
// of the removable disk.
#include <string>

// "{" + the MD5 digest of Cpbm + ZoneCode + MainAppCpbm (UTF-8 bytes) in lower-case hex + "}".
std::string MirrorFolderName(const std::string& cpbm, const std::string& zoneCode, const std::string& mainAppCpbm);

// The root of the first ready fixed drive holding "WexLocalMirror/<name>/", plus that folder
// (with a trailing "/"); "" when no drive holds it.
std::string FindMirrorFolder(const std::string& cpbm, const std::string& zoneCode, const std::string& mainAppCpbm);

// "Wexhome/WexStatic.cfg" on the first ready removable drive (A: and B: skipped), or "".
std::string FindStaticCfg();

// The mirror folder for the disk in use, with the fall-backs to the shared product's mirrors
// when the disk's store holds "Kv3m8.ini"; "" when there is none. Resolved anew on every call.
template <class TChar>
std::string GetMirrorFolder(const std::string& exeFolder);
