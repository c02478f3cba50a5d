// Resident memory of a receiver under steady load: many sender processes post, send and copy
// data to one window for a while, and the receiver's resident size is sampled throughout.
//   bench_message_load [seconds = 60] [senders = 50]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "platform/WindowTableMemory.h"
#include "platform/WindowTable.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Answered with the sum of both parameters, so a sender can tell a lost or mixed-up answer from
// the right one.
constexpr UINT kAdd = WM_USER + 1;
// The receiver has no case for it and returns 0; it only adds posted traffic, and no sender checks
// it.
constexpr UINT kNote = WM_USER + 2;

// Reads the VmRSS line of the process's status; atol skips the blanks after the six-character
// label and stops before the unit. Gives -1 when the process is gone or the line is absent.
long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// An even count averages the two middle values: 10, 20, 30, 40 gives 25.
double Median(std::vector<long> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? static_cast<double>(v[v.size() / 2]) : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

// Until `end`: sends whose answers are checked, posts, and copies of varying size whose
// length and checksum the receiver answers. Exits with the number of wrong answers (capped).
int Sender(HWND h, int index, Clock::time_point end) {
    long wrong = 0;
    std::string data(64 << 10, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + index);
    for (unsigned i = 0; Clock::now() < end; ++i) {
        if (SendMessage(h, kAdd, i, index) != static_cast<LRESULT>(i) + index) ++wrong;
        PostMessage(h, kNote, i, index);
        if (i % 8 == 0) {
            COPYDATASTRUCT copy;
            copy.dwData = i;
            // Lengths stay between 0 and 65535: i = 0 copies nothing, i = 8 gives 7816 and i = 72
            // wraps to 4808.
            copy.cbData = static_cast<std::uint32_t>((i * 977) % data.size());
            copy.lpData = data.data();
            unsigned sum = 0;
            for (std::uint32_t k = 0; k < copy.cbData; ++k) sum = sum * 131 + static_cast<unsigned char>(data[k]);
            // The mask keeps 31 bits so the answer is never negative; the receiver must use the
            // same sum and mask.
            if (SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)) != static_cast<LRESULT>(sum & 0x7FFFFFFF))
                ++wrong;
        }
    }
    // An exit status carries only eight bits, so 256 wrong answers would otherwise read as 0.
    return static_cast<int>(std::min<long>(wrong, 100));
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    int senders = argc > 2 ? std::atoi(argv[2]) : 50;
    if (seconds <= 0) seconds = 60;
    if (senders <= 0) senders = 50;
    // The session name goes into the environment before the first fork so that the receiver and
    // every sender inherit it.
    std::string session = "bench" + std::to_string(::getpid());
    ::setenv("CORVANE_WINDOW_SESSION", session.c_str(), 1);

    int ready[2];
    if (::pipe(ready) != 0) return 1;
    pid_t receiver = ::fork();
    if (receiver == 0) {
        HWND h = CreateWindow({"LoadReceiver", "", 0, 0, false}, [](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            switch (msg) {
                case kAdd:
                    return static_cast<LRESULT>(w) + l;
                case WM_COPYDATA: {
                    auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l);
                    unsigned sum = 0;
                    auto* p = static_cast<const unsigned char*>(copy->lpData);
                    for (std::uint32_t k = 0; k < copy->cbData; ++k) sum = sum * 131 + p[k];
                    return static_cast<LRESULT>(sum & 0x7FFFFFFF);
                }
                case WM_CLOSE:
                    PostQuitMessage(0);
                    return 0;
            }
            return 0;
        });
        (void)!::write(ready[1], &h, sizeof h);
        RunMessageLoop();
        ::_exit(0);
    }
    HWND h = 0;
    // Blocks until the receiver has created its window and written the handle, so no sender starts
    // before there is a target.
    if (::read(ready[0], &h, sizeof h) != sizeof h) return 1;
    // A short warm-up with every sender, so that the start is the size of a receiver in use.
    auto runSenders = [&](Clock::time_point end) {
        std::vector<pid_t> pids;
        for (int s = 0; s < senders; ++s) {
            pid_t pid = ::fork();
            // _exit keeps the child from returning into the parent's loop and forking senders of
            // its own.
            if (pid == 0) ::_exit(Sender(h, s, end));
            pids.push_back(pid);
        }
        return pids;
    };
    long wrong = 0;
    auto collect = [&](const std::vector<pid_t>& pids) {
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // A sender ended by a signal counts as 100 wrong answers, the same as the cap.
            wrong += WIFEXITED(status) ? WEXITSTATUS(status) : 100;
        }
    };
    collect(runSenders(Clock::now() + std::chrono::seconds(1)));
    long start = ResidentKb(receiver);

    auto end = Clock::now() + std::chrono::seconds(seconds);
    auto pids = runSenders(end);
    std::vector<long> samples;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        samples.push_back(ResidentKb(receiver));
    }
    collect(pids);
    // Must be read before WM_CLOSE is posted, while the receiver still runs; afterwards there
    // would be no resident size to read.
    long after = ResidentKb(receiver);
    PostMessage(h, WM_CLOSE, 0, 0);
    ::waitpid(receiver, nullptr, 0);
    // The shared block is removed only after the senders have been collected and the receiver has
    // ended, since they use it for their messages.
    detail::UnlinkSharedBlock(detail::WindowTable::BlockName());

    // With no samples both iterators are the end of the vector, so the printing below tests for
    // empty before dereferencing them.
    auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    std::printf("%d senders for %d s, %ld wrong answers\n", senders, seconds, wrong);
    std::printf("receiver resident memory: start %ld KB, after %ld KB (%.2fx the start; target at most 2x)\n", start,
                after, start > 0 ? static_cast<double>(after) / static_cast<double>(start) : 0.0);
    std::printf("during the load: median %.0f KB, range %ld..%ld KB over %zu samples\n", Median(samples),
                samples.empty() ? 0 : *lo, samples.empty() ? 0 : *hi, samples.size());
    // Only wrong answers make the exit status 1; a size above the memory target is merely printed.
    return wrong ? 1 : 0;
}
