#pragma once
// Texts encrypted with AES-ECB and written as upper-case hex, and back. Each thread keeps the
// schedule of the last key of each size and direction it used, until it ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"

// A hex pair that is not a hexadecimal number.
class EConvertError : public ECorvane {
public:
    using ECorvane::ECorvane;
};

// PadFlag 0: the clear length as 8 little-endian bytes in clear, then the zero-filled blocks;
// PadFlag 1: PKCS#7. KeyBits 0, 1, 2: AES-128, -192, -256; the key text is zero-filled or cut.
std::string AesEncryptString(std::string_view Value, std::string_view Key, std::uint8_t PadFlag,
                             std::uint8_t KeyBits);
// PadFlag 1 also removes and checks the PKCS#7 padding.
std::string AesDecryptString(std::string_view Value, std::string_view Key, std::uint8_t PadFlag,
                             std::uint8_t KeyBits);

std::string BytesToHex(std::string_view bytes);
// Two digits a byte (either case); a single digit left at the end is a byte by itself.
std::string HexToBytes(std::string_view hex);
