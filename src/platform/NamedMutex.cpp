#include "platform/NamedMutex.h"

#include <cerrno>
#include <pthread.h>
#include <linux/futex.h>
#include <string>
#include <time.h>
#include <unistd.h>

#include "platform/Error.h"

namespace platform {

namespace {

pthread_mutex_t* MutexIn(void* data) { return static_cast<pthread_mutex_t*>(data); }

void InitMutex(void* data) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(MutexIn(data), &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) throw ECorvane("无法创建互斥量");
}

// The owner's thread id and recursion count as the C library records them. The robust list of
// the owning thread links the mutex at the address its first level was taken through, so that
// view must stay mapped while the owner lives.
pid_t OwnerThread(void* data) { return MutexIn(data)->__data.__owner & FUTEX_TID_MASK; }
unsigned Levels(void* data) { return MutexIn(data)->__data.__count; }

bool IsThreadOfThisProcess(pid_t tid) {
    return tid != 0 && access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name)
    : block_(std::make_unique<NamedBlock>("mtx", name, sizeof(pthread_mutex_t), InitMutex)) {}

NamedMutex::~NamedMutex() {
    if (listedHere_ && IsThreadOfThisProcess(OwnerThread(block_->Data()))) (void)block_.release();
}

WaitResult NamedMutex::Lock(std::int64_t timeoutMs) {
    int rc;
    if (timeoutMs < 0) {
        rc = pthread_mutex_lock(MutexIn(block_->Data()));
    } else {
        std::int64_t deadline = WaitClockMs() + timeoutMs;
        timespec ts{static_cast<time_t>(deadline / 1000), static_cast<long>(deadline % 1000) * 1000000};
        rc = pthread_mutex_clocklock(MutexIn(block_->Data()), CLOCK_MONOTONIC, &ts);
    }
    if (rc == EOWNERDEAD) {
        // The dead owner's data is left as it was, as with an abandoned mutex.
        pthread_mutex_consistent(MutexIn(block_->Data()));
    }
    if ((rc == 0 || rc == EOWNERDEAD) && Levels(block_->Data()) == 1) listedHere_ = true;
    switch (rc) {
        case 0:
            return WaitResult::Signaled;
        case EOWNERDEAD:
            return WaitResult::Abandoned;
        case ETIMEDOUT:
            return WaitResult::TimedOut;
        default:
            return WaitResult::Failed;
    }
}

bool NamedMutex::Unlock() {
    void* data = block_->Data();
    bool finalLevel = OwnerThread(data) == gettid() && Levels(data) == 1;
    if (pthread_mutex_unlock(MutexIn(data)) != 0) return false;
    if (finalLevel) listedHere_ = false;
    return true;
}

}  // namespace platform
