#pragma once
// ".ini": every read and write goes to the file itself, so changes made by other processes
// are seen at once; nothing is held in memory. Names are matched without regard to case.
#include "Hostcore/configs/ConfigSection.h"

class TIniConfigSection final : public TBaseConfigSection {
public:
    using TBaseConfigSection::TBaseConfigSection;

protected:
    // Whether the file exists; it reads nothing.
    bool LoadFromFile(bool bForRead, const std::string& sCfgFile) override;
    // sDef when a name is empty or the file is missing; otherwise the file's value (or sDef
    // when the key is absent), macro-expanded.
    void ReadValue(const std::string& sSession, const std::string& sKey, std::string& value,
                   const std::string& sDef) override;
    // False for an empty name and when the file could not be written.
    bool WriteValue(const std::string& sSession, const std::string& sKey, const std::string& value) override;
};
