#pragma once
// A message digest of bytes through OpenSSL, written as hexadecimal digits.
#include <string>
#include <string_view>

#include <openssl/evp.h>

// Two digits per byte, upper or lower case; "" when the digest cannot be made.
std::string DigestHex(const EVP_MD* md, std::string_view bytes, bool upperCase);
