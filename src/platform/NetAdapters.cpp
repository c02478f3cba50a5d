/*
 * Finds the network interfaces that have a device behind them and reads their hardware addresses
 * from sysfs or through an ethtool ioctl. Callers fetch the shared source, ask it for the names
 * and hand a name back to get its address. A permanent address that cannot be had falls through to
 * the sysfs address file, and both roads give upper-case hex and turn an all-zero address into "".
 * One mutex guards the shared source, which is built on first use and can be replaced at run time.
 */
#include "platform/NetAdapters.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <mutex>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/FileNames.h"

namespace platform {

namespace {

// Compared as decimal text with the interface's sysfs "type" file, which holds the ARPHRD number.
constexpr int kArphrdLoopback = 772;
constexpr std::size_t kMaxAddrLen = 32;  // the kernel's MAX_ADDR_LEN

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

// Also true when n is 0, because all_of holds for an empty range.
bool AllZero(const unsigned char* bytes, std::size_t n) {
    return std::all_of(bytes, bytes + n, [](unsigned char b) { return b == 0; });
}

// Interface names come from the kernel, but keep them out of paths when they could leave /sys.
bool SafeName(const std::string& name) {
    // IFNAMSIZ counts the closing zero, so an accepted name also fits ifr_name uncut.
    return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A file that cannot be opened gives "", which FromSysAddress in turn answers with "".
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "aa:bb:cc:dd:ee:ff" -> "AABBCCDDEEFF"; "" for anything else or all zeros.
std::string FromSysAddress(const std::string& text) {
    std::vector<unsigned char> bytes;
    // Each byte takes three characters, two digits and a colon: "0a:1b" is read at i = 0 and i = 3
    // and gives 0x0A, 0x1B.
    for (std::size_t i = 0; i < text.size(); i += 3) {
        int hi = HexDigit(text[i]);
        int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || (i + 2 < text.size() && text[i + 2] != ':')) return {};
        bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return bytes.empty() || AllZero(bytes.data(), bytes.size()) ? std::string() : Hex(bytes.data(), bytes.size());
}

std::string PermanentAddress(const std::string& name) {
    // The socket carries no traffic; the ioctl just needs a descriptor to go through.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    // ethtool_perm_addr ends in a flexible array: give it room behind the header.
    alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + kMaxAddrLen] = {};
    auto* request = reinterpret_cast<ethtool_perm_addr*>(buffer);
    request->cmd = ETHTOOL_GPERMADDR;
    // On the way in this is the room for the address, on the way out the length that was filled
    // in.
    request->size = kMaxAddrLen;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char*>(buffer);
    int rc = ::ioctl(fd, SIOCETHTOOL, &ifr);
    ::close(fd);
    const unsigned char* data = buffer + sizeof(ethtool_perm_addr);
    // The cap keeps the read inside the buffer whatever length came back.
    std::size_t n = std::min<std::size_t>(request->size, kMaxAddrLen);
    if (rc != 0 || n == 0 || AllZero(data, n)) return {};
    return Hex(data, n);
}

class SystemAdapterSource : public AdapterSource {
public:
    std::vector<std::string> Names() override {
        std::vector<std::string> names;
        DIR* dir = ::opendir("/sys/class/net");
        if (!dir) return names;
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            // Drops the "." and ".." entries of the listing too.
            if (!SafeName(name)) continue;
            std::string base = "/sys/class/net/" + name;
            if (ReadFirstLine(base + "/type") == std::to_string(kArphrdLoopback)) continue;
            if (!DirectoryExists(base + "/device")) continue;
            names.push_back(name);
        }
        ::closedir(dir);
        // readdir promises no order, and the interface does.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Address(const std::string& name, bool current) override {
        if (!SafeName(name)) return {};
        if (!current) {
            std::string permanent = PermanentAddress(name);
            if (!permanent.empty()) return permanent;
        }
        return FromSysAddress(ReadFirstLine("/sys/class/net/" + name + "/address"));
    }
};

std::mutex gLock;
std::shared_ptr<AdapterSource> gSource;

}  // namespace

std::shared_ptr<AdapterSource> MakeSystemAdapterSource() { return std::make_shared<SystemAdapterSource>(); }

std::shared_ptr<AdapterSource> GetAdapterSource() {
    std::lock_guard<std::mutex> g(gLock);
    if (!gSource) gSource = MakeSystemAdapterSource();
    // The caller gets its own share, so a source replaced meanwhile lives on until that caller
    // lets go.
    return gSource;
}

void SetAdapterSource(std::shared_ptr<AdapterSource> source) {
    std::lock_guard<std::mutex> g(gLock);
    gSource = std::move(source);
}

}  // namespace platform
