/*
 * Keeps a registry-like tree of keys and values in one JSON file per hive. Each read parses the
 * file anew, so no state is cached between calls. Each change goes through one locked read, edit
 * and write, in which the edit tells whether anything is to be written. Key paths are brought to
 * one form before use, and names are matched without regard to ASCII case while the stored
 * spelling is kept.
 */
#include "platform/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/FileNames.h"

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

// The store: {"<key path>": {"<value name>": {"type": "sz"|"dword", "data": ...}}}. Every key,
// parents included, has its own entry, so that enumeration needs no guessing.
struct Store {
    // Flat: a nested key is a member named by its full path, not an object inside its parent.
    Json keys = Json::object();

    static Store Parse(const std::string& file, const std::optional<std::string>& content) {
        Store s;
        // No content or empty text is an empty store; text that does not parse, or whose top is
        // not an object, is an error, so damage is not overwritten by the next change.
        if (!content || content->empty()) return s;
        try {
            s.keys = Json::parse(*content);
        } catch (const std::exception&) {
            throw ECorvane("registry store damaged: " + file);
        }
        if (!s.keys.is_object()) throw ECorvane("registry store damaged: " + file);
        return s;
    }

    Json::iterator Find(const std::string& path) {
        // A linear search, since a lookup by member name would tell upper from lower case.
        for (auto it = keys.begin(); it != keys.end(); ++it)
            if (SameTextAscii(it.key(), path)) return it;
        return keys.end();
    }

    // The value object of `name` in a key, or end.
    static Json::iterator FindValue(Json& values, std::string_view name) {
        for (auto it = values.begin(); it != values.end(); ++it)
            if (SameTextAscii(it.key(), name)) return it;
        return values.end();
    }
};

// Canonical key path: names joined by "\"; throws for paths that could mean something else.
std::string KeyPath(std::string_view key) {
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    // Leading and trailing backslashes are gone by now: "\Software\Demo\" gives "Software\Demo",
    // and "\" alone gives "", the root. A doubled backslash inside, as in "A\\B", leaves an empty
    // name and throws.
    std::string out;
    std::string_view rest = key;
    while (!rest.empty()) {
        auto end = rest.find('\\');
        std::string_view name = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        if (name.empty() || name == "." || name == ".." || control || (end != std::string_view::npos && rest.empty()))
            throw ECorvane("invalid registry key \"" + std::string(key) + "\"");
        if (!out.empty()) out += '\\';
        out += name;
    }
    return out;
}

// "A\B\C" gives "A\B"; a top-level key gives "", the root.
std::string ParentOf(const std::string& path) {
    auto slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void CheckValueName(std::string_view name) {
    // The length is spelled out because a plain "\0" literal would make an empty view. An empty
    // value name passes.
    if (name.find_first_of(std::string_view("\0", 1)) != std::string_view::npos)
        throw ECorvane("invalid registry value name");
}

// Creates the missing parents first, then the key: "A\B" on an empty store adds "A" and then
// "A\B". The reference holds only until another key is added, since ordered_json keeps its members
// in a vector that may move.
Json& EnsureKey(Store& s, const std::string& path) {
    if (!path.empty()) {
        std::string parent = ParentOf(path);
        if (!parent.empty()) EnsureKey(s, parent);
    }
    // Searched only after the parents are in, because adding them can invalidate iterators.
    auto it = s.Find(path);
    if (it != s.keys.end()) return it.value();
    s.keys[path] = Json::object();
    return s.keys[path];
}

// An entry of another shape or type reads as no value instead of throwing.
std::optional<RegValue> ToValue(const Json& v) {
    if (!v.is_object() || !v.contains("type") || !v.contains("data")) return std::nullopt;
    RegValue out;
    if (v["type"] == "sz" && v["data"].is_string()) {
        out.type = RegType::String;
        out.text = v["data"].get<std::string>();
        return out;
    }
    // Non-negative whole numbers parse as unsigned, so a negative number or a fraction is turned
    // away here.
    if (v["type"] == "dword" && v["data"].is_number_unsigned()) {
        out.type = RegType::DWord;
        out.number = v["data"].get<std::uint32_t>();
        return out;
    }
    return std::nullopt;
}

std::string HomeConfig() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules ask.
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config";
}

}  // namespace

