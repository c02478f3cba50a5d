// Cipher texts from pages and settings: decrypting any text either gives bytes or fails with the
// system's own error (never another failure), and every clear text comes back from its cipher
// text in both padding modes and all key sizes.
#include <cstdint>
#include <string>
#include <string_view>

#include "Deskshell/AES.h"
#include "Deskshell/Des.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pad = data[0] & 1, keyBits = (data[0] >> 1) % 3, anyBits = (data[0] >> 3) & 3;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string_view key = cut == std::string_view::npos ? std::string_view() : rest.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? rest : rest.substr(cut + 1);

    try {
        (void)AesDecryptString(text, key, pad, anyBits);
    } catch (const ECorvane&) {
    }
    const std::string hex = AesEncryptString(text, key, pad, keyBits);
    FUZZ_CHECK(hex.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    // The length alone (an empty text with its length written first) is refused, as it always was.
    if (!text.empty() || pad == 1) FUZZ_CHECK(AesDecryptString(hex, key, pad, keyBits) == text);

    const std::string des = DesEncryptString(text, key);
    FUZZ_CHECK(des.size() > text.size() && des.size() <= text.size() + 8 && des.size() % 8 == 0);
    return 0;
}
