/*
 * Runs AES in ECB over streams and single blocks through libcrypto. A stream call settles its byte
 * count with ResolveCount and sends the whole blocks through RunBlocks; encryption then builds any
 * final block by hand, because the cipher's own padding is switched off. TAESSchedule owns the
 * cipher context, set up for one key and one direction, and the overloads taking a key array make
 * one for the length of the call. A failure reported by libcrypto is thrown as EAESError.
 */
#include "Deskshell/ElAES.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

// Fetched once: looking the cipher up again on every call costs more than a short text's
// encryption. A fetched cipher is immutable and may be used on any thread.
const EVP_CIPHER* CipherFor(std::size_t keyBytes) {
    static const EVP_CIPHER* const ciphers[3] = {
        EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr),
        EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
        EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr),
    };
    if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32) throw EAESError("Invalid key size");
    // Sizes 16, 24 and 32 give index 0, 1 and 2; the test above must come first, as other sizes
    // could index outside the table.
    const EVP_CIPHER* cipher = ciphers[(keyBytes - 16) / 8];
    // A failed fetch stays null in the static table, so later calls with that key size throw here
    // as well.
    if (!cipher) throw EAESError("AES key setup failed");
    return cipher;
}

// Blocks go to the cipher in runs of this size, so that libcrypto sees more than one block at once.
constexpr std::size_t kRun = 4096;

// Count 0: the whole stream from its start; otherwise at most what is left after the position.
std::size_t ResolveCount(TMemoryStream& source, std::uint32_t count) {
    if (count == 0) {
        source.SetPosition(0);
        return source.Size();
    }
    // A Count past the end is cut down: 100 asked for with 40 bytes left gives 40.
    return std::min<std::size_t>(count, source.Size() - source.Position());
}

// Runs n bytes, a whole number of blocks, from Source through the cipher into Dest.
void RunBlocks(TMemoryStream& source, std::size_t n, TAESSchedule& key, TMemoryStream& dest) {
    // Asks for room for n bytes and one more block, which encryption may add after the runs.
    dest.Reserve(dest.Position() + n + 16);
    std::uint8_t run[kRun];
    for (std::size_t done = 0; done < n;) {
        // Both kRun and n are multiples of 16, so each chunk is whole blocks, as Run needs: 8208
        // bytes go as 4096, 4096 and 16.
        std::size_t chunk = std::min(kRun, n - done);
        key.Run(source.ReadInPlace(chunk), run, chunk);
        dest.WriteBuffer(run, chunk);
        done += chunk;
    }
}

}  // namespace

TAESSchedule::TAESSchedule(const std::uint8_t* key, std::size_t keyBytes, bool decrypt) {
    // May throw, so it comes before the context is allocated.
    const EVP_CIPHER* cipher = CipherFor(keyBytes);
    FCtx = EVP_CIPHER_CTX_new();
    // ECB takes no IV, hence the null. With padding left on, decryption would hold back the last
    // block and Run's length test would fail.
    if (!FCtx || EVP_CipherInit_ex(FCtx, cipher, nullptr, key, nullptr, decrypt ? 0 : 1) != 1 ||
        EVP_CIPHER_CTX_set_padding(FCtx, 0) != 1) {
        // The destructor does not run when the constructor throws, so the context is freed here; a
        // null one is accepted.
        EVP_CIPHER_CTX_free(FCtx);
        throw EAESError("AES key setup failed");
    }
}

TAESSchedule::~TAESSchedule() { EVP_CIPHER_CTX_free(FCtx); }

// The moved-from object keeps a null context: its destructor frees nothing and its Run throws for
// a nonzero count.
TAESSchedule::TAESSchedule(TAESSchedule&& other) noexcept
    : FCtx(std::exchange(other.FCtx, nullptr)) {}

TAESSchedule& TAESSchedule::operator=(TAESSchedule&& other) noexcept {
    // The former context passes to other, whose destructor frees it.
    std::swap(FCtx, other.FCtx);
    return *this;
}

