#include "Deskshell/AES.h"

#include <cstring>

#include <openssl/crypto.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

namespace {

void HexDigits(const unsigned char* in, std::size_t n, char* out);
// The bytes of a hex text ((size + 1) / 2 of them) into out; see HexToBytes.
void HexInto(std::string_view hex, char* out);

// The run of bytes ciphered at a time.
constexpr std::size_t kRun = 4096;

// The schedule of the last key of each size and direction on this thread: texts are mostly
// ciphered with the same key again, and setting up a key costs more than a short text.
template <class Schedule, std::size_t N>
Schedule& ScheduleFor(const std::array<std::uint8_t, N>& key) {
    struct Last {
        std::array<std::uint8_t, N> bytes{};
        std::optional<Schedule> schedule;
        ~Last() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    };
    thread_local Last last;
    if (!last.schedule || last.bytes != key) {
        last.schedule.reset();
        last.schedule.emplace(key.data(), N, std::is_same_v<Schedule, TAESExpandedDecryptKey>);
        last.bytes = key;
    }
    return *last.schedule;
}

// A string of n characters written by write(char*) without being filled first: filling a long
// answer costs about as much as writing its hex.
template <class Write>
std::string Written(std::size_t n, Write write) {
    std::string s;
#if defined(__cpp_lib_string_resize_and_overwrite)
    std::exception_ptr failure;
    // The count handed to the writer can be above n (the library may round it up): n is the size.
    s.resize_and_overwrite(n, [&](char* p, std::size_t) noexcept {
        try {
            write(p);
            return n;
        } catch (...) {
            failure = std::current_exception();
            return std::size_t{0};
        }
    });
    if (failure) std::rethrow_exception(failure);
#else
    s.resize(n);
    write(s.data());
#endif
    return s;
}

}  // namespace

std::string AesEncryptString(std::string_view Value, std::string_view Key, std::uint8_t PadFlag,
                             std::uint8_t KeyBits) {
    const std::size_t n = Value.size();
    const std::size_t whole = n / 16 * 16, rest = n - whole;
    // Zero bytes make no block; otherwise a partial block is filled, and PKCS#7 always adds one.
    const std::size_t blocks = n == 0 ? 0 : PadFlag == 0 ? (rest ? whole + 16 : whole) : whole + 16;
    const std::size_t prefix = PadFlag == 0 ? kPrefix : 0;
    // Each run is encrypted into a buffer that stays in the cache and written out as hex from
    // there: the answer is the one allocation.
    return Written(2 * (prefix + blocks), [&](char* out) {
        std::uint8_t run[kRun];
        for (std::size_t i = 0; i < prefix; ++i) run[i] = static_cast<std::uint8_t>(std::uint64_t(n) >> (8 * i));
        HexDigits(run, prefix, out);
        out += 2 * prefix;
        WithKey(Key, KeyBits, [&](const auto& key) {
            if (blocks == 0) return;
            auto& schedule = ScheduleFor<TAESExpandedKey>(key);
            const auto* in = reinterpret_cast<const std::uint8_t*>(Value.data());
            for (std::size_t done = 0; done < whole;) {
                const std::size_t chunk = std::min(kRun, whole - done);
                schedule.Run(in + done, run, chunk);
                HexDigits(run, chunk, out);
                out += 2 * chunk;
                done += chunk;
            }
            if (blocks == whole) return;
            std::memcpy(run, in + whole, rest);
            std::memset(run + rest, PadFlag ? static_cast<int>(16 - rest) : 0, 16 - rest);
            schedule.Run(run, run, 16);
            HexDigits(run, 16, out);
        });
    });
}

