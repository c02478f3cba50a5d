/*
 * Supplies the shared memory beneath the window table: it forms the per-session name, maps the
 * block and locks it across processes. A block has to come from MapSharedBlock before a BlockLock
 * may use it, because its mutex is set up there by whoever creates it.
 */
#include "platform/WindowTableMemory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Error.h"
#include "platform/NamedObject.h"

namespace platform::detail {

namespace {

constexpr const char* kKind = "wnd";

// Process-shared lets every process that maps the block use the mutex. Robust means that a
// holder's death is reported to the next one to lock, instead of leaving all others waiting for
// good.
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
            // Only kept characters count towards the 64: "test run/7" becomes "testrun7".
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
    // "windows" stays as it is without a session and becomes "windows-t1" in session "t1".
    return WindowSession().empty() ? what : what + "-" + WindowSession();
}

void* MapSharedBlock(const std::string& name, std::size_t size, void (*init)(void* block)) {
    // Never closed: threads use the table until the process ends, and the process's hold on the
    // block ends with it.
    auto* block = new NamedBlock(kKind, name, size, [size, init](void* data) {
        auto* header = static_cast<BlockHeader*>(data);
        header->size = static_cast<unsigned int>(size);
        InitMutex(&header->lock);
        if (init) init(data);
    });
    auto* header = static_cast<BlockHeader*>(block->Data());
    // A block that already existed may have been made with another layout; its size is compared
    // before anything else in it is used.
    if (header->size != size) {
        delete block;
        throw ECorvane("window table: " + name + " has the wrong size");
    }
    return block->Data();
}

// Takes away only the name. Processes that have the block mapped keep using their memory.
void UnlinkSharedBlock(const std::string& name) { ::unlink((NamedObjectFolder() + NamedObjectPath(kKind, name)).c_str()); }

BlockLock::BlockLock(BlockHeader* header) : header_(header) {
    int rc = pthread_mutex_lock(&header_->lock);
    // The lock is held at this point, but unlocking it without this call would make the mutex
    // unusable for everyone from then on.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&header_->lock);
}

BlockLock::~BlockLock() { pthread_mutex_unlock(&header_->lock); }

}  // namespace platform::detail