void TAESSchedule::Run(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    while (count) {
        // EVP_CipherUpdate takes an int length, so a larger count is split; the limit, 1073741808,
        // is a multiple of 16.
        int chunk = static_cast<int>(std::min<std::size_t>(count, INT_MAX / 32 * 16));
        int written = 0;
        // For whole blocks without padding, output length equals input length; anything else
        // counts as a failure.
        if (!FCtx || EVP_CipherUpdate(FCtx, out, &written, in, chunk) != 1 || written != chunk)
            throw EAESError("AES block operation failed");
        in += chunk;
        out += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
}

template <std::size_t N> requires AesKeySize<N>
TAESExpandedKey AesExpandKey(const std::array<std::uint8_t, N>& key) {
    return {key.data(), N, false};
}

template <std::size_t N> requires AesKeySize<N>
TAESExpandedDecryptKey AesExpandDecryptKey(const std::array<std::uint8_t, N>& key) {
    return {key.data(), N, true};
}

TAESBuffer AesEncryptBlock(const TAESBuffer& in, TAESExpandedKey& key) {
    TAESBuffer out;
    key.Run(in.data(), out.data(), out.size());
    return out;
}

TAESBuffer AesDecryptBlock(const TAESBuffer& in, TAESExpandedDecryptKey& key) {
    TAESBuffer out;
    key.Run(in.data(), out.data(), out.size());
    return out;
}

void AesEncryptStreamEcb(TMemoryStream& Source, std::uint32_t Count, TAESExpandedKey& Key,
                         TMemoryStream& Dest, std::uint8_t PadFlag) {
    std::size_t n = ResolveCount(Source, Count);
    if (n == 0) return;
    std::size_t whole = n / 16 * 16;
    RunBlocks(Source, whole, Key, Dest);
    std::size_t rest = n - whole;
    if (PadFlag == 0 && rest == 0) return;
    TAESBuffer block;
    Source.ReadBuffer(block.data(), rest);
    // For 20 bytes, one block has already run and rest is 4: PKCS#7 fills the other twelve bytes
    // with 12, PadFlag 0 fills them with zeros.
    std::memset(block.data() + rest, PadFlag ? static_cast<int>(16 - rest) : 0, 16 - rest);
    Key.Run(block.data(), block.data(), 16);
    Dest.WriteBuffer(block.data(), 16);
}

void AesDecryptStreamEcb(TMemoryStream& Source, std::uint32_t Count, TAESExpandedDecryptKey& Key,
                         TMemoryStream& Dest) {
    std::size_t n = ResolveCount(Source, Count);
    if (n == 0) return;
    // Tested before any output, so a bad length leaves Dest unchanged, though Count 0 has already
    // rewound Source.
    if (n % 16) throw EAESError("Invalid buffer size for decryption");
    RunBlocks(Source, n, Key, Dest);
}

template <std::size_t N> requires AesKeySize<N>
void AesEncryptStreamEcb(TMemoryStream& Source, std::uint32_t Count,
                         const std::array<std::uint8_t, N>& Key, TMemoryStream& Dest,
                         std::uint8_t PadFlag) {
    TAESExpandedKey schedule = AesExpandKey(Key);
    AesEncryptStreamEcb(Source, Count, schedule, Dest, PadFlag);
}

template <std::size_t N> requires AesKeySize<N>
void AesDecryptStreamEcb(TMemoryStream& Source, std::uint32_t Count,
                         const std::array<std::uint8_t, N>& Key, TMemoryStream& Dest) {
    TAESExpandedDecryptKey schedule = AesExpandDecryptKey(Key);
    AesDecryptStreamEcb(Source, Count, schedule, Dest);
}

// The template bodies are not in the header, so other units link against these explicit instances;
// a further key size would need its own line below.
#define CORVANE_AES_KEY_SIZE(N)                                                                 \
    template TAESExpandedKey AesExpandKey<N>(const std::array<std::uint8_t, N>&);               \
    template TAESExpandedDecryptKey AesExpandDecryptKey<N>(const std::array<std::uint8_t, N>&); \
    template void AesEncryptStreamEcb<N>(TMemoryStream&, std::uint32_t,                         \
                                         const std::array<std::uint8_t, N>&, TMemoryStream&,    \
                                         std::uint8_t);                                         \
    template void AesDecryptStreamEcb<N>(TMemoryStream&, std::uint32_t,                         \
                                         const std::array<std::uint8_t, N>&, TMemoryStream&);
CORVANE_AES_KEY_SIZE(16)
CORVANE_AES_KEY_SIZE(24)
CORVANE_AES_KEY_SIZE(32)
#undef CORVANE_AES_KEY_SIZE
