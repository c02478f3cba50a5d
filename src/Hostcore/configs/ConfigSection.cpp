/*
 * Implements the sequence shared by the configuration kinds: take the lock, load if needed, then
 * call the virtual read or write. The default versions work on the in-memory map.
 */
#include "Hostcore/configs/ConfigSection.h"

// Made on first call, so it is usable even during static initialisation.
std::recursive_mutex& ConfigsLock() {
    static std::recursive_mutex lock;
    return lock;
}

TBaseConfigSection::TBaseConfigSection(std::string sCfgFile) : FCfgFile(std::move(sCfgFile)) {}

std::string TBaseConfigSection::GetParamsValue(const std::string& sSession, const std::string& sKey,
                                               const std::string& sDef) {
    std::lock_guard<std::recursive_mutex> guard(ConfigsLock());
    // A failed load leaves Fparsed false, so the next access tries again.
    if (!Fparsed) Fparsed = LoadFromFile(true, FCfgFile);
    std::string value;
    ReadValue(sSession, sKey, value, sDef);
    return value;
}

bool TBaseConfigSection::SetParamsValue(const std::string& sSession, const std::string& sKey,
                                        const std::string& value) {
    std::lock_guard<std::recursive_mutex> guard(ConfigsLock());
    // Loading comes before writing because a later load could clear the map and lose the new
    // value.
    if (!Fparsed) Fparsed = LoadFromFile(false, FCfgFile);
    return WriteValue(sSession, sKey, value);
}

bool TBaseConfigSection::LoadFromFile(bool, const std::string&) { return false; }

void TBaseConfigSection::ReadValue(const std::string& sSession, const std::string& sKey, std::string& value,
                                   const std::string& sDef) {
    value = sDef;
    auto section = FConfigItems.find(sSession);
    // Using find keeps a read from creating sections, as operator[] would.
    if (section == FConfigItems.end()) return;
    auto item = section->second.find(sKey);
    if (item != section->second.end()) value = item->second;
}

bool TBaseConfigSection::WriteValue(const std::string& sSession, const std::string& sKey, const std::string& value) {
    FConfigItems[sSession][sKey] = value;
    return true;
}

void TBaseConfigSection::Clear() { FConfigItems.clear(); }
