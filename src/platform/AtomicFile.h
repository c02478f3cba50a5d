#pragma once
// Files that several processes rewrite: each rewrite goes to a temporary file that replaces the
// old one by rename, under an exclusive lock on a side file, so that readers see the old or the
// new content and concurrent writers never lose each other's changes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// The whole file; nothing when it does not exist or cannot be read as a regular file.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes `content` to a temporary file beside `path`, flushes it and renames it over `path`.
// A new file gets `mode`; a replaced one keeps its mode. Throws ECorvane; `path` is untouched then.
void WriteFileAtomic(const std::string& path, std::string_view content, mode_t mode = 0644);

// Holds an exclusive flock on `path` + ".lock" (made when missing) for its lifetime.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Read-modify-write under the lock: `change` gets the current content (nothing when the file is
// missing) and answers the new content, or nothing to leave the file as it is.
using FileChange = std::function<std::optional<std::string>(const std::optional<std::string>& current)>;
void UpdateFileLocked(const std::string& path, const FileChange& change, mode_t mode = 0644);

}  // namespace platform