// The path is fixed here; a later change of the environment does not move an open Registry.
Registry::Registry(RegHive hive) : hive_(hive), file_(StoreFile(hive)) {}

std::string Registry::StoreFile(RegHive hive) {
    // With HOME=/home/u and no XDG_CONFIG_HOME this is
    // /home/u/.config/Corvane/registry/HKEY_CURRENT_USER.json.
    if (hive == RegHive::CurrentUser) return HomeConfig() + "/Corvane/registry/HKEY_CURRENT_USER.json";
    return SystemRoot() + "/Corvane/registry/HKEY_LOCAL_MACHINE.json";
}

namespace {

Store Load(const std::string& file) { return Store::Parse(file, ReadWholeFile(file)); }

// Applies `edit` under the lock; it answers whether it changed anything.
void Change(const std::string& file, RegHive hive, const std::function<bool(Store&)>& edit) {
    std::string folder = ExtractFilePath(file);
    // The folder must be there before the locked update can put a file in it.
    if (!ForceDirectories(folder)) throw ECorvane("cannot make the registry folder " + folder);
    // The edit works on the text handed in under the lock, not on an earlier Load, so that changes
    // by other processes are not lost. The user's hive asks for a mode that only the owner can
    // read, the machine's hive for one readable by all.
    UpdateFileLocked(
        file,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            Store s = Store::Parse(file, current);
            if (!edit(s)) return std::nullopt;
            try {
                // dump throws on text that is not UTF-8; it is thrown on before any new content is
                // returned.
                return s.keys.dump(1, '\t');
            } catch (const std::exception&) {
                throw ECorvane("registry text is not valid UTF-8");
            }
        },
        hive == RegHive::CurrentUser ? 0600 : 0644);
}

}  // namespace

bool Registry::KeyExists(std::string_view key) const {
    std::string path = KeyPath(key);
    Store s = Load(file_);
    // The root exists even in an empty store, but a damaged file still throws, as it is loaded
    // first.
    return path.empty() || s.Find(path) != s.keys.end();
}

void Registry::CreateKey(std::string_view key) {
    std::string path = KeyPath(key);
    if (path.empty()) return;
    Change(file_, hive_, [&](Store& s) {
        // An existing key, in whatever case, is left as it is and nothing is written.
        if (s.Find(path) != s.keys.end()) return false;
        EnsureKey(s, path);
        return true;
    });
}

bool Registry::DeleteKey(std::string_view key) {
    std::string path = KeyPath(key);
    if (path.empty()) throw ECorvane("the root of a hive cannot be deleted");
    // With no store there is nothing to delete, and Change would create the folder for it.
    if (!FileExists(file_)) return false;
    bool found = false;
    Change(file_, hive_, [&](Store& s) {
        // The closing backslash limits the match to real descendants: deleting "A\B" takes "A\B\C"
        // along but leaves "A\BC".
        std::string prefix = path + "\\";
        // The survivors are copied in their old order, which avoids erasing while iterating.
        Json kept = Json::object();
        for (auto it = s.keys.begin(); it != s.keys.end(); ++it) {
            const std::string& k = it.key();
            bool under = SameTextAscii(k, path) ||
                         (k.size() > prefix.size() && SameTextAscii(std::string_view(k).substr(0, prefix.size()), prefix));
            if (under)
                found = true;
            else
                kept[k] = it.value();
        }
        s.keys = std::move(kept);
        return found;
    });
    return found;
}

