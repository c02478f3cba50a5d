// The host program started cold until its callback hears the first document-complete, next to a
// bare WebKitGTK window loading the same page until its load finished; then the memory of each
// (the program and every engine process it started, once the page has settled). A new process each round, the sides taking turns; medians, ranges and ratios are
// printed, nothing is asserted. Needs a display (without one it starts an X server of its own).
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/shared/WebViewBench.h"
#include "integration/deskshell/DeskshellInstall.h"
#include "platform/Modules.h"

using namespace benchview;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 7;
constexpr int kSettleMs = 1500;
constexpr int kStartLimitMs = 30000;
// A page of the kind an application opens first: styled text, a table, a small script.
const std::string kPage = [] {
    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += "<tr><td>item " + std::to_string(i) + "</td><td>" + std::to_string(i * 37 % 101) + "</td></tr>";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>start</title><style>body{font-family:sans-serif;"
           "margin:0}header{background:#c8501e;color:#fff;padding:16px}td{border:1px solid #ccc;padding:2px 6px}</style>"
           "</head><body><header><h1>Start page</h1></header><table>" + rows + "</table><p id=\"t\"></p><script>"
           "document.getElementById('t').textContent = 'rows: ' + document.querySelectorAll('tr').length;</script>"
           "</body></html>";
}();

struct TMemory {
    double pss = 0;  // MiB; a page shared with other processes counts its share
    double uss = 0;  // MiB of pages no process outside the one counted maps
};

struct TRound {
    double ms = 0;
    TMemory mib;
};

// The memory of every process of the group. The proportional set also depends on what else runs
// on the machine (it splits shared library pages among all their users); the private pages do not.
TMemory GroupMemory(pid_t group) {
    TMemory kib;
    DIR* proc = opendir("/proc");
    if (!proc) return kib;
    while (dirent* e = readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || getpgid(pid) != group) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(in, line);) {
            char key[64];
            long value = 0;
            if (std::sscanf(line.c_str(), "%63s %ld", key, &value) != 2) continue;
            const std::string k = key;
            if (k == "Pss:") kib.pss += static_cast<double>(value);
            if (k == "Private_Clean:" || k == "Private_Dirty:") kib.uss += static_cast<double>(value);
        }
    }
    closedir(proc);
    return {kib.pss / 1024, kib.uss / 1024};
}

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// The host program in its install, until its callback got the document-complete of the page.
TRound HostRound(deskshelltest::TInstall& install) {
    std::filesystem::remove_all(install.Folder() + "Temp");
    const auto t0 = Clock::now();
    const pid_t pid = install.Start({}, {"-CORVANE_HEADLESS"});
    const bool complete = WaitFor([&] { return install.LogHas("OnMainFormEvent IN OnDocumentComplete"); }, kStartLimitMs, 2);
    TRound r{MsSince(t0), 0};
    if (!complete || !install.Running(pid)) Fail("the host program did not report its page complete:\n" + install.Log());
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    r.mib = GroupMemory(pid);
    install.StopAll();
    return r;
}

// The bare window in a process group of its own, until it printed "loaded".
TRound BareRound(const std::string& url) {
    int out[2];
    if (pipe(out) != 0) Fail("no pipe");
    const std::string program = platform::ProgramFolder() + "bench_bare_window";
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out[1], 1);
        close(out[0]);
        unsetenv("CORVANE_HEADLESS");
        execl(program.c_str(), program.c_str(), url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    close(out[1]);
    std::string got;
    pollfd p{out[0], POLLIN, 0};
    while (got.find("loaded\n") == std::string::npos && MsSince(t0) < kStartLimitMs && poll(&p, 1, 100) >= 0) {
        char buf[64];
        if (p.revents & POLLIN) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
    TRound r{MsSince(t0), 0};
    if (got.find("loaded\n") == std::string::npos) Fail("the bare window did not load the page");
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    r.mib = GroupMemory(pid);
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return r;
}

}  // namespace

int main(int, char** argv) {
    EnsureDisplay(argv);
    deskshelltest::TInstall install(deskshelltest::TFramework::Real);
    install.WriteFile("index.html", kPage);
    // The log is on: the host's callback hearing the document-complete is read from it.
    install.WriteManifest("{\"AppID\":\"corvane.bench\",\"AppTitle\":\"bench\",\"IndexPage\":\"file://" + install.Folder() +
                          "index.html\",\"Core\":\"CEF\",\"Browser\":{\"EnableDebugLog\":\"true\"},"
                          "\"Form\":{\"form_width\":\"640\",\"form_height\":\"480\"}}");
    const std::string url = "file://" + install.Folder() + "index.html";
    // Once each first, so that both find their files in the page cache.
    HostRound(install);
    BareRound(url);
    std::vector<double> hostMs, bareMs, hostPss, barePss, hostUss, bareUss;
    TakeTurns(kRounds, [&] {
        const TRound r = HostRound(install);
        hostMs.push_back(r.ms);
        hostPss.push_back(r.mib.pss);
        hostUss.push_back(r.mib.uss);
    }, [&] {
        const TRound r = BareRound(url);
        bareMs.push_back(r.ms);
        barePss.push_back(r.mib.pss);
        bareUss.push_back(r.mib.uss);
    });
    Heading(kRounds);
    PrintSides("cold start to the first document-complete, host program", hostMs,
               "cold start to load finished, bare WebKitGTK window, same page", bareMs, "ms",
               "  host program / bare (medians; target at most 1.2)");
    PrintSides("memory of one window (all its processes, PSS), host program", hostPss,
               "memory of one window (all its processes, PSS), bare WebKitGTK window", barePss, "MiB",
               "  host program / bare (medians; target at most 1.1)");
    PrintSides("memory of one window (private pages of all its processes), host program", hostUss,
               "memory of one window (private pages of all its processes), bare window", bareUss, "MiB",
               "  host program / bare (medians; target at most 1.1)");
    return 0;
}
