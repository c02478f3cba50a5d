/*
 * Makes a local-time millisecond stamp and a SHA-1 key; the three texts are joined without a
 * separator and hashed as the bytes they arrive in.
 */
#include "Deskshell/SignedHeader.h"

#include <openssl/sha.h>

#include <ctime>

#include "Deskshell/AES.h"

std::int64_t UnixMillis(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const std::int64_t ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    std::int64_t seconds = ms / 1000, rest = ms % 1000;
    // Before 1970 the remainder is negative and borrows a second: -1 ms becomes second -1, rest
    // 999.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<std::int64_t>(timegm(&local)) * 1000 + rest;
}

std::string Sha1HexOf3(std::string_view a, std::string_view b, std::string_view c) {
    const std::string text = std::string(a) + std::string(b) + std::string(c);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // The length is explicit because a digest may contain zero bytes.
    return BytesToHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}
