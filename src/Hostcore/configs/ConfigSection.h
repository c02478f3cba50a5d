#pragma once
// A named configuration: section -> key -> text value. The kinds differ in where the values
// live (JSON file loaded once, INI file on every access, memory only); every operation runs
// under the one process-wide configuration lock.
#include <map>
#include <mutex>
#include <string>

// Serialises registration, look-up, loading, reads and writes of every configuration.
// Recursive, so that an operation may lead into another (an on-demand registration).
std::recursive_mutex& ConfigsLock();

class TBaseConfigSection {
public:
    explicit TBaseConfigSection(std::string sCfgFile);
    virtual ~TBaseConfigSection() = default;
    TBaseConfigSection(const TBaseConfigSection&) = delete;
    TBaseConfigSection& operator=(const TBaseConfigSection&) = delete;

    // Loads the backing file first while it has not been loaded (found, for INI).
    std::string GetParamsValue(const std::string& sSession, const std::string& sKey, const std::string& sDef);
    bool SetParamsValue(const std::string& sSession, const std::string& sKey, const std::string& value);

    const std::string& CfgFile() const { return FCfgFile; }

protected:
    // bForRead tells a load for a read from one for a write; no kind needs it.
    virtual bool LoadFromFile(bool bForRead, const std::string& sCfgFile);
    // The value held in memory (also an empty one), else sDef.
    virtual void ReadValue(const std::string& sSession, const std::string& sKey, std::string& value,
                           const std::string& sDef);
    virtual bool WriteValue(const std::string& sSession, const std::string& sKey, const std::string& value);
    void Clear();

    bool Fparsed = false;
    const std::string FCfgFile;
    std::map<std::string, std::map<std::string, std::string>> FConfigItems;
};

// Anything but ".cfg" and ".ini": values live in memory only.
class TMemoryRecord final : public TBaseConfigSection {
public:
    using TBaseConfigSection::TBaseConfigSection;
};