std::vector<std::string> Registry::SubKeyNames(std::string_view key) const {
    std::string path = KeyPath(key);
    Store s = Load(file_);
    std::vector<std::string> names;
    for (auto it = s.keys.begin(); it != s.keys.end(); ++it) {
        const std::string& k = it.key();
        // Direct children only: for "A", "A\B" is taken and "A\B\C" is not. The root's own entry
        // "" is skipped, as its parent is also "" and it would list itself.
        if (k.empty() || !SameTextAscii(ParentOf(k), path)) continue;
        // Ignoring ASCII case does not alter lengths, so cutting by the asked path's size fits the
        // stored spelling too.
        names.push_back(path.empty() ? k : k.substr(path.size() + 1));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return UpperAscii(a) < UpperAscii(b); });
    return names;
}

std::vector<std::string> Registry::ValueNames(std::string_view key) const {
    std::string path = KeyPath(key);
    Store s = Load(file_);
    std::vector<std::string> names;
    auto it = s.Find(path);
    // A missing key gives an empty list, the same as a key without values.
    if (it == s.keys.end() || !it->is_object()) return names;
    for (auto v = it->begin(); v != it->end(); ++v) names.push_back(v.key());
    return names;
}

// A missing key, a missing value and an entry of unknown shape all give nothing.
std::optional<RegValue> Registry::ReadValue(std::string_view key, std::string_view name) const {
    std::string path = KeyPath(key);
    Store s = Load(file_);
    auto it = s.Find(path);
    if (it == s.keys.end() || !it->is_object()) return std::nullopt;
    auto v = Store::FindValue(it.value(), name);
    if (v == it->end()) return std::nullopt;
    return ToValue(v.value());
}

std::optional<std::string> Registry::ReadString(std::string_view key, std::string_view name) const {
    auto v = ReadValue(key, name);
    // There is no conversion between types: a number asked for as text gives nothing.
    if (!v || v->type != RegType::String) return std::nullopt;
    return v->text;
}

std::optional<std::uint32_t> Registry::ReadDWord(std::string_view key, std::string_view name) const {
    auto v = ReadValue(key, name);
    if (!v || v->type != RegType::DWord) return std::nullopt;
    return v->number;
}

namespace {

// Both names are checked before the lock is taken, so a bad one changes nothing. Missing keys on
// the path are created along the way.
void WriteValue(const std::string& file, RegHive hive, std::string_view key, std::string_view name, Json value) {
    std::string path = KeyPath(key);
    CheckValueName(name);
    Change(file, hive, [&](Store& s) {
        const bool keyExisted = s.Find(path) != s.keys.end();
        Json& values = EnsureKey(s, path);
        // A key entry that is no object, which the readers treat as having no values, is replaced
        // by an empty one.
        if (!values.is_object()) values = Json::object();
        auto v = Store::FindValue(values, name);
        if (v != values.end()) {
            // Programs write the same values at every start: the store stays as it is then.
            if (keyExisted && v.value() == value) return false;
            // Only the value is replaced, type included; the name keeps the spelling it was first
            // written with.
            v.value() = value;
        } else {
            values[std::string(name)] = value;
        }
        return true;
    });
}

}  // namespace

void Registry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    WriteValue(file_, hive_, key, name,
               Json{{"type", "sz"}, {"data", std::string(value)}});
}

void Registry::WriteDWord(std::string_view key, std::string_view name, std::uint32_t value) {
    WriteValue(file_, hive_, key, name,
               Json{{"type", "dword"}, {"data", value}});
}

// Answers whether the value was there. The key stays, even when its last value goes.
bool Registry::DeleteValue(std::string_view key, std::string_view name) {
    std::string path = KeyPath(key);
    if (!FileExists(file_)) return false;
    bool found = false;
    Change(file_, hive_, [&](Store& s) {
        auto it = s.Find(path);
        if (it == s.keys.end() || !it->is_object()) return false;
        auto v = Store::FindValue(it.value(), name);
        if (v == it->end()) return false;
        // `it` and `v` are still valid, as nothing was added or removed since they were found.
        it->erase(v);
        found = true;
        return true;
    });
    return found;
}

}  // namespace platform
