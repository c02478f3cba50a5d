/*
 * Encodes bytes as Base64 by packing three into a 24-bit group and writing it as four 6-bit
 * alphabet indexes.
 */
#include "Deskshell/uTBase64.h"

std::uint8_t TBase64::EncodeData(std::string_view InputData, std::string& OutputData) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    OutputData.clear();
    OutputData.reserve((InputData.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended over the rest of the group.
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(InputData[at]); };
    for (; i + 3 <= InputData.size(); i += 3) {
        unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) OutputData += alphabet[(group >> shift) & 63];
    }
    std::size_t rest = InputData.size() - i;
    if (rest) {
        // Missing bytes count as zero: a lone "M" (0x4D) gives the group 0x4D0000, indexes 19 and
        // 16, and so "TQ==".
        unsigned group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0u);
        OutputData += alphabet[group >> 18];
        OutputData += alphabet[(group >> 12) & 63];
        OutputData += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        OutputData += '=';
    }
    return 0;
}
