#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <vector>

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

// Temporary files are named `path` + kTemporary + six characters. A writer holds an flock on
// its temporary file from before it has a name until it is gone, so one that nobody holds is a
// killed writer's. Where the file system has no unnamed files, the name comes first and the
// lock an instant later: those names carry kNamedFirst and are left alone while they are young.
constexpr const char* kTemporary = ".tmp.";
constexpr const char* kNamedFirst = ".tmp~";
constexpr auto kYoung = std::chrono::seconds(30);

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string RandomSuffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out(6, 'a');
    for (char& c : out) c = letters[engine() % (sizeof letters - 1)];
    return out;
}

void RemoveIfAbandoned(int dirFd, const std::string& name, bool namedFirst) {
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat held, now;
    bool remove = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (remove && namedFirst) {
        auto changed = std::chrono::system_clock::from_time_t(held.st_ctim.tv_sec);
        remove = std::chrono::system_clock::now() - changed > kYoung;
    }
    // The name must still be the file that was locked.
    if (remove && ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino)
        ::unlinkat(dirFd, name.c_str(), 0);
    ::close(fd);
}

// Removes what killed writers of `path` left; once per process and path, then at most once a
// second, so that a file rewritten many times a second does not pay for a folder scan each time.
void RemoveAbandonedTemporaries(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, std::chrono::steady_clock::time_point> scanned;
    auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = scanned.find(path);
        if (it != scanned.end() && now - it->second < std::chrono::seconds(1)) return;
        scanned[path] = now;
    }
    auto [dir, base] = SplitPath(path);
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* d = ::fdopendir(::dup(dirFd));
    if (!d) {
        ::close(dirFd);
        return;
    }
    std::string temporary = base + kTemporary, namedFirst = base + kNamedFirst;
    std::vector<std::pair<std::string, bool>> found;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() != temporary.size() + 6) continue;
        if (name.compare(0, temporary.size(), temporary) == 0) found.emplace_back(name, false);
        else if (name.compare(0, namedFirst.size(), namedFirst) == 0) found.emplace_back(name, true);
    }
    ::closedir(d);
    for (const auto& [name, first] : found) RemoveIfAbandoned(dirFd, name, first);
    ::close(dirFd);
}

// A locked temporary file beside `path`: unnamed where the file system allows it (named only
// when it is complete, so a killed writer leaves nothing most of the time), else named at once.
struct Temporary {
    int fd = -1;
    std::string name;  // empty while unnamed
    bool unnamed = false;
};

Temporary MakeTemporary(const std::string& path) {
    Temporary t;
    auto [dir, base] = SplitPath(path);
    t.fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (t.fd >= 0) {
        t.unnamed = true;
    } else {
        t.name = path + kNamedFirst + "XXXXXX";
        t.fd = ::mkstemp(t.name.data());
        if (t.fd < 0) return t;
    }
    while (::flock(t.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return t;
}

// Gives an unnamed temporary file its name beside `path`.
bool NameTemporary(Temporary& t, const std::string& path) {
    if (!t.unnamed) return true;
    std::string self = "/proc/self/fd/" + std::to_string(t.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + kTemporary + RandomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            t.name = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
    int err;
    return ReadFile(path, err);
}

void WriteFileAtomic(const std::string& path, std::string_view content, mode_t mode, Durability durability) {
    RemoveAbandonedTemporaries(path);
    Temporary t = MakeTemporary(path);
    if (t.fd < 0) throw ECorvane(Failure("cannot write", path, errno));
    int fd = t.fd;
    struct stat old;
    // Only a regular file is swapped out; a link is replaced by rename, as it always was.
    bool isFile = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (!isFile && ::stat(path.c_str(), &old) != 0) old.st_mode = 0;
    mode_t wanted = S_ISREG(old.st_mode) ? (old.st_mode & 07777) : mode;
    bool durable = durability == Durability::Durable;
    bool ok = ::fchmod(fd, wanted) == 0 && WriteAll(fd, content) && (!durable || ::fsync(fd) == 0) &&
              NameTemporary(t, path);
    int err = errno;
    // The lock stays until the name is gone, so that no other writer takes the file for a
    // killed writer's.
    if (ok && !Replace(t.name, path, isFile && !durable)) {
        ok = false;
        err = errno;
    }
    if (!ok && !t.name.empty()) ::unlink(t.name.c_str());
    ::close(fd);  // the content is in place (and flushed when asked): nothing left to fail
    if (!ok) throw ECorvane(Failure("cannot write", path, err));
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
