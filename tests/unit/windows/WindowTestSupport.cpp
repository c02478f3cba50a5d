/*
 * Gives each test program a window session of its own, runs test code in forked children and pumps
 * messages while a test waits. StartPeer joins parent and child by two pipes, and each side holds
 * a Peer whose Send and Receive pass newline-ended text. Wait and WaitPumping collect the child's
 * exit code and kill it when time runs out; WaitPumping also serves this thread's messages, for a
 * child that needs answers from it. PumpUntil is the loop beneath that.
 */
#include "WindowTestSupport.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/WindowTable.h"
#include "platform/WindowTableMemory.h"

namespace windows_test {

namespace {

// Every test program gets a window session of its own, so that parallel runs do not see each
// other's windows; the table goes when the program ends.
class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The process id keeps parallel programs apart. Forked children inherit the variable and
        // so share the parent's session.
        std::string session = "test" + std::to_string(::getpid());
        ::setenv("CORVANE_WINDOW_SESSION", session.c_str(), 1);
        owner_ = ::getpid();
    }
    void TearDown() override {
        // A fork copies owner_, so a child fails this comparison and leaves the parent's table in
        // place.
        if (::getpid() == owner_) platform::detail::UnlinkSharedBlock(platform::detail::WindowTable::BlockName());
    }

private:
    pid_t owner_ = 0;
};

[[maybe_unused]] auto* gSession = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

}  // namespace

void Peer::Send(const std::string& line) const {
    std::string text = line + "\n";
    (void)!::write(out, text.data(), text.size());
}

std::string Peer::Receive(int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return "";
        pollfd p{in, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the check above decides whether
        // time is left.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        // Reads one byte at a time, so the start of a following line stays in the pipe.
        char c;
        if (::read(in, &c, 1) != 1) return "";
        if (c == '\n') return std::exchange(pending, {});
        pending += c;
    }
}

int Peer::Wait(int timeoutMs) {
    if (pid <= 0) return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // Marks the child as collected, so a later Wait or Kill leaves the number alone.
            pid = -1;
            // Death by signal gives 128 plus its number, 137 for SIGKILL.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Kill();
    return -1;
}

void Peer::Kill() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

Peer StartPeer(const std::function<int(const Peer& parent)>& body) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) ADD_FAILURE() << "pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        Peer parent;
        parent.in = down[0];
        parent.out = up[1];
        // An exception must not carry the child back into the parent's test run, so it becomes
        // exit code 98.
        int code = 99;
        try {
            code = body(parent);
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    ::close(down[0]);
    ::close(up[1]);
    Peer child;
    child.pid = pid;
    child.in = up[0];
    child.out = down[1];
    return child;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds succeeds even with no
    // time left.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        platform::ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int WaitPumping(Peer& peer, int timeoutMs) {
    int code = -1;
    bool finished = false;
    PumpUntil([&] {
        int status = 0;
        if (::waitpid(peer.pid, &status, WNOHANG) == peer.pid) {
            finished = true;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return finished;
    }, timeoutMs);
    if (!finished) peer.Kill();
    return code;
}

}  // namespace windows_test
