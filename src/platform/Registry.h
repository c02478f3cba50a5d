#pragma once
// The registry as a file store, one file per hive: HKCU under $XDG_CONFIG_HOME/Corvane/registry/,
// HKLM under the system root. Keys are paths of names separated by "\" (leading and trailing "\"
// ignored), compared without regard to ASCII case like value names; values are texts or 32-bit
// numbers. Every access reads the store anew; every change rewrites it atomically under a lock
// shared by all processes. Errors (a bad key path, a damaged or unwritable store) throw ECorvane.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegHive { CurrentUser, LocalMachine };
enum class RegType { String, DWord };

struct RegValue {
    RegType type = RegType::String;
    std::string text;           // String
    std::uint32_t number = 0;   // DWord
};

class Registry {
public:
    explicit Registry(RegHive hive);
    // The store file of a hive (its folder is made on the first change).
    static std::string StoreFile(RegHive hive);

    bool KeyExists(std::string_view key) const;
    void CreateKey(std::string_view key);  // with its missing parents
    bool DeleteKey(std::string_view key);  // with its subkeys; false when absent
    std::vector<std::string> SubKeyNames(std::string_view key) const;  // immediate subkeys, name order
    std::vector<std::string> ValueNames(std::string_view key) const;   // in the order written

    std::optional<RegValue> ReadValue(std::string_view key, std::string_view name) const;
    std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;  // text values only
    std::optional<std::uint32_t> ReadDWord(std::string_view key, std::string_view name) const; // numbers only

    // Make the key when missing; a value of the other type is replaced.
    void WriteString(std::string_view key, std::string_view name, std::string_view value);
    void WriteDWord(std::string_view key, std::string_view name, std::uint32_t value);
    bool DeleteValue(std::string_view key, std::string_view name);

private:
    RegHive hive_;
    std::string file_;
};

}  // namespace platform
