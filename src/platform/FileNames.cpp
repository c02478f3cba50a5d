/*
 * Translates Windows-style names and paths into Linux ones by text alone, then offers small path
 * helpers and file system checks. Path mapping first unifies the separators, then puts
 * system-drive paths under the configured root, and last hands the final component to the name
 * mapping. The translation doesn't look at the disk, so a mapped path need not exist.
 */
#include "platform/FileNames.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/CodePage.h"

namespace platform {

namespace {

struct FixedName {
    const char* windowsName;  // lower case
    const char* linuxName;
};

// Libraries whose Linux file is not "lib" + name + ".so".
constexpr FixedName kFixedNames[] = {
    {"libcef.dll", "libcvengine.so"},
};

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && SameTextAscii(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

std::string MapFileName(std::string_view name) {
    std::string lower = LowerAscii(name);
    // Looked up before the suffix rules: "libcef.dll" would otherwise become "liblibcef.so".
    for (const auto& f : kFixedNames)
        if (lower == f.windowsName) return f.linuxName;
    // The length test keeps a bare ".dll" unchanged. The stem keeps its case: "Core.DLL" gives
    // "libCore.so".
    if (name.size() > 4 && EndsWithNoCase(name, ".dll"))
        return "lib" + std::string(name.substr(0, name.size() - 4)) + ".so";
    if (name.size() > 4 && EndsWithNoCase(name, ".exe"))
        return std::string(name.substr(0, name.size() - 4));
    return std::string(name);
}

std::string SystemRoot() {
    const char* env = std::getenv("CORVANE_SYSTEM_ROOT");
    // An empty variable counts as unset.
    std::string root = (env && *env) ? env : "/opt";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// With the default root, "C:\App\Core.dll" becomes "/opt/App/libCore.so". Other drive letters are
// kept: "D:\x" gives "D:/x".
std::string MapPath(std::string_view windowsPath) {
    std::string p(windowsPath);
    for (char& c : p)
        if (c == '\\') c = '/';
    std::string rest;
    bool onSystemDrive = false;
    if (p.size() >= 2 && p[1] == ':' && (p[0] == 'C' || p[0] == 'c')) {
        onSystemDrive = true;
        rest = p.substr(2);
    } else if (p.size() >= 9 && SameTextAscii(std::string_view(p).substr(0, 9), "/windows/")) {
        // The folder itself is kept, so "\Windows\a.ini" lands in "/opt/Windows/a.ini".
        onSystemDrive = true;
        rest = p;
    }
    if (onSystemDrive) {
        // "C:" alone and "C:data" have no separator after the colon; without this one the root and
        // the rest would run together as "/optdata".
        if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
        p = SystemRoot() + rest;
    }
    auto slash = p.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    return folder + MapFileName(file);
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

// Leading slashes of the name are dropped, so an absolute name is still placed below the folder.
// An empty folder adds no slash: "" and "/a" give "a".
std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::string ExtractFilePath(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// stat follows symbolic links, so a link to a regular file counts too.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.find_last_of('/');
    // Parents are made first, by recursion. It ends at an existing folder, at a relative path's
    // first component, or just below "/", where the slash is at position 0.
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash))) return false;
    // Another process may create the folder between the check and mkdir, so EEXIST is no failure
    // yet; the last check tells a folder from a file of that name.
    if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return DirectoryExists(p);
}

}  // namespace platform
