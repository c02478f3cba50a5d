/*
 * Reads and writes INI values straight through platform::IniFile, mapping the path anew on each
 * access.
 */
#include "Hostcore/configs/IniConfigSection.h"

#include "Hostcore/configs/ConfigMacros.h"
#include "platform/Error.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"

// The result only sets Fparsed; ReadValue checks the file again because it may disappear later.
bool TIniConfigSection::LoadFromFile(bool, const std::string& sCfgFile) {
    return platform::FileExists(platform::MapPath(sCfgFile));
}

void TIniConfigSection::ReadValue(const std::string& sSession, const std::string& sKey, std::string& value,
                                  const std::string& sDef) {
    value = sDef;
    if (sSession.empty() || sKey.empty()) return;
    std::string path = platform::MapPath(FCfgFile);
    if (!platform::FileExists(path)) return;
    // The default passes through the expander too when the key is absent, whereas the early
    // returns above give it back unexpanded.
    value = ExpandConfigMacros(platform::IniFile(path).ReadString(sSession, sKey, sDef));
}

bool TIniConfigSection::WriteValue(const std::string& sSession, const std::string& sKey, const std::string& value) {
    if (sSession.empty() || sKey.empty()) return false;
    try {
        platform::IniFile(platform::MapPath(FCfgFile)).WriteString(sSession, sKey, value);
        return true;
    } catch (const ECorvane&) {
        // The file is left as it was; the caller learns that nothing was written.
        return false;
    }
}
