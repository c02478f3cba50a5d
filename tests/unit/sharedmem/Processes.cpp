/*
 * Runs test bodies in forked children, turns their end into one number and passes one-byte tokens
 * through pipes. A gate has to be built before Spawn so that parent and child share its pipe, and
 * a spawned child is reaped by Join or Kill.
 */
#include "unit/sharedmem/Processes.h"

#include <atomic>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/NamedObject.h"

namespace sharedmem_test {

pid_t Spawn(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a child left waiting by a failed test ends with it
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        // Skips the exit handlers and static destructors copied from the parent, which exit()
        // would run in the child as well.
        _exit(code);
    }
    return pid;
}

int Join(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL, signal 9, gives 137.
    return 128 + WTERMSIG(status);
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    Join(pid);
}

Gate::Gate() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
}

Gate::~Gate() {
    close(fds_[0]);
    close(fds_[1]);
}

void Gate::Pass(int tokens) {
    for (int i = 0; i < tokens; ++i) {
        char c = 1;
        while (write(fds_[1], &c, 1) != 1) {
        }
    }
}

bool Gate::Await(int tokens, int timeoutMs) {
    // One deadline covers all tokens: if the first of two takes 4000 of 10000 ms, 6000 are left
    // for the second.
    std::int64_t deadline = platform::WaitClockMs() + timeoutMs;
    while (tokens > 0) {
        std::int64_t left = deadline - platform::WaitClockMs();
        if (left <= 0) return false;
        pollfd p{fds_[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char c;
        if (read(fds_[0], &c, 1) == 1) --tokens;
    }
    return true;
}

std::string UniqueName(const std::string& tag) {
    static std::atomic<int> counter{0};
    return "test_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

}  // namespace sharedmem_test
