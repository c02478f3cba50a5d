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

// The owner's thread id as the C library records it (the robust list of that thread links the
// mutex, so its memory must stay mapped while the owner lives).
pid_t OwnerThread(void* data) { return MutexIn(data)->__data.__owner & FUTEX_TID_MASK; }

bool IsThreadOfThisProcess(pid_t tid) {
    return tid != 0 && access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name)
    : block_(std::make_unique<NamedBlock>("mtx", name, sizeof(pthread_mutex_t), InitMutex)) {}

NamedMutex::~NamedMutex() {
    if (IsThreadOfThisProcess(OwnerThread(block_->Data()))) (void)block_.release();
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
    switch (rc) {
        case 0:
            return WaitResult::Signaled;
        case EOWNERDEAD:
            // The dead owner's data is left as it was, as with an abandoned mutex.
            pthread_mutex_consistent(MutexIn(block_->Data()));
            return WaitResult::Abandoned;
        case ETIMEDOUT:
            return WaitResult::TimedOut;
        default:
            return WaitResult::Failed;
    }
}

bool NamedMutex::Unlock() { return pthread_mutex_unlock(MutexIn(block_->Data())) == 0; }

}  // namespace platform
