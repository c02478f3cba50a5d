#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Test vectors are written in hex; this reader is the tests' own, independent of the code tested.
inline std::string Unhex(std::string_view hex) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    return bytes;
}

template <class Bytes>
Bytes UnhexTo(std::string_view hex) {
    Bytes out{};
    std::string bytes = Unhex(hex);
    for (std::size_t i = 0; i < out.size() && i < bytes.size(); ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
    return out;
}

// Runs check(thread number) `rounds` times on each of several threads at once; answers how many
// of the checks came out false.
template <class Check>
int FailuresOnThreads(int threads, int rounds, Check check) {
    std::atomic<int> failures{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i)
                if (!check(t)) ++failures;
        });
    for (auto& th : running) th.join();
    return failures;
}
