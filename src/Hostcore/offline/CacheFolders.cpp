/*
 * Chooses the folder for cached data and empties such folders. ResolveStoreRoot takes the wanted
 * folder if it exists or can be created and is writable, otherwise one under the user's cache
 * folder. ClearDirFiles removes the files it recognises by name and leaves other files and
 * subfolders alone.
 */
#include "Hostcore/offline/CacheFolders.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Hostcore/offline/IndexFile.h"
#include "Hostcore/u_public.h"
#include "platform/CodePage.h"
#include "shared/LogWriter.h"

namespace fs = std::filesystem;

namespace {
bool Writable(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The error of create_directories is not looked at, because this line tests the outcome;
    // making files in a folder needs both W_OK and X_OK.
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string UserCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative path is ignored, since it would depend on the working directory.
    if (xdg && *xdg == '/') return std::string(xdg) + "/";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/";
}
}  // namespace

std::string ResolveStoreRoot(const std::string& sBaseRoot) {
    if (!sBaseRoot.empty() && Writable(sBaseRoot)) return sBaseRoot;
    const std::string fallback = UserCacheFolder() + "Hostcore/DataBuffer/";
    static std::atomic<bool> logged{false};
    // exchange lets just one thread write the line, once per process.
    if (!logged.exchange(true))
        WriteLogLine("缓存目录不可写：" + sBaseRoot + " ,改用：" + fallback);
    return fallback;
}

int ClearDirFiles(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        const bool content = name.size() >= 2 && name.front() == '{' && name.back() == '}';
        if (content || platform::SameTextAscii(name, kIndexFileName)) files.push_back(it->path());
    }
    WriteLogLine("目录：" + folder + " 需要清除" + std::to_string(files.size()) + "个文件");
    // Removal starts after the listing has ended, so the folder does not change under the
    // iterator. A file that cannot be removed is renamed to free its old name, and it still counts
    // in the result.
    for (const fs::path& file : files) {
        std::error_code rm;
        if (fs::remove(file, rm)) continue;
        const fs::path renamed = file.parent_path() / NewGuidText();
        std::error_code mv;
        fs::rename(file, renamed, mv);
        WriteLogLine("删除失败：" + file.string() + " ,改名为：" + renamed.filename().string());
    }
    return static_cast<int>(files.size());
}