std::string AesDecryptString(std::string_view Value, std::string_view Key, std::uint8_t PadFlag,
                             std::uint8_t KeyBits) {
    const std::size_t prefixDigits = PadFlag != 1 ? std::min(Value.size(), 2 * kPrefix) : 0;
    std::uint8_t prefix[kPrefix] = {};
    HexInto(Value.substr(0, prefixDigits), reinterpret_cast<char*>(prefix));
    const std::string_view digits = Value.substr(prefixDigits);
    const std::size_t count = (digits.size() + 1) / 2;
    const std::size_t start = PadFlag != 1 ? kPrefix : 0;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < start; ++i) length |= std::uint64_t(prefix[i]) << (8 * i);
    if (count == 0 || count % 16 || KeyBits > 2) {
        // Nothing to decrypt: a digit that is none is reported before the size or the key.
        HexToBytes(digits);
        if (prefixDigits < 2 * start) throw EStreamError("Stream read error");
        WithKey(Key, KeyBits, [&](const auto&) {
            // No blocks after a length: the stream routine takes its whole input, the length itself.
            if (count == 0 && start == 0) return;
            throw EAESError("Invalid buffer size for decryption");
        });
        return {};
    }
    // Each run is read from hex into the answer and decrypted there while it is in the cache.
    std::string clear = Written(count, [&](char* out) {
        WithKey(Key, KeyBits, [&](const auto& key) {
            auto& schedule = ScheduleFor<TAESExpandedDecryptKey>(key);
            for (std::size_t done = 0; done < count;) {
                const std::size_t chunk = std::min(kRun, count - done);
                auto* bytes = reinterpret_cast<std::uint8_t*>(out + done);
                HexInto(digits.substr(2 * done, 2 * chunk), out + done);
                schedule.Run(bytes, bytes, chunk);
                done += chunk;
            }
        });
    });
    if (PadFlag != 1) {
        // Only a text this cipher did not write can claim more bytes than it holds.
        if (static_cast<std::int64_t>(length) < 0 || length > count) throw EAESError("Invalid length for decryption");
        clear.resize(static_cast<std::size_t>(length));
    } else {
        auto pad = static_cast<unsigned char>(clear.back());
        if (pad == 0 || pad > 16 || pad > count ||
            clear.find_first_not_of(static_cast<char>(pad), clear.size() - pad) != std::string::npos)
            throw EAESError("Invalid padding for decryption");
        clear.resize(clear.size() - pad);
    }
    return clear;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two bytes at a time: each nibble picks its digit from a table, and the two halves of
// each byte are interleaved.
__attribute__((target("avx2"))) std::size_t HexDigitsAvx2(const unsigned char* in, std::size_t n, char* out) {
    const __m256i table = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E',
                                           'F', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
                                           'E', 'F');
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32, out += 64) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i high = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low4));
        const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(v, low4));
        const __m256i first = _mm256_unpacklo_epi8(high, low), second = _mm256_unpackhi_epi8(high, low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
    }
    return i;
}

// Sixty-four digits a step: each byte widened to a 16-bit lane holding its high nibble in the
// first byte and its low nibble in the second, then one table look-up per lane half.
__attribute__((target("avx512f,avx512bw"))) std::size_t HexDigitsAvx512(const unsigned char* in, std::size_t n,
                                                                       char* out) {
    static constexpr char digits[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    const __m512i table = _mm512_loadu_si512(digits);
    const __m512i low4 = _mm512_set1_epi16(0x000F);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32, out += 64) {
        const __m512i wide = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
        const __m512i nibbles =
            _mm512_or_si512(_mm512_srli_epi16(wide, 4), _mm512_slli_epi16(_mm512_and_si512(wide, low4), 8));
        _mm512_storeu_si512(out, _mm512_shuffle_epi8(table, nibbles));
    }
    return i;
}

// Sixty-four bytes a step: the digits of the high and the low nibbles looked up apart, then
// interleaved across the whole register by one byte permute per 64 digits.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t HexDigitsAvx512Vbmi(const unsigned char* in,
                                                                                       std::size_t n, char* out) {
    static constexpr char digits[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    // Digit k of a step's first (second) 64: the high (even k) or low (odd k) digit of byte k / 2
    // (32 + k / 2); the second operand of the permute is chosen by 64 in the index.
    static constexpr auto interleave = [](std::size_t from) {
        std::array<std::uint8_t, 64> t{};
        for (std::size_t k = 0; k < 64; ++k) t[k] = static_cast<std::uint8_t>((k % 2 ? 64 : 0) + from + k / 2);
        return t;
    };
    static constexpr std::array<std::uint8_t, 64> first = interleave(0), second = interleave(32);
    const __m512i table = _mm512_loadu_si512(digits);
    const __m512i low4 = _mm512_set1_epi8(0x0F);
    const __m512i firstIndex = _mm512_loadu_si512(first.data()), secondIndex = _mm512_loadu_si512(second.data());
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64, out += 128) {
        const __m512i v = _mm512_loadu_si512(in + i);
        const __m512i high = _mm512_shuffle_epi8(table, _mm512_and_si512(_mm512_srli_epi16(v, 4), low4));
        const __m512i low = _mm512_shuffle_epi8(table, _mm512_and_si512(v, low4));
        _mm512_storeu_si512(out, _mm512_permutex2var_epi8(high, firstIndex, low));
        _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi8(high, secondIndex, low));
    }
    return i;
}
#endif

