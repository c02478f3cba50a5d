/*
 * Turns raw stream bytes into UTF-8, builds the machine id, removes folder trees and looks up
 * values in "k=v;k=v" texts. The machine id is made of the card addresses, sorted and joined; only
 * when there are none does an id stored in an ini file take their place. Folder removal works
 * through open descriptors and recurses into subfolders. A key lookup escapes the key first and
 * unescapes the value it finds.
 */
#include "Hostcore/f_pubfuncs.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Hostcore/u_public.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/NetAdapters.h"
#include "shared/KeyValueText.h"

std::string DecodeStreamText(std::string_view s) {
    if (s.size() <= 5) return {};
    if (static_cast<unsigned char>(s[0]) == 0xFF && static_cast<unsigned char>(s[1]) == 0xFE) {
        std::u16string wide;
        // The low byte comes first, so 2D 4E becomes 0x4E2D. An odd last byte is dropped, since a
        // pair is needed.
        for (std::size_t i = 2; i + 1 < s.size(); i += 2) {
            char16_t c = static_cast<char16_t>(static_cast<unsigned char>(s[i]) | (static_cast<unsigned char>(s[i + 1]) << 8));
            if (c == 0) break;
            wide.push_back(c);
        }
        return platform::Utf16ToUtf8(wide);
    }
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    // Without a zero byte find gives npos, and substr then takes the whole text.
    return std::string(s.substr(0, s.find('\0')));
}

std::string GetAdapterMacAddress(const std::string& service, bool current) {
    try {
        return platform::GetAdapterSource()->Address(service, current);
    } catch (...) {
        return {};
    }
}

std::string FormatMacWithDashes(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0) return {};
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (i) out.push_back('-');
        out.append(text.substr(i, 2));
    }
    return out;
}

void ListAdapterMacs(std::vector<std::string>& list) {
    std::vector<std::string> names;
    try {
        names = platform::GetAdapterSource()->Names();
    } catch (...) {
        return;
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        // Asks for the permanent address, so an overridden current address does not change the
        // machine id. Cards without one are skipped.
        std::string mac = GetAdapterMacAddress(*it, false);
        if (!mac.empty()) list.push_back(FormatMacWithDashes(mac));
    }
}

std::string MachineIniFileName() { return platform::MapPath("C:\\Corvane\\Common\\CvCommon.ini"); }

std::string GetMachineId() {
    std::vector<std::string> macs;
    ListAdapterMacs(macs);
    // Sorted without regard to ASCII case, so the id does not depend on the order in which the
    // system lists the cards.
    std::sort(macs.begin(), macs.end(),
              [](const std::string& a, const std::string& b) { return platform::UpperAscii(a) < platform::UpperAscii(b); });
    std::string id;
    for (const auto& m : macs) id += (id.empty() ? "" : "|") + m;
    if (!id.empty()) return id;

    platform::IniFile ini(MachineIniFileName());
    id = ini.ReadString("Computer", "COMPGUID");
    if (!id.empty()) return id;
    std::string guid = NewGuidText();
    // Drops the first and last character of the GUID text: 38 characters leave 36, which is within
    // the limit of 40.
    id = guid.substr(1, std::min<std::size_t>(guid.size() - 2, 40));
    try {
        platform::ForceDirectories(platform::ExtractFilePath(ini.FileName()));
        ini.WriteString("Computer", "COMPGUID", id);
    } catch (...) {
        // Still answered; the next call makes another one.
    }
    return id;
}

namespace {

// Empties the folder open as `fd` (which it closes), entry by entry, without following links.
void EmptyFolder(int fd) {
    struct stat st;
    // As "normal attribute": a folder of ours that we may not write into is opened up first.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, st.st_mode | S_IRWXU);
    // From here the directory stream owns fd and closedir closes it; only the failure branch has
    // to close it by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // The names are collected before anything is removed, because deleting entries during readdir
    // can make the listing unreliable.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    for (const auto& name : names) {
        struct stat entry;
        // Names are resolved against the open folder, not a path, and a link is examined as a
        // link, so it ends in the plain unlink branch.
        if (::fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(entry.st_mode)) {
            // If the entry has turned into a link since the check above, O_NOFOLLOW makes this
            // open fail. The removal after it is tried in either case, and takes a folder only
            // when it is empty.
            int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) EmptyFolder(sub);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

}  // namespace

void DeleteDirectoryTree(const std::string& path) {
    if (path.empty()) return;
    struct stat st;
    // lstat looks at the path itself, so a link to a folder does not count as a folder and is left
    // in place.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    EmptyFolder(fd);
    ::rmdir(path.c_str());
}

std::string EscapeValue(std::string_view text) { return EscapeValueA(text); }

std::string UnescapeValue(std::string_view text) {
    return ReplaceTextA(ReplaceTextA(text, "&eq%", "=", false), "&lim%", ";", false);
}

std::size_t PosTextEx(std::string_view needle, std::string_view text, std::size_t start) {
    if (needle.empty() || start < 1 || start > text.size()) return 0;
    // Positions are 1-based outside and 0-based inside: "b" in "aBc" from 1 is found at index 1
    // and returned as 2.
    std::size_t at = platform::UpperAscii(text).find(platform::UpperAscii(needle), start - 1);
    return at == std::string::npos ? 0 : at + 1;
}

std::string GetKeyValue(std::string_view text, std::string_view key) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') trimmed.remove_suffix(1);
    // The added ";" lets the first key match like the others and keeps "id" from matching inside
    // "pid".
    std::string t = ";" + std::string(trimmed);
    std::string k = ";" + EscapeValue(key) + "=";
    std::size_t a = PosTextEx(k, t, 1);
    if (a == 0) return {};
    std::size_t b = PosTextEx(";", t, a + 1);
    // Skips the matched ";key=". For key "a" in "a=1;b=2" the text is ";a=1;b=2", a is 1 and b is
    // 5, so the value runs from index 3 to 4 and is "1". For the last pair b is 0 and the value
    // runs to the end.
    std::size_t from = a - 1 + k.size();
    std::size_t to = b == 0 ? t.size() : b - 1;
    std::string value = to > from ? t.substr(from, to - from) : std::string();
    return value.empty() ? value : UnescapeValue(value);
}
