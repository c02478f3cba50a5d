// Key/value texts ("k=v;k2=v2") and their escapes: a value set under a key reads back as it was
// set, the other pairs keep their values, and escaping is undone exactly.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/CodePage.h"
#include "shared/KeyValueText.h"

namespace {

// The input as text, key and value, cut at its first two NUL bytes.
std::vector<std::string> Parts(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(3);
    std::size_t part = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part < 2) ++part;
        else parts[part] += static_cast<char>(data[i]);
    }
    return parts;
}

bool PlainKey(const std::string& key) {
    return !key.empty() && key.find_first_of("=;") == std::string::npos && key.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = Parts(data, size);
    const std::string &text = parts[0], &key = parts[1], &value = parts[2];
    (void)GetKeyValueA(text, key);
    (void)UnescapeValueA(value);
    // The escapes themselves are no text a value can carry: "&eq%" reads back as "=".
    if (value.find("&eq%") != std::string::npos || value.find("&lim%") != std::string::npos) return 0;
    FUZZ_CHECK(UnescapeValueA(EscapeValueA(value)) == value);
    // An empty value does not hide a later pair of the same key ("the first with a value wins").
    if (!PlainKey(key) || value.empty()) return 0;
    const std::string changed = SetKeyValueA(text, key, value);
    FUZZ_CHECK(GetKeyValueA(changed, key) == value);
    // Keys of the old text that differ from `key` keep their values.
    for (const std::string& pair : SplitTextA(text, ';')) {
        const std::string other = pair.substr(0, pair.find('='));
        if (other.size() == pair.size() || !PlainKey(other) || platform::SameTextAscii(other, key)) continue;
        FUZZ_CHECK(GetKeyValueA(changed, other) == GetKeyValueA(text, other));
    }
    return 0;
}
