/*
 * Answers questions about processes from signals, /proc and the boot clock, and ends the own
 * process. The running time builds on the start ticks, and failures come back as false, 0, nothing
 * or "" according to the return type.
 */
#include "platform/Process.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace platform {

std::uint32_t CurrentPid() { return static_cast<std::uint32_t>(::getpid()); }

bool ProcessAlive(std::uint32_t pid) {
    // To kill, pid 0 would mean the caller's whole process group.
    if (pid == 0) return false;
    // Signal 0 delivers nothing and only checks; EPERM means the process exists but belongs to
    // someone else. A zombie counts as alive here.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::uint64_t ProcessStartTicks(std::uint32_t pid) {
    if (pid == 0) return 0;
    // Field 22 of /proc/<pid>/stat is the start time in clock ticks since boot; field 3 the state.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The program name may itself hold spaces and ")", so the fields are counted from the last
    // one: in "7 (a) b) S 1" the rest starts at "S".
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) {
        if (!(rest >> field)) return 0;
        if (i == 3 && field == "Z") return 0;
        if (i == 22) return std::stoull(field);
    }
    return 0;
}

std::optional<std::int64_t> ProcessRunningMs() {
    unsigned long long start = ProcessStartTicks(CurrentPid());
    if (start == 0) return std::nullopt;
    long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return std::nullopt;
    timespec now{};
    // This clock counts from boot and includes suspend, like the start ticks.
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    std::int64_t nowMs = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    std::int64_t startMs = static_cast<std::int64_t>(start) * 1000 / ticks;
    return nowMs >= startMs ? nowMs - startMs : 0;
}

std::string ProcessExecutablePath(std::uint32_t pid, std::size_t maxLength) {
    if (pid == 0) return {};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink cuts silently; the one spare byte lets a path that is too long show itself as n >
    // maxLength.
    std::string buf(maxLength + 1, '\0');
    ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) > maxLength) return {};
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

// _exit skips atexit handlers and static destructors.
void TerminateSelf() { ::_exit(255); }

}  // namespace platform
