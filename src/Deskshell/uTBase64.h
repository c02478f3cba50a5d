#pragma once
// Base64 (RFC 4648: "=" padding, no line breaks) for the DES-encrypted URL parameters.
#include <cstdint>
#include <string>
#include <string_view>

class TBase64 {
public:
    TBase64() = default;
    // OutputData is emptied, then receives the Base64 text. Answers 0, the only result there is.
    std::uint8_t EncodeData(std::string_view InputData, std::string& OutputData);
};
