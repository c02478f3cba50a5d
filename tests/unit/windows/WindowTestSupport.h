#pragma once
// Helpers of the window-layer tests: a session of their own, forked peer processes that talk
// to the test over pipes, and a loop that runs until a condition holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/MessageLoop.h"

namespace windows_test {

// A line-based pipe pair to a forked child.
struct Peer {
    pid_t pid = -1;
    int in = -1;   // what the other side wrote
    int out = -1;  // to the other side
    mutable std::string pending;  // the start of a line not yet ended

    void Send(const std::string& line) const;
    // The next line, or "" after `timeoutMs` or at the end of the pipe. A line that is only
    // partly there when the time is up stays for the next call.
    std::string Receive(int timeoutMs = 10000) const;
    // Exit code of the child, -1 when it did not end in time (it is killed then).
    int Wait(int timeoutMs = 10000);
    void Kill();
};

// Forks a child that runs `body` with its end of the pipes and exits with its answer. The
// child's side of the window layer starts empty.
Peer StartPeer(const std::function<int(const Peer& parent)>& body);

// Serves the calling thread's messages until `done` holds or `timeoutMs` passes.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Serves this thread's messages until the peer ends; its exit code, -1 when it did not end in
// time (it is killed then) or did not exit normally.
int WaitPumping(Peer& peer, int timeoutMs = 10000);

}  // namespace windows_test
