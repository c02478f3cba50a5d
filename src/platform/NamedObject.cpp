#include "platform/NamedObject.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/Error.h"

namespace platform {

namespace {

// Two lock bytes on the object itself (open-file-description locks, so that they are per handle,
// also between threads, and vanish with a dead process): the guard serialises opening and
// closing, the holder byte is held shared by every open handle.
constexpr off_t kGuardByte = 0;
constexpr off_t kHolderByte = 1;
constexpr std::size_t kMaxEncodedName = 200;

bool IsPlainNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::uint64_t NameHash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

[[noreturn]] void Fail(const std::string& path, const char* what, int err) {
    throw ECorvane("命名对象 " + path + " " + what + ": " + std::strerror(err));
}

// Returns 0 or the errno of the lock call.
int LockByte(int fd, off_t byte, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// True when the name still leads to the object behind fd (the last holder may have removed it
// while this opener waited for the guard).
bool NameLeadsTo(int fd, const std::string& path) {
    int other = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (other < 0) return false;
    struct stat a {}, b {};
    bool same = fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    close(other);
    return same;
}

// Named objects are the user's own: another user's object under the name is refused, and a
// wider mode than 0600 is narrowed.
void CheckOwnObject(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) Fail(path, "无法读取属性", errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) Fail(path, "不属于当前用户", EACCES);
    if ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0) Fail(path, "无法设置权限", errno);
}

}  // namespace

std::int64_t WaitClockMs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string NamedObjectPath(std::string_view kind, std::string_view name) {
    std::string encoded;
    for (unsigned char c : name) {
        if (IsPlainNameByte(c)) {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    if (encoded.size() > kMaxEncodedName) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(NameHash(name)));
        encoded.resize(kMaxEncodedName - 20);
        encoded += hash;
    }
    return "/cv" + std::to_string(geteuid()) + "_" + std::string(kind) + "_" + encoded;
}

std::string NamedObjectFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
            return runtime;
    }
    return "/dev/shm";
}

int SweepStaleNamedObjects() {
    const std::string prefix = "cv" + std::to_string(geteuid()) + "_";
    const std::string folder = NamedObjectFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string path = folder + "/" + name;
        int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
        if (fd < 0) continue;
        struct stat st {};
        // Only the guard and holder protocol of our own objects says "nobody holds it".
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            LockByte(fd, kGuardByte, F_WRLCK, false) == 0) {
            if (LockByte(fd, kHolderByte, F_WRLCK, false) == 0 && NameLeadsTo(fd, path) && unlink(path.c_str()) == 0)
                ++removed;
        }
        close(fd);  // drops the locks
    }
    closedir(dir);
    return removed;
}

NamedBlock::NamedBlock(std::string_view kind, std::string_view name, std::size_t size,
                       const Initializer& onCreate)
    : path_(NamedObjectFolder() + NamedObjectPath(kind, name)), size_(size), ownerPid_(getpid()) {
    if (size == 0) Fail(path_, "大小无效", EINVAL);
    static std::once_flag swept;
    std::call_once(swept, [] { SweepStaleNamedObjects(); });
    for (;;) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd_ < 0) Fail(path_, "无法打开", errno);
        try {
            CheckOwnObject(fd_, path_);
            if (int err = LockByte(fd_, kGuardByte, F_WRLCK, true)) Fail(path_, "无法加锁", err);
            if (!NameLeadsTo(fd_, path_)) {
                close(fd_);  // removed by its last holder meanwhile: open the new one
                fd_ = -1;
                continue;
            }
            // No other holder (none ever, or all closed or died): this handle makes it anew.
            created_ = LockByte(fd_, kHolderByte, F_WRLCK, false) == 0;
            if (created_) {
                if (ftruncate(fd_, 0) != 0 || ftruncate(fd_, static_cast<off_t>(size)) != 0)
                    Fail(path_, "无法设置大小", errno);
            } else {
                struct stat st {};
                if (fstat(fd_, &st) != 0) Fail(path_, "无法读取属性", errno);
                if (static_cast<std::size_t>(st.st_size) < size) Fail(path_, "比请求的小", EINVAL);
            }
            if (int err = LockByte(fd_, kHolderByte, F_RDLCK, false)) Fail(path_, "无法加锁", err);
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (p == MAP_FAILED) Fail(path_, "无法映射", errno);
            data_ = p;
            if (created_ && onCreate) onCreate(data_);
            LockByte(fd_, kGuardByte, F_UNLCK, false);
            return;
        } catch (...) {
            if (data_) munmap(data_, size_);
            data_ = nullptr;
            close(fd_);  // drops this handle's locks
            fd_ = -1;
            throw;
        }
    }
}

NamedBlock::~NamedBlock() { Close(); }

void NamedBlock::Close() noexcept {
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    if (fd_ < 0) return;
    // A forked child shares the parent's handle; only the process that opened it closes it.
    if (getpid() == ownerPid_ && LockByte(fd_, kGuardByte, F_WRLCK, true) == 0) {
        bool last = LockByte(fd_, kHolderByte, F_WRLCK, false) == 0;
        if (last && NameLeadsTo(fd_, path_)) unlink(path_.c_str());
    }
    close(fd_);
    fd_ = -1;
}

}  // namespace platform
