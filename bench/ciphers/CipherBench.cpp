// String ciphers next to libcrypto's raw AES-128-ECB over the same bytes: the cipher fetched
// once, a fresh context and key per call, the answer in a buffer of its own. The string side
// adds the length prefix, its answer's allocation and the hex text (or reads the hex back).
//   bench_ciphers [rounds]
// The two sides take turns going first over the rounds; every answer is checked against the
// other side's; medians per call, their ranges and the ratio (raw time / string time, so 1.0
// means as fast as raw) are printed.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Deskshell/AES.h"
#include "Deskshell/Des.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kKey = "0123456789abc";

std::string Text(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

[[noreturn]] void Wrong(const char* what, std::size_t size) {
    std::fprintf(stderr, "wrong answer: %s, %zu bytes\n", what, size);
    std::exit(1);
}

// One side: a call, and the check of its answer, which is not timed.
struct Side {
    std::function<void()> call;
    std::function<bool()> check;
};

double TimerCost() {
    std::vector<double> costs;
    for (int i = 0; i < 10000; ++i) {
        auto t0 = Clock::now();
        auto t1 = Clock::now();
        costs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
    return costs[costs.size() / 2];
}

// Nanoseconds per call over `calls` calls, each answer checked.
double Run(const Side& side, int calls, double timerCost, const char* what, std::size_t size) {
    double total = 0;
    for (int i = 0; i < calls; ++i) {
        auto t0 = Clock::now();
        side.call();
        auto t1 = Clock::now();
        total += std::chrono::duration<double, std::nano>(t1 - t0).count() - timerCost;
        if (!side.check()) Wrong(what, size);
    }
    return std::max(total / calls, 0.0);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Compare(const char* name, std::size_t size, const Side& string, const Side& raw, int rounds, double timerCost) {
    // About 20 ms a side and round.
    const int calls = static_cast<int>(std::clamp<std::size_t>(20'000'000 / (200 + size / 4), 200, 100000));
    std::vector<double> s, r;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) r.push_back(Run(raw, calls, timerCost, "raw", size));
        s.push_back(Run(string, calls, timerCost, name, size));
        if (round % 2 == 0) r.push_back(Run(raw, calls, timerCost, "raw", size));
    }
    const double sm = Median(s), rm = Median(r);
    std::printf("%-8s %7zu B  string %9.0f ns [%.0f-%.0f]  raw %9.0f ns [%.0f-%.0f]  ratio %.2f x\n", name, size, sm,
                *std::min_element(s.begin(), s.end()), *std::max_element(s.begin(), s.end()), rm,
                *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()), sm > 0 ? rm / sm : 0);
}

// Raw AES-128-ECB with a fresh context, into out; encrypt or decrypt.
void RawEcb(const EVP_CIPHER* cipher, bool encrypt, const unsigned char* in, std::size_t n, unsigned char* out) {
    unsigned char key[16] = {};
    kKey.copy(reinterpret_cast<char*>(key), sizeof key);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int len = 0;
    EVP_CipherUpdate(ctx, out, &len, in, static_cast<int>(n));
    EVP_CIPHER_CTX_free(ctx);
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 9;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    if (!cipher) {
        std::fprintf(stderr, "AES-128-ECB not available\n");
        return 1;
    }
    const double timerCost = TimerCost();
    std::printf("AES-128-ECB, medians of %d rounds per call (range); ratio = raw time / string time\n", rounds);

    for (std::size_t size : {16, 1024, 4096, 65536}) {
        const std::string text = Text(size);
        // The zero-filled blocks the string form encrypts, and what it must answer for them.
        std::string blocks = text;
        blocks.resize((size + 15) / 16 * 16, '\0');
        std::vector<unsigned char> cipherBytes(blocks.size());
        RawEcb(cipher, true, reinterpret_cast<const unsigned char*>(blocks.data()), blocks.size(), cipherBytes.data());
        unsigned char prefix[8];
        for (int i = 0; i < 8; ++i) prefix[i] = static_cast<unsigned char>(std::uint64_t(size) >> (8 * i));
        const std::string expectedHex = Hex(prefix, 8) + Hex(cipherBytes.data(), cipherBytes.size());

        std::string answer;
        std::vector<unsigned char> out(blocks.size());
        const Side encryptString{[&] { answer = AesEncryptString(text, kKey, 0, 0); },
                                 [&] { return answer == expectedHex; }};
        const Side encryptRaw{
            [&] { RawEcb(cipher, true, reinterpret_cast<const unsigned char*>(blocks.data()), blocks.size(), out.data()); },
            [&] { return std::memcmp(out.data(), cipherBytes.data(), out.size()) == 0; }};
        Compare("encrypt", size, encryptString, encryptRaw, rounds, timerCost);

        const Side decryptString{[&] { answer = AesDecryptString(expectedHex, kKey, 0, 0); },
                                 [&] { return answer == text; }};
        const Side decryptRaw{[&] { RawEcb(cipher, false, cipherBytes.data(), cipherBytes.size(), out.data()); },
                              [&] { return std::memcmp(out.data(), blocks.data(), out.size()) == 0; }};
        Compare("decrypt", size, decryptString, decryptRaw, rounds, timerCost);
    }

    // DES strings have no raw counterpart here; their own figure, answers checked the same way.
    for (std::size_t size : {64, 1024}) {
        const std::string text = Text(size), expected = DesEncryptString(text, "ABCDEFGH");
        std::string answer;
        const Side des{[&] { answer = DesEncryptString(text, "ABCDEFGH"); }, [&] { return answer == expected; }};
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) times.push_back(Run(des, 20000, timerCost, "des", size));
        std::printf("des      %7zu B  string %9.0f ns [%.0f-%.0f]\n", size, Median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    }
    EVP_CIPHER_free(cipher);
    return 0;
}
