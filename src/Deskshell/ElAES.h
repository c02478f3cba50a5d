#pragma once
// The AES block cipher (128-, 192- and 256-bit keys) and the ECB routines that run it over a
// stream. The block cipher itself is libcrypto's; schedules live only for one call.
#include <array>
#include <cstdint>
#include <memory>

#include "Deskshell/MemoryStream.h"
#include "platform/Error.h"

class EAESError : public ECorvane {
public:
    using ECorvane::ECorvane;
};

using TAESKey128 = std::array<std::uint8_t, 16>;
using TAESKey192 = std::array<std::uint8_t, 24>;
using TAESKey256 = std::array<std::uint8_t, 32>;
using TAESBuffer = std::array<std::uint8_t, 16>;

struct evp_cipher_ctx_st;

// An expanded key, for one direction. Not shared between threads.
class TAESSchedule {
public:
    TAESSchedule(const std::uint8_t* key, std::size_t keyBytes, bool decrypt);
    ~TAESSchedule();
    TAESSchedule(TAESSchedule&&) noexcept;
    TAESSchedule& operator=(TAESSchedule&&) noexcept;

    // count must be a multiple of 16; in and out may be the same buffer.
    void Run(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

private:
    evp_cipher_ctx_st* FCtx = nullptr;
};

struct TAESExpandedKey : TAESSchedule {
    using TAESSchedule::TAESSchedule;
};
struct TAESExpandedDecryptKey : TAESSchedule {
    using TAESSchedule::TAESSchedule;
};

template <std::size_t N>
concept AesKeySize = N == 16 || N == 24 || N == 32;

template <std::size_t N> requires AesKeySize<N>
TAESExpandedKey AesExpandKey(const std::array<std::uint8_t, N>& key);
template <std::size_t N> requires AesKeySize<N>
TAESExpandedDecryptKey AesExpandDecryptKey(const std::array<std::uint8_t, N>& key);

TAESBuffer AesEncryptBlock(const TAESBuffer& in, TAESExpandedKey& key);
TAESBuffer AesDecryptBlock(const TAESBuffer& in, TAESExpandedDecryptKey& key);

// Count 0 takes the whole Source from position 0; any other Count takes at most what is left
// after the position. PadFlag 0: the last partial block is zero-filled (nothing for an aligned
// count); otherwise PKCS#7, a whole padding block for an aligned count. Nothing for zero bytes.
void AesEncryptStreamEcb(TMemoryStream& Source, std::uint32_t Count, TAESExpandedKey& Key,
                         TMemoryStream& Dest, std::uint8_t PadFlag);
template <std::size_t N> requires AesKeySize<N>
void AesEncryptStreamEcb(TMemoryStream& Source, std::uint32_t Count,
                         const std::array<std::uint8_t, N>& Key, TMemoryStream& Dest,
                         std::uint8_t PadFlag);

// Removes no padding; a byte count that is not a whole number of blocks is an EAESError.
void AesDecryptStreamEcb(TMemoryStream& Source, std::uint32_t Count, TAESExpandedDecryptKey& Key,
                         TMemoryStream& Dest);
template <std::size_t N> requires AesKeySize<N>
void AesDecryptStreamEcb(TMemoryStream& Source, std::uint32_t Count,
                         const std::array<std::uint8_t, N>& Key, TMemoryStream& Dest);
