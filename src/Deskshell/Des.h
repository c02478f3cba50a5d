#pragma once
// DES (FIPS 46-3) in ECB with PKCS#5 padding, for the URL parameters the host hands to web
// services. Only the encrypting direction exists.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using TDesBlock = std::array<std::uint8_t, 8>;
// 48 bits, most significant bit first.
using TDesRoundKey = std::array<std::uint8_t, 6>;
// Each call makes its own schedule, so calls on several threads do not meet.
using TDesSubKeys = std::array<TDesRoundKey, 16>;

// The key text zero-filled or cut to 8 bytes; the result is 1 to 8 bytes longer than Data.
std::string DesEncryptString(std::string_view Data, std::string_view Key);

TDesSubKeys DesMakeSubKeys(const TDesBlock& key);
// Encrypts with the round keys in order 1 to 16.
TDesBlock DesCryptBlock(const TDesBlock& in, const TDesSubKeys& subKeys);
// The cipher function f.
std::uint32_t DesRoundFunction(std::uint32_t half, const TDesRoundKey& roundKey);
