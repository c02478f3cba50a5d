/*
 * Checks process queries and immediate termination against the test's own process, with process id
 * 0 as the one that does not exist. Termination is tried in a forked child, whose exit status the
 * parent collects.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Modules.h"
#include "platform/Process.h"

using namespace platform;

TEST(Process, ExecutablePathOfSelfAndOfAMissingProcess) {
    EXPECT_EQ(ProcessExecutablePath(CurrentPid()), ProgramPath());
    EXPECT_FALSE(ProgramFolder().empty());
    EXPECT_EQ(ProgramFolder().back(), '/');
    EXPECT_EQ(ProcessExecutablePath(0), "");
    EXPECT_EQ(ProcessExecutablePath(CurrentPid(), 3), "");  // too long for the buffer: a failure, not a cut path
}

TEST(Process, TerminateSelfEndsAtOnceWithExitCode255) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If TerminateSelf ran exit handlers, this one would end the child with 7, so a status of
        // 255 shows that they were skipped.
        std::atexit([] { ::_exit(7); });  // finalisation would change the code
        TerminateSelf();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code is meaningful only after a normal exit, not after death by a signal, so this
    // is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST(Process, RunningTimeAndLiveness) {
    auto ms = ProcessRunningMs();
    ASSERT_TRUE(ms.has_value());
    EXPECT_GE(*ms, 0);
    EXPECT_TRUE(ProcessAlive(CurrentPid()));
    EXPECT_FALSE(ProcessAlive(0));
}
