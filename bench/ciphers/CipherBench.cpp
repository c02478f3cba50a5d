// String encryption next to libcrypto's raw AES-ECB over the same bytes. The raw forms pay for
// their context and key setup per call too, as every string call makes its own schedule; what
// remains between them is the stream copying, the length prefix and the hex text.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "Deskshell/AES.h"
#include "Deskshell/Des.h"

namespace {

const std::string kKey = "0123456789abc";

std::string Text(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

void StringEncrypt(benchmark::State& state) {
    std::string text = Text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(AesEncryptString(text, kKey, 0, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void StringDecrypt(benchmark::State& state) {
    std::string hex = AesEncryptString(Text(static_cast<std::size_t>(state.range(0))), kKey, 0, 0);
    for (auto _ : state) benchmark::DoNotOptimize(AesDecryptString(hex, kKey, 0, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The same zero-filled blocks the string form encrypts, with a fresh context and key per call;
// the cipher looked up by the call itself, or fetched once beforehand.
void RawEvp(benchmark::State& state, const EVP_CIPHER* fetched) {
    std::size_t n = static_cast<std::size_t>(state.range(0));
    std::string text = Text(n);
    text.resize((n + 15) / 16 * 16, '\0');
    unsigned char key[16] = {};
    kKey.copy(reinterpret_cast<char*>(key), sizeof key);
    std::vector<unsigned char> out(text.size());
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, fetched ? fetched : EVP_aes_128_ecb(), nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int len = 0;
        EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void RawEvpEcb(benchmark::State& state) { RawEvp(state, nullptr); }

void RawEvpEcbFetched(benchmark::State& state) {
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    RawEvp(state, cipher);
}

void DesString(benchmark::State& state) {
    std::string text = Text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(DesEncryptString(text, "ABCDEFGH"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(StringEncrypt)->Arg(16)->Arg(256)->Arg(1024)->Arg(4096)->Arg(65536);
BENCHMARK(RawEvpEcb)->Arg(16)->Arg(256)->Arg(1024)->Arg(4096)->Arg(65536);
BENCHMARK(RawEvpEcbFetched)->Arg(16)->Arg(256)->Arg(1024)->Arg(4096)->Arg(65536);
BENCHMARK(StringDecrypt)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(DesString)->Arg(64)->Arg(1024);

BENCHMARK_MAIN();
