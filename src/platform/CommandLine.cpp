/*
 * Reads the argument vector afresh from /proc when it is needed, unless an override, kept under a
 * mutex, stands in for the arguments; the program name comes from /proc even then.
 */
#include "platform/CommandLine.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace platform {

namespace {

std::mutex gLock;
std::optional<std::vector<std::string>> gOverride;

std::vector<std::string> ReadCmdline() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at zero bytes: "a\0\0b\0" gives "a", "" and "b", so empty arguments survive and the
    // final zero adds no entry.
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        parts.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::vector<std::string> ProcessArguments() {
    {
        std::lock_guard<std::mutex> guard(gLock);
        // Returned as a copy made under the lock, so a later override can't change what the caller
        // holds.
        if (gOverride) return *gOverride;
    }
    std::vector<std::string> parts = ReadCmdline();
    if (!parts.empty()) parts.erase(parts.begin());
    return parts;
}

std::string ProcessCommandLine() {
    std::vector<std::string> real = ReadCmdline();
    std::string line = real.empty() ? std::string() : real.front();
    for (const std::string& arg : ProcessArguments()) line += ' ' + arg;
    return line;
}

void SetProcessArgumentsForTests(std::optional<std::vector<std::string>> args) {
    std::lock_guard<std::mutex> guard(gLock);
    gOverride = std::move(args);
}

}  // namespace platform
