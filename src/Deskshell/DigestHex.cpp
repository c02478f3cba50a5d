/*
 * Computes the digest in one OpenSSL call, then appends each byte as two zero-padded hex digits.
 */
#include "Deskshell/DigestHex.h"

#include <cstdio>

std::string DigestHex(const EVP_MD* md, std::string_view bytes, bool upperCase) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr) != 1) return {};
    std::string hex;
    // Two digits plus the terminator that snprintf writes.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, upperCase ? "%02X" : "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}
