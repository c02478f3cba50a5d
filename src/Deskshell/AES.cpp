#include "Deskshell/AES.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Deskshell/ElAES.h"
#include "Deskshell/MemoryStream.h"

namespace {

constexpr std::size_t kPrefix = 8;

// Key bytes: zeros, then as much of the key text as fits.
template <std::size_t N>
std::array<std::uint8_t, N> KeyBytes(std::string_view key) {
    std::array<std::uint8_t, N> bytes{};
    if (!key.empty()) std::memcpy(bytes.data(), key.data(), key.size() < N ? key.size() : N);
    return bytes;
}

template <class Run>
void WithKey(std::string_view key, std::uint8_t keyBits, Run run) {
    switch (keyBits) {
        case 0: return run(KeyBytes<16>(key));
        case 1: return run(KeyBytes<24>(key));
        case 2: return run(KeyBytes<32>(key));
    }
    throw EAESError("Invalid key size");
}

// The value of each hex digit, -1 for every other character.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = t[c + 32] = static_cast<std::int8_t>(c - 'A' + 10);
    return t;
}();

int HexDigit(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

[[noreturn]] void NotHex(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::string AesEncryptString(std::string_view Value, std::string_view Key, std::uint8_t PadFlag,
                             std::uint8_t KeyBits) {
    TMemoryStream source = TMemoryStream::Over(Value);
    TMemoryStream dest;
    dest.Reserve(kPrefix + Value.size() + 16);
    if (PadFlag == 0) {
        std::uint8_t prefix[kPrefix];
        std::uint64_t length = Value.size();
        for (std::size_t i = 0; i < kPrefix; ++i) prefix[i] = static_cast<std::uint8_t>(length >> (8 * i));
        dest.WriteBuffer(prefix, kPrefix);
    }
    WithKey(Key, KeyBits, [&](const auto& key) { AesEncryptStreamEcb(source, 0, key, dest, PadFlag); });
    return BytesToHex(dest.Bytes());
}

std::string AesDecryptString(std::string_view Value, std::string_view Key, std::uint8_t PadFlag,
                             std::uint8_t KeyBits) {
    TMemoryStream source{HexToBytes(Value)};
    TMemoryStream dest;
    std::int64_t length = 0;
    if (PadFlag != 1) {
        std::uint8_t prefix[kPrefix];
        source.ReadBuffer(prefix, kPrefix);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < kPrefix; ++i) bits |= std::uint64_t(prefix[i]) << (8 * i);
        length = static_cast<std::int64_t>(bits);
    }
    auto count = static_cast<std::uint32_t>(source.Size() - source.Position());
    WithKey(Key, KeyBits, [&](const auto& key) { AesDecryptStreamEcb(source, count, key, dest); });
    std::string clear = dest.TakeBytes();
    if (clear.empty()) return clear;
    if (PadFlag != 1) {
        // Only a text this cipher did not write can claim more bytes than it holds.
        if (length < 0 || static_cast<std::uint64_t>(length) > clear.size())
            throw EAESError("Invalid length for decryption");
        clear.resize(static_cast<std::size_t>(length));
    } else {
        auto pad = static_cast<unsigned char>(clear.back());
        if (pad == 0 || pad > 16 || pad > clear.size() ||
            clear.find_first_not_of(static_cast<char>(pad), clear.size() - pad) != std::string::npos)
            throw EAESError("Invalid padding for decryption");
        clear.resize(clear.size() - pad);
    }
    return clear;
}

namespace {

// Writes the hex digits of n bytes to out (2n characters).
void HexDigits(const unsigned char* in, std::size_t n, char* out) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each nibble v becomes v + '0', and 7 more when it is above 9.
    const __m128i low4 = _mm_set1_epi8(0x0F), nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0'), gap = _mm_set1_epi8('A' - '9' - 1);
    auto digitsOf = [&](__m128i v) {
        return _mm_add_epi8(_mm_add_epi8(v, zero), _mm_and_si128(_mm_cmpgt_epi8(v, nine), gap));
    };
    for (; i + 16 <= n; i += 16, out += 32) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i high = digitsOf(_mm_and_si128(_mm_srli_epi16(v, 4), low4));
        __m128i low = digitsOf(_mm_and_si128(v, low4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(high, low));
    }
#endif
    for (; i < n; ++i) {
        *out++ = digits[in[i] >> 4];
        *out++ = digits[in[i] & 15];
    }
}

}  // namespace

std::string BytesToHex(std::string_view bytes) {
    std::string hex(bytes.size() * 2, '\0');
    HexDigits(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), hex.data());
    return hex;
}

std::string HexToBytes(std::string_view hex) {
    std::string bytes((hex.size() + 1) / 2, '\0');
    char* out = bytes.data();
    std::size_t i = 0;
    for (; i + 2 <= hex.size(); i += 2) {
        int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if ((high | low) < 0) NotHex(hex.substr(i, 2));
        *out++ = static_cast<char>(high << 4 | low);
    }
    if (i < hex.size()) {
        int single = HexDigit(hex[i]);
        if (single < 0) NotHex(hex.substr(i, 1));
        *out = static_cast<char>(single);
    }
    return bytes;
}
