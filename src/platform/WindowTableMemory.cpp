#include "platform/WindowTableMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Error.h"

namespace platform::detail {

namespace {

constexpr unsigned int kReady = 0x57494E44;  // "WIND"

std::atomic_ref<unsigned int> ReadyFlag(BlockHeader* h) { return std::atomic_ref<unsigned int>(h->ready); }

void InitMutex(pthread_mutex_t* m) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

}  // namespace

const std::string& WindowSession() {
    static const std::string session = [] {
        std::string out;
        if (const char* env = std::getenv("CORVANE_WINDOW_SESSION")) {
            for (const char* p = env; *p && out.size() < 64; ++p) {
                char c = *p;
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
                    out += c;
            }
        }
        return out;
    }();
    return session;
}

std::string WindowObjectName(const std::string& what) {
    std::string name = "/corvane-" + std::to_string(::geteuid());
    if (!WindowSession().empty()) name += "-" + WindowSession();
    return name + "-" + what;
}

void* MapSharedBlock(const std::string& name, std::size_t size, void (*init)(void* block)) {
    bool creator = true;
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        creator = false;
        fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0) throw ECorvane("window table: shm_open " + name + ": " + std::strerror(errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        throw ECorvane("window table: " + name + " belongs to another user");
    }
    if (creator) {
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            int e = errno;
            ::close(fd);
            ::shm_unlink(name.c_str());
            throw ECorvane("window table: ftruncate: " + std::string(std::strerror(e)));
        }
    } else {
        // The creator sizes the block right after creating it.
        for (int i = 0; i < 2000 && ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) < size; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (static_cast<std::size_t>(st.st_size) < size) {
            ::close(fd);
            throw ECorvane("window table: " + name + " has the wrong size");
        }
    }
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED) throw ECorvane("window table: mmap: " + std::string(std::strerror(errno)));
    auto* header = static_cast<BlockHeader*>(base);
    if (creator) {
        header->size = static_cast<unsigned int>(size);
        InitMutex(&header->lock);
        {
            BlockLock lock(header);
            if (init) init(base);
        }
        ReadyFlag(header).store(kReady, std::memory_order_release);
    } else {
        for (int i = 0; i < 2000 && ReadyFlag(header).load(std::memory_order_acquire) != kReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ReadyFlag(header).load(std::memory_order_acquire) != kReady || header->size != size) {
            ::munmap(base, size);
            throw ECorvane("window table: " + name + " was never made ready");
        }
    }
    return base;
}

void UnlinkSharedBlock(const std::string& name) { ::shm_unlink(name.c_str()); }

BlockLock::BlockLock(BlockHeader* header) : header_(header) {
    int rc = pthread_mutex_lock(&header_->lock);
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&header_->lock);
}

BlockLock::~BlockLock() { pthread_mutex_unlock(&header_->lock); }

}  // namespace platform::detail
