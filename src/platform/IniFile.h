#pragma once
// INI files as the system knows them from Windows: section and key names compared without regard
// to (ASCII) case, values trimmed (and a pair of enclosing quotes removed), the file and the
// section made on the first write. Every access reads the file anew; every write rewrites it
// atomically under a lock shared by all processes, so concurrent writers lose nothing.
// Reads never fail: a missing or unreadable file gives the default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"

namespace platform {

class IniFile {
public:
    // `durability`: what each rewrite survives (see AtomicFile.h).
    explicit IniFile(std::string fileName, Durability durability = Durability::Durable);
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // The profile-integer rule: an absent or empty value gives `def`; otherwise an optional sign
    // and the leading digits ("0x" for hex) count, anything else gives 0.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    // The whole value as an integer (decimal or "0x" hex, optional sign); nothing when it is no integer.
    std::optional<std::int32_t> TryReadInteger(std::string_view section, std::string_view key) const;
    // ReadInteger(def ? 1 : 0) != 0.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Writes throw ECorvane: CR, LF or NUL in a name or value, "[" "]" "=" in a key, "]" in a
    // section, an empty name, or a file that cannot be written. The file is unchanged then.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

    std::vector<std::string> ReadSection(std::string_view section) const;  // key names, file order
    std::vector<std::string> ReadSections() const;                         // section names, file order
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

    static std::int32_t ParseProfileInt(std::string_view text);
    static std::optional<std::int32_t> ParseWholeInt(std::string_view text);

private:
    std::string fileName_;
    Durability durability_;
};

}  // namespace platform
