#pragma once
// Runs writers at the same time, each in its own forked process, to show that concurrent
// writers of one store lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// Calls write(0) .. write(count - 1), each in a forked child; an exception fails that child.
// Succeeds when every child was started and ended with exit code 0.
inline testing::AssertionResult RunForkedWriters(int count, const std::function<void(int)>& write) {
    std::vector<pid_t> children;
    bool started = true;
    for (int w = 0; w < count && started; ++w) {
        pid_t pid = ::fork();
        if (pid < 0) {
            started = false;
        } else if (pid == 0) {
            int rc = 0;
            try {
                write(w);
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        } else {
            children.push_back(pid);
        }
    }
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    if (!started) return testing::AssertionFailure() << "fork failed";
    if (failed) return testing::AssertionFailure() << failed << " of " << count << " writers failed";
    return testing::AssertionSuccess();
}
