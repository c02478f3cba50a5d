/*
 * Builds a lettered list of storage roots. The system root comes first as C; the rest come from an
 * environment override or, without one, from the kernel's mount table, filtered down to
 * user-visible block devices. Both sources deliver plain root and kind pairs, and the final step
 * normalises the roots, skips the system root, assigns letters and probes whether each root
 * answers. Nothing is cached, so a new call sees new mounts.
 */
#include "platform/Drives.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

#include "platform/CodePage.h"
#include "platform/FileNames.h"

namespace platform {

namespace {

struct Entry {
    std::string root;
    DriveKind kind;
};

std::string WithSlash(std::string root) {
    if (root.empty() || root.back() != '/') root.push_back('/');
    return root;
}

bool Ready(const std::string& root) {
    struct statvfs vfs;
    return DirectoryExists(root) && ::statvfs(root.c_str(), &vfs) == 0;
}

// Items that lack a colon, have an unknown kind or a relative root are skipped and use up no
// letter. For "fixed:/a;bad;cdrom:/b" the result is /a and /b.
std::vector<Entry> FromOverride(std::string_view text) {
    std::vector<Entry> out;
    while (!text.empty()) {
        auto semi = text.find(';');
        // Without a semicolon, find gives npos and substr takes the whole rest, so the last item
        // needs no terminator.
        std::string_view item = text.substr(0, semi);
        text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
        auto colon = item.find(':');
        if (colon == std::string_view::npos) continue;
        std::string kind = LowerAscii(item.substr(0, colon));
        std::string root(item.substr(colon + 1));
        if (!IsAbsolutePath(root)) continue;
        if (kind == "fixed") out.push_back({root, DriveKind::Fixed});
        else if (kind == "removable") out.push_back({root, DriveKind::Removable});
        else if (kind == "cdrom") out.push_back({root, DriveKind::CdRom});
    }
    return out;
}

// Mount points in /proc/self/mounts write blanks and the like as octal escapes.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "\040" becomes 0*64 + 4*8 + 0 = 32, a blank. A backslash not followed by three octal
        // digits is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (int k = 1; k <= 3; ++k) {
                char c = s[i + k];
                if (c < '0' || c > '7') ok = false;
                v = v * 8 + (c - '0');
            }
            if (ok) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The file system type is tested first, so a disc image format counts as a CD-ROM whatever the
// device is called. A flag file that can't be read gives an empty line and thus Fixed.
DriveKind KindOfDevice(const std::string& device, const std::string& fsType) {
    std::string name = ExtractFileName(device);
    if (fsType == "iso9660" || fsType == "udf" || name.rfind("sr", 0) == 0) return DriveKind::CdRom;
    // A partition's removable flag is its disk's.
    std::string disk = name;
    char resolved[4096];
    std::string cls = "/sys/class/block/" + name;
    // The class entry is a symbolic link; only its resolved path shows the disk as the partition's
    // parent folder. A whole disk has no "partition" file and keeps its own name.
    if (FileExists(cls + "/partition") && ::realpath(cls.c_str(), resolved)) {
        std::string parent = ExtractFilePath(resolved);  // ".../block/sda/" for ".../block/sda/sda1"
        if (!parent.empty()) disk = ExtractFileName(parent.substr(0, parent.size() - 1));
    }
    return ReadLine("/sys/block/" + disk + "/removable") == "1" ? DriveKind::Removable : DriveKind::Fixed;
}

// A prefix matches as a whole component: "/var/lib" is hidden, "/variable" is not. "/run/media/x"
// stays visible although "/run" is listed, because removable media are commonly mounted there.
bool Hidden(const std::string& mountPoint) {
    for (const char* p : {"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/var", "/usr", "/etc"}) {
        std::string prefix = p;
        if (mountPoint == prefix || mountPoint.rfind(prefix + "/", 0) == 0)
            return !(mountPoint.rfind("/run/media/", 0) == 0);
    }
    return mountPoint == "/";
}

std::vector<Entry> FromMountTable(const std::string& systemRoot) {
    std::vector<Entry> out;
    std::ifstream in("/proc/self/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, fsType;
        if (!(fields >> device >> mountPoint >> fsType)) continue;
        // Decoded before the comparisons below, which need the real path.
        mountPoint = Unescape(mountPoint);
        if (device.rfind("/dev/", 0) != 0 || device.rfind("/dev/loop", 0) == 0 || Hidden(mountPoint)) continue;
        std::string root = WithSlash(mountPoint);
        if (root == systemRoot) continue;
        bool seen = false;
        // The first mount of a root decides its kind; later lines for the same root are dropped.
        for (const auto& e : out) seen = seen || e.root == root;
        if (!seen) out.push_back({root, KindOfDevice(device, fsType)});
    }
    return out;
}

}  // namespace

std::string SystemDriveRoot() { return WithSlash(SystemRoot()); }

std::vector<Drive> ListDrives() {
    std::string system = SystemDriveRoot();
    std::vector<Drive> drives{{'C', system, DriveKind::Fixed, Ready(system)}};
    const char* over = std::getenv("CORVANE_DRIVES");
    // A variable that is set but empty still counts as an override and leaves just the system
    // drive.
    std::vector<Entry> entries = over ? FromOverride(over) : FromMountTable(system);
    char letter = 'D';
    for (auto& e : entries) {
        std::string root = WithSlash(e.root);
        if (root == system) continue;
        // D to Z leaves room for 23 further drives; the rest are dropped. A drive that isn't ready
        // still takes its letter, so later letters don't depend on readiness.
        if (letter > 'Z') break;
        drives.push_back({letter++, root, e.kind, Ready(root)});
    }
    return drives;
}

}  // namespace platform
