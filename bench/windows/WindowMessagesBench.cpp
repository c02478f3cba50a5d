// Round trips of window messages, next to a bare Unix-socket ping-pong between two processes:
//   bench_window_messages [round trips]
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "platform/WindowTable.h"
#include "platform/WindowTableMemory.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr UINT kEcho = WM_USER + 1;

double MicrosPer(Clock::duration d, int n) {
    return std::chrono::duration<double, std::micro>(d).count() / n;
}

// Two processes bouncing one 48-byte record (the size of a message frame) over a socket pair.
double BarePingPong(int n) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
    char buf[48] = {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(sv[0]);
        for (int i = 0; i < n + 100; ++i) {
            if (::recv(sv[1], buf, sizeof buf, MSG_WAITALL) != sizeof buf) break;
            if (::send(sv[1], buf, sizeof buf, 0) != sizeof buf) break;
        }
        ::_exit(0);
    }
    ::close(sv[1]);
    auto once = [&] {
        ::send(sv[0], buf, sizeof buf, 0);
        ::recv(sv[0], buf, sizeof buf, MSG_WAITALL);
    };
    for (int i = 0; i < 100; ++i) once();
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) once();
    double us = MicrosPer(Clock::now() - start, n);
    ::close(sv[0]);
    ::waitpid(pid, nullptr, 0);
    return us;
}

double CrossProcessSend(int n) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        HWND h = CreateWindow({"BenchEcho", "", 0, 0, false}, [](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == WM_CLOSE) PostQuitMessage(0);
            return static_cast<LRESULT>(w) + 1;
        });
        (void)!::write(ready[1], &h, sizeof h);
        RunMessageLoop();
        ::_exit(0);
    }
    HWND h = 0;
    if (::read(ready[0], &h, sizeof h) != sizeof h) return -1;
    for (int i = 0; i < 100; ++i) SendMessage(h, kEcho, static_cast<WPARAM>(i), 0);
    auto start = Clock::now();
    long long errors = 0;
    for (int i = 0; i < n; ++i)
        if (SendMessage(h, kEcho, static_cast<WPARAM>(i), 0) != i + 1) ++errors;
    double us = MicrosPer(Clock::now() - start, n);
    PostMessage(h, WM_CLOSE, 0, 0);
    ::waitpid(pid, nullptr, 0);
    if (errors) std::printf("  (%lld wrong answers)\n", errors);
    return us;
}

double CrossThreadSend(int n) {
    std::promise<HWND> made;
    std::uint32_t tid = 0;
    std::thread worker([&] {
        tid = GetCurrentThreadId();
        made.set_value(CreateWindow({"BenchThread", "", 0, 0, false},
                                    [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) + 1; }));
        RunMessageLoop();
    });
    HWND h = made.get_future().get();
    for (int i = 0; i < 100; ++i) SendMessage(h, kEcho, static_cast<WPARAM>(i), 0);
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) SendMessage(h, kEcho, static_cast<WPARAM>(i), 0);
    double us = MicrosPer(Clock::now() - start, n);
    PostThreadQuit(tid, 0);
    worker.join();
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (n <= 0) n = 20000;
    std::string session = "bench" + std::to_string(::getpid());
    ::setenv("CORVANE_WINDOW_SESSION", session.c_str(), 1);

    double bare = BarePingPong(n);
    double cross = CrossProcessSend(n);
    double thread = CrossThreadSend(n);
    std::printf("round trips: %d\n", n);
    std::printf("bare Unix-socket ping-pong between two processes: %8.2f us\n", bare);
    std::printf("SendMessage to another process:                   %8.2f us  (%.2fx the ping-pong)\n", cross,
                cross / bare);
    std::printf("SendMessage to another thread of the process:     %8.2f us\n", thread);
    detail::UnlinkSharedBlock(detail::WindowTable::BlockName());
    return 0;
}
