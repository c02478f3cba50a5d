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

// What a rewrite survives. Both kinds leave the old or the new content when a process ends at any
// moment. `Durable` also flushes the new content to the disk before it replaces the old one, so
// that a power loss leaves old or new as well. `ProcessSafe` leaves the flushing to the kernel:
// far cheaper for a file rewritten many times a second, but after a power loss the file may hold
// an earlier content or none.
enum class Durability { Durable, ProcessSafe };

// The whole file; nothing when it does not exist or cannot be read as a regular file.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes `content` to a temporary file beside `path`, flushes it (when `Durable`) and renames it
// over `path`. A new file gets `mode`; a replaced one keeps its mode. Throws ECorvane; `path` is
// untouched then.
void WriteFileAtomic(const std::string& path, std::string_view content, mode_t mode = 0644,
                     Durability durability = Durability::Durable);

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
void UpdateFileLocked(const std::string& path, const FileChange& change, mode_t mode = 0644,
                      Durability durability = Durability::Durable);

}  // namespace platform
