// Round trips of window messages, next to a bare Unix-socket ping-pong between two processes:
//   bench_window_messages [round trips]
// The sides take turns over the rounds, every answer is checked; medians, ranges and the ratio.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "platform/WindowTable.h"
#include "platform/WindowTableMemory.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Taken from the range above WM_USER so that it can't be mistaken for WM_CLOSE, the one message
// Echo treats differently.
constexpr UINT kEcho = WM_USER + 1;
// A multiple of the three sides, so each side opens three rounds, and an odd number, so the median
// is a measured round and not a mean of two.
constexpr int kRounds = 9;

[[noreturn]] void Wrong(const char* side, long long i) {
    std::fprintf(stderr, "wrong answer: %s, round trip %lld\n", side, i);
    std::exit(1);
}

// A peer process bouncing one 48-byte record (the size of a message frame) over a socket pair;
// the record carries the trip's number, which must come back.
class BarePeer {
public:
    // The socket pair must exist before the fork so that both processes inherit it; each then
    // closes the end it doesn't use. The child leaves its loop when the parent's end is closed and
    // recv returns 0 instead of 48.
    BarePeer() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv_) != 0) std::exit(1);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(sv_[0]);
            char buf[48];
            // A stream socket may deliver a record in pieces; MSG_WAITALL holds the call until all
            // 48 bytes are in.
            while (::recv(sv_[1], buf, sizeof buf, MSG_WAITALL) == sizeof buf)
                if (::send(sv_[1], buf, sizeof buf, 0) != sizeof buf) break;
            ::_exit(0);
        }
        ::close(sv_[1]);
    }
    // Closing comes first: it is what ends the child's loop, and waitpid would otherwise block.
    ~BarePeer() {
        ::close(sv_[0]);
        ::waitpid(pid_, nullptr, 0);
    }
    void Trip(long long i) {
        char buf[48] = {};
        std::memcpy(buf, &i, sizeof i);
        long long back = -1;
        if (::send(sv_[0], buf, sizeof buf, 0) != sizeof buf || ::recv(sv_[0], buf, sizeof buf, MSG_WAITALL) != sizeof buf)
            Wrong("ping-pong", i);
        std::memcpy(&back, buf, sizeof back);
        if (back != i) Wrong("ping-pong", i);
    }

private:
    int sv_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Runs on the thread that owns the window, so PostQuitMessage ends that thread's message loop.
// Adding one makes each answer differ from its argument, and for the trip numbers from 0 up it is
// never 0, so an empty result can't pass as an answer.
LRESULT Echo(HWND, UINT msg, WPARAM w, LPARAM) {
    if (msg == WM_CLOSE) PostQuitMessage(0);
    return static_cast<LRESULT>(w) + 1;
}

// A window of another process that answers each message with its argument plus one.
class EchoProcess {
public:
    // The child creates the window and sends its handle back through the pipe; the parent's read
    // blocks until then, so `window` is valid once the constructor returns.
    EchoProcess() {
        int ready[2];
        if (::pipe(ready) != 0) std::exit(1);
        pid_ = ::fork();
        if (pid_ == 0) {
            HWND h = CreateWindow({"BenchEcho", "", 0, 0, false}, Echo);
            (void)!::write(ready[1], &h, sizeof h);
            RunMessageLoop();
            ::_exit(0);
        }
        if (::read(ready[0], &window, sizeof window) != sizeof window) std::exit(1);
    }
    ~EchoProcess() {
        // Echo answers WM_CLOSE by ending the child's message loop, after which the child exits
        // and can be reaped.
        PostMessage(window, WM_CLOSE, 0, 0);
        ::waitpid(pid_, nullptr, 0);
    }
    HWND window = 0;

private:
    pid_t pid_ = -1;
};

// The same window on another thread of this process.
class EchoThread {
public:
    // The worker creates the window itself because it must also run the loop that serves it. It
    // stores tid_ before it fulfils the promise, so after get() both tid_ and `window` may be read
    // here.
    EchoThread() {
        std::promise<HWND> made;
        worker_ = std::thread([&] {
            tid_ = GetCurrentThreadId();
            made.set_value(CreateWindow({"BenchThread", "", 0, 0, false}, Echo));
            RunMessageLoop();
        });
        window = made.get_future().get();
    }
    ~EchoThread() {
        // The quit must be posted before the join, since the worker sits in its message loop until
        // it arrives.
        PostThreadQuit(tid_, 0);
        worker_.join();
    }
    HWND window = 0;

private:
    std::thread worker_;
    std::uint32_t tid_ = 0;
};

void Send(HWND h, long long i, const char* side) {
    if (SendMessage(h, kEcho, static_cast<WPARAM>(i), 0) != static_cast<LRESULT>(i + 1)) Wrong(side, i);
}

// Takes a copy because it sorts; Row still needs the caller's vector. {3, 1, 2} gives 2, {4, 1, 3,
// 2} gives 2.5. The vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Row(const char* name, const std::vector<double>& us) {
    std::printf("%-50s %8.2f us  [%.2f-%.2f]\n", name, Median(us), *std::min_element(us.begin(), us.end()),
                *std::max_element(us.begin(), us.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // atoi yields 0 for text that is no number, which the next line turns into the default.
    int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (n <= 0) n = 20000;
    // The process id keeps runs that go on at the same time apart. The variable is set before the
    // fork in EchoProcess so that the child inherits the same session.
    std::string session = "bench" + std::to_string(::getpid());
    ::setenv("CORVANE_WINDOW_SESSION", session.c_str(), 1);

    {
        // The order matters. Both forks happen before EchoThread starts its thread, and
        // destruction runs backwards: the echo process inherited a copy of bare's socket, so it
        // must be gone before ~BarePeer closes its own and waits for the child to see the end of
        // the stream.
        BarePeer bare;
        EchoProcess process;
        EchoThread thread;
        // 20000 trips give 2222 a round, so 19998 a side are run; fewer than nine still give one a
        // round.
        const int perRound = std::max(1, n / kRounds);
        long long next = 0;
        // Microseconds per round trip of one round.
        auto timed = [&](auto trip) {
            auto start = Clock::now();
            for (int i = 0; i < perRound; ++i) trip(next++);
            return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perRound;
        };
        std::function<double()> sides[3] = {
            [&] { return timed([&](long long i) { bare.Trip(i); }); },
            [&] { return timed([&](long long i) { Send(process.window, i, "other process"); }); },
            [&] { return timed([&](long long i) { Send(thread.window, i, "other thread"); }); },
        };
        // An untimed warm-up of 100 trips a side; `next` advances once for the three.
        for (int i = 0; i < 100; ++i) {
            bare.Trip(next);
            Send(process.window, next, "other process");
            Send(thread.window, next++, "other thread");
        }
        // Each round starts with another side, so that none always runs first.
        std::vector<double> us[3];
        for (int round = 0; round < kRounds; ++round)
            for (int k = 0; k < 3; ++k) {
                // Round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1.
                const int side = (round + k) % 3;
                us[side].push_back(sides[side]());
            }
        std::printf("round trips: %d a side, in %d rounds; medians per round trip [range of the rounds]\n",
                    perRound * kRounds, kRounds);
        Row("bare Unix-socket ping-pong between two processes:", us[0]);
        Row("SendMessage to another process:", us[1]);
        Row("SendMessage to another thread of the process:", us[2]);
        std::printf("%-50s %8.2f x\n", "another process / ping-pong (medians):", Median(us[1]) / Median(us[0]));
    }
    // Done after the inner block, when the echo process and thread have both ended.
    detail::UnlinkSharedBlock(detail::WindowTable::BlockName());
    return 0;
}
