/*
 * Looks for the product's API library in a fixed order of folders, records each path tried and
 * ends at the first file that exists. When every place fails, it starts the launcher from a
 * removable disk or CD-ROM and still answers an empty path; the search is not repeated after that.
 * A process-wide atomic flag limits how often the launcher is started.
 */
#include "Deskshell/WexProductSearch.h"

#include <atomic>
#include <exception>
#include <filesystem>

#include "Deskshell/WexDrives.h"
#include "Deskshell/WexMirrorFolder.h"
#include "platform/DebugOutput.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/ProgramStart.h"

namespace {

std::atomic<bool> gLauncherStarted{false};

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The root of the drive holding `dir` (with its trailing "/"); "/" when no drive does.
std::string DriveRootOf(const std::string& dir) {
    std::string root = "/";
    // The longest matching root wins: with drives "/" and "/media/usb/", the folder
    // "/media/usb/app/" belongs to the second.
    for (auto& d : platform::ListDrives())
        if (StartsWith(dir, d.root) && d.root.size() > root.size()) root = d.root;
    return root;
}

// An autorun entry stays on its medium: no absolute path, no drive, no "..", no link leading out.
std::string AutorunTarget(const std::string& root, const std::string& entry) {
    if (entry.empty() || entry[0] == '\\' || entry[0] == '/' || entry.find(':') != std::string::npos) return {};
    const std::string relative = platform::MapPath(entry);
    for (const auto& part : std::filesystem::path(relative))
        if (part == "..") return {};
    std::error_code ec;
    const auto real = std::filesystem::weakly_canonical(root + relative, ec).string();
    const auto realRoot = std::filesystem::weakly_canonical(root, ec).string();
    // Links are resolved on both sides before the comparison, and the slash added to the root
    // keeps a sibling such as "/media/cd2/x" from matching "/media/cd".
    if (ec || !StartsWith(real, realRoot + (realRoot.back() == '/' ? "" : "/"))) return {};
    return root + relative;
}

}  // namespace

std::string getDirParent(const std::string& aDir, int aUpTag) {
    std::string dir = aDir;
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    if (dir.empty()) return aDir;
    std::string out = dir + "/";
    const std::string root = DriveRootOf(out);
    // From "/media/usb/a/b/" on the drive "/media/usb/", one level gives "/media/usb/a/", two give
    // "/media/usb/", and higher levels change nothing. Comparing sizes is enough because out
    // begins with the root.
    for (int level = 0; level < aUpTag && out.size() > root.size(); ++level) {
        out.pop_back();
        auto slash = out.rfind('/');
        // A relative folder such as "app/" has no slash left to cut at, so its slash is put back
        // and climbing ends.
        if (slash == std::string::npos) {
            out += "/";
            break;
        }
        out.erase(slash + 1);
    }
    return out;
}

template <class TChar>
TProductApiSearch FindProductApiPath(const std::string& exeFolder) {
    TProductApiSearch s;
    // The path is recorded before the test, so on success the last entry of searched is the file
    // found.
    auto tryFile = [&](const std::string& file) {
        s.searched.push_back(file);
        if (platform::FileExists(file)) s.path = file;
        return !s.path.empty();
    };
    const std::string installed = platform::MapFileName("WexAppAPI.dll");
    const std::string portable = platform::MapFileName("WexAppSafeguard.dll");
    if (tryFile(platform::SystemDriveRoot() + "Corvane/CommonFiles/YxInstaller/" + installed)) return s;
    if (tryFile(exeFolder + "Wexhome/" + portable)) return s;
    // Level 0 is exeFolder itself, so its Wexhome path appears in searched twice. Once climbing
    // has reached the drive root, the remaining levels repeat the root's two paths.
    for (int level = 0; level <= 10; ++level) {
        const std::string parent = getDirParent(exeFolder, level);
        if (tryFile(parent + "Wexhome/" + portable) || tryFile(parent + portable)) return s;
    }
    const std::string mirror = GetMirrorFolder<TChar>(exeFolder);
    // Without the check for an empty mirror, the two names would be tried as relative paths.
    if (!mirror.empty() && (tryFile(mirror + "Wexhome/" + portable) || tryFile(mirror + portable))) return s;
    StartProductLauncher();
    return s;
}

template TProductApiSearch FindProductApiPath<char16_t>(const std::string&);
template TProductApiSearch FindProductApiPath<char>(const std::string&);

std::string FindProductLauncher() {
    const std::string name = "Wexhome/" + platform::MapFileName("WexLauncher.exe");
    const std::string root = WexFirstDriveWith(platform::DriveKind::Removable, name);
    if (!root.empty()) return root + name;
    // The product's CD-ROM is recognised by this library in its root; only then is its autorun
    // entry read.
    const std::string cd = WexFirstDriveWith(platform::DriveKind::CdRom, platform::MapFileName("Tobrex.dll"));
    if (cd.empty()) return {};
    const std::string target = AutorunTarget(cd, platform::IniFile(cd + "AUTORUN.INF").ReadString("AutoRun", "open"));
    return platform::FileExists(target) ? target : std::string();
}

bool StartProductLauncher() {
    if (gLauncherStarted) return false;
    const std::string file = FindProductLauncher();
    // The exchange decides between threads that both passed the first check: only one sees false
    // and goes on. The flag is set only after a launcher was found, so a call made without a disk
    // leaves later calls free to try, whereas a start that throws leaves it set.
    if (file.empty() || gLauncherStarted.exchange(true)) return false;
    try {
        platform::StartProgram({file, {}, platform::ExtractFilePath(file), false});
        return true;
    } catch (const std::exception& e) {
        platform::OutputDebugString(std::string("[StartProductLauncher]") + e.what());
        return false;
    }
}

void ResetProductLauncherForTests() { gLauncherStarted = false; }
