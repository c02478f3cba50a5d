#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Error.h"

namespace platform {

namespace {

std::string Failure(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The content, or nothing with `err` set (ENOENT for a missing file).
std::optional<std::string> ReadFile(const std::string& path, int& err) {
    err = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = EISDIR;
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// Puts `tmp` in the place of `path`. With `swap` the two names are exchanged and the old file,
// now under the temporary name, is removed: a plain rename over an existing file makes ext4
// write the new data out at once (its guard for programs that do not sync), which costs about
// as much as the flush an unsynced rewrite leaves out.
bool Replace(const std::string& tmp, const std::string& path, bool swap) {
    if (swap && ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(tmp.c_str());
        return true;
    }
    // No file to swap with, or a file system without exchange: rename says what is wrong.
    return ::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
    int err;
    return ReadFile(path, err);
}

void WriteFileAtomic(const std::string& path, std::string_view content, mode_t mode, Durability durability) {
    std::string tmp = path + ".tmp.XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) throw ECorvane(Failure("cannot write", path, errno));
    struct stat old;
    // Only a regular file is swapped out; a link is replaced by rename, as it always was.
    bool isFile = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (!isFile && ::stat(path.c_str(), &old) != 0) old.st_mode = 0;
    mode_t wanted = S_ISREG(old.st_mode) ? (old.st_mode & 07777) : mode;
    bool durable = durability == Durability::Durable;
    bool ok = ::fchmod(fd, wanted) == 0 && WriteAll(fd, content) && (!durable || ::fsync(fd) == 0);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !Replace(tmp, path, isFile && !durable)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        throw ECorvane(Failure("cannot write", path, err));
    }
}

FileLock::FileLock(const std::string& path) {
    std::string lockPath = path + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw ECorvane(Failure("cannot lock", path, errno));
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd_);
        throw ECorvane(Failure("cannot lock", path, err));
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

void UpdateFileLocked(const std::string& path, const FileChange& change, mode_t mode, Durability durability) {
    FileLock lock(path);
    int err;
    auto current = ReadFile(path, err);
    // A file that exists but cannot be read must not be replaced as if it were missing.
    if (!current && err != ENOENT) throw ECorvane(Failure("cannot read", path, err));
    auto next = change(current);
    if (next) WriteFileAtomic(path, *next, mode, durability);
}

}  // namespace platform
