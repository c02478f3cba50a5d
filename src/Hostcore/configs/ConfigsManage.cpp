/*
 * Maps configuration names to section objects and picks the object's class from the file
 * extension. GetConfigsManage creates the single table on demand; look-up and registration share
 * the configuration lock with the sections' own reads and writes.
 */
#include "Hostcore/configs/ConfigsManage.h"

#include "Hostcore/configs/IniConfigSection.h"
#include "Hostcore/configs/JsonConfigSection.h"
#include "platform/CodePage.h"

namespace {

std::unique_ptr<TConfigsManage>& Instance() {
    static std::unique_ptr<TConfigsManage> instance;
    return instance;
}

// The extension as the last "." of the last path component, with the dot.
std::string ExtensionOf(const std::string& fileName) {
    // Searching for separators too keeps a dot in a folder name from counting: "a.b/c" stops at
    // the slash and has no extension, while "x/app.CFG" gives ".CFG".
    auto dot = fileName.find_last_of(".\\/");
    if (dot == std::string::npos || fileName[dot] != '.') return {};
    return fileName.substr(dot);
}

}  // namespace

std::unique_ptr<TBaseConfigSection> MakeConfigSection(const std::string& sCfgFile) {
    std::string ext = platform::LowerAscii(ExtensionOf(sCfgFile));
    if (ext == ".cfg") return std::make_unique<TJsonConfigSection>(sCfgFile);
    if (ext == ".ini") return std::make_unique<TIniConfigSection>(sCfgFile);
    return std::make_unique<TMemoryRecord>(sCfgFile);
}

bool TConfigsManage::AppendConfig(const std::string& sConfigName, const std::string& sCfgFile) {
    std::lock_guard<std::recursive_mutex> guard(ConfigsLock());
    if (FConfigs.count(sConfigName)) return false;
    FConfigs.emplace(sConfigName, MakeConfigSection(sCfgFile));
    return true;
}

TBaseConfigSection* TConfigsManage::GetConfig(const std::string& sConfigName) {
    std::lock_guard<std::recursive_mutex> guard(ConfigsLock());
    auto it = FConfigs.find(sConfigName);
    return it == FConfigs.end() ? nullptr : it->second.get();
}

TBaseConfigSection* TConfigsManage::GetConfigEx(const std::string& sConfigName) {
    // Held across look-up and registration, so no other thread can add the name in between. The
    // nested calls lock again, which needs the recursive mutex.
    std::lock_guard<std::recursive_mutex> guard(ConfigsLock());
    if (TBaseConfigSection* found = GetConfig(sConfigName)) return found;
    // An empty file name has no extension and so selects the memory kind.
    AppendConfig(sConfigName, "");
    return GetConfig(sConfigName);
}

TConfigsManage& GetConfigsManage() {
    std::lock_guard<std::recursive_mutex> guard(ConfigsLock());
    auto& instance = Instance();
    if (!instance) instance = std::make_unique<TConfigsManage>();
    return *instance;
}

void ResetConfigsManageForTests() {
    std::lock_guard<std::recursive_mutex> guard(ConfigsLock());
    // Destroys the table and its sections; pointers and references obtained earlier become
    // invalid.
    Instance().reset();
}