// Writes the hex digits of n bytes to out (2n characters).
void HexDigits(const unsigned char* in, std::size_t n, char* out) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx512 = __builtin_cpu_supports("avx512bw");
    static const bool vbmi = avx512 && __builtin_cpu_supports("avx512vbmi");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (vbmi && n >= 64) {
        i = HexDigitsAvx512Vbmi(in, n, out);
        out += 2 * i;
    }
    if (n - i >= 32 && (avx512 || avx2)) {
        const std::size_t more = avx512 ? HexDigitsAvx512(in + i, n - i, out) : HexDigitsAvx2(in + i, n - i, out);
        i += more;
        out += 2 * more;
    }
#endif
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

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two digits at a time into sixteen bytes; stops before the first run that holds
// anything but hex digits, which the caller then reads one pair at a time.
__attribute__((target("avx2"))) std::size_t HexPairsAvx2(const char* in, std::size_t n, char* out) {
    const __m256i nine = _mm256_set1_epi8(9), five = _mm256_set1_epi8(5), ten = _mm256_set1_epi8(10);
    const __m256i weights = _mm256_set1_epi16(0x0110);  // high digit times 16, low digit times 1
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32, out += 16) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i digit = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
        const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
        const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, nine), digit);
        const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, five), letter);
        if (~_mm256_movemask_epi8(_mm256_or_si256(isDigit, isLetter)) != 0) break;
        const __m256i value = _mm256_blendv_epi8(_mm256_add_epi8(letter, ten), digit, isDigit);
        const __m256i pairs = _mm256_maddubs_epi16(value, weights);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(pairs, pairs), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    }
    return i;
}

// The value of each 7-bit character, 0x80 for all but hex digits.
constexpr std::array<std::uint8_t, 128> kHexValue7 = [] {
    std::array<std::uint8_t, 128> t{};
    for (std::size_t c = 0; c < 128; ++c) t[c] = kHexValue[c] < 0 ? 0x80 : static_cast<std::uint8_t>(kHexValue[c]);
    return t;
}();

// The low byte of each 16-bit lane of one vector, then of another.
constexpr std::array<std::uint8_t, 64> kLowBytes = [] {
    std::array<std::uint8_t, 64> t{};
    for (std::size_t j = 0; j < 64; ++j) t[j] = static_cast<std::uint8_t>(2 * j);
    return t;
}();

// Through a 128-entry table, 128 digits a step while they last (the two halves' byte values
// gathered into one store), then 64; the same stopping rule as above.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t HexPairsAvx512(const char* in, std::size_t n,
                                                                                   char* out) {
    const __m512i low = _mm512_loadu_si512(kHexValue7.data()), high = _mm512_loadu_si512(kHexValue7.data() + 64);
    const __m512i weights = _mm512_set1_epi16(0x0110);
    const __m512i lowBytes = _mm512_loadu_si512(kLowBytes.data());
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128, out += 64) {
        const __m512i c1 = _mm512_loadu_si512(in + i), c2 = _mm512_loadu_si512(in + i + 64);
        const __m512i v1 = _mm512_permutex2var_epi8(low, c1, high), v2 = _mm512_permutex2var_epi8(low, c2, high);
        // Characters from 0x80 up and table misses both carry the top bit.
        if (_mm512_movepi8_mask(_mm512_ternarylogic_epi64(v1, v2, _mm512_or_si512(c1, c2), 0xFE)) != 0) break;
        const __m512i p1 = _mm512_maddubs_epi16(v1, weights), p2 = _mm512_maddubs_epi16(v2, weights);
        _mm512_storeu_si512(out, _mm512_permutex2var_epi8(p1, lowBytes, p2));
    }
    for (; i + 64 <= n; i += 64, out += 32) {
        const __m512i c = _mm512_loadu_si512(in + i);
        const __m512i value = _mm512_permutex2var_epi8(low, c, high);
        if (_mm512_movepi8_mask(_mm512_or_si512(value, c)) != 0) break;
        const __m512i pairs = _mm512_maddubs_epi16(value, weights);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_maskz_cvtepi16_epi8(~__mmask32(0), pairs));
    }
    return i;
}
#endif

}  // namespace

std::string HexToBytes(std::string_view hex) {
    std::string bytes((hex.size() + 1) / 2, '\0');
    HexInto(hex, bytes.data());
    return bytes;
}

namespace {

void HexInto(std::string_view hex, char* out) {
    std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx512) {
        i = HexPairsAvx512(hex.data(), hex.size(), out);
        out += i / 2;
    }
    if (avx2) {
        const std::size_t more = HexPairsAvx2(hex.data() + i, hex.size() - i, out);
        i += more;
        out += more / 2;
    }
#endif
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
}

}  // namespace
