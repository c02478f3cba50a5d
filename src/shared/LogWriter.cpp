#include "shared/LogWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/Process.h"
#include "shared/ProcessUtils.h"

std::atomic<bool> LogEnabled{false};

namespace {

std::mutex gLogLock;      // held across clean-up and append: one line at a time per process
bool gFirstWrite = true;  // the first line of a process clears the 7th-14th day back
std::string gFolderOverride;
std::chrono::system_clock::time_point gPreviousTrace{};  // zero: the first figure counts from the epoch

std::tm LocalTime(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string DateText(const std::tm& tm) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string FileNameForDate(const std::tm& tm) { return "Portico[" + DateText(tm) + "].log"; }

void DeleteOldLogs(const std::string& folder, std::chrono::system_clock::time_point now) {
    std::tm today = LocalTime(now);
    for (int d = 7; d <= 14; ++d) {
        std::tm day = today;
        day.tm_mday -= d;
        day.tm_hour = 12;  // away from daylight-saving edges
        day.tm_isdst = -1;
        std::mktime(&day);  // normalises the date
        std::string path = platform::JoinPath(folder, FileNameForDate(day));
        ::unlink(path.c_str());
    }
}

// Date-time epoch of the system's date type (1899-12-30) in Unix milliseconds.
constexpr long long kDateEpochMs = -25569LL * 86400000LL;

long long MsSinceDateEpoch(std::chrono::system_clock::time_point t) {
    if (t == std::chrono::system_clock::time_point{}) return kDateEpochMs;
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

std::string LogFolder() {
    if (!gFolderOverride.empty()) return gFolderOverride;
    return GetModuleFolder() + "Temp";
}

std::string LogFileNameFor(std::chrono::system_clock::time_point when) { return FileNameForDate(LocalTime(when)); }

std::string FormatLogLine(std::chrono::system_clock::time_point when, std::string_view text) {
    std::tm tm = LocalTime(when);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%s %02d:%02d:%02d.%03lld: ", DateText(tm).c_str(), tm.tm_hour, tm.tm_min,
                  tm.tm_sec, ms);
    std::string line(stamp);
    line.append(text);
    line.append("\r\n");
    return line;
}

void WriteLogLine(std::string_view text) {
    if (!LogEnabled.load()) return;
    try {
        auto now = platform::GetClock().Now();
        std::string line = FormatLogLine(now, text);
        std::lock_guard<std::mutex> g(gLogLock);
        std::string folder = LogFolder();
        platform::ForceDirectories(folder);
        if (gFirstWrite) {
            gFirstWrite = false;
            DeleteOldLogs(folder, now);
        }
        std::string path = platform::JoinPath(folder, LogFileNameFor(now));
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (fd < 0) return;
        // One write at the end of the file, so that lines of several processes land whole.
        ssize_t n = ::write(fd, line.data(), line.size());
        (void)n;
        ::close(fd);
    } catch (...) {
    }
}

void TraceElapsed(std::string_view text) {
    auto now = platform::GetClock().Now();
    long long elapsed = MsSinceDateEpoch(now) - MsSinceDateEpoch(gPreviousTrace);
    std::string line(text);
    line += " " + std::to_string(elapsed) + "ms";
    WriteLogLine(line);
    gPreviousTrace = now;
}

std::string FormatRunningTime(long long ms) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%-.2lld.%-.2llds", ms / 1000, ms % 1000);
    return buf;
}

void TraceProcessTime(std::string_view text) {
    auto running = platform::ProcessRunningMs();
    std::string line(text);
    line += "[";
    if (running) line += "RT:" + FormatRunningTime(*running) + ",";
    line += "]";
    TraceElapsed(line);
}

void SetLogFolderForTests(const std::string& folder) {
    std::lock_guard<std::mutex> g(gLogLock);
    gFolderOverride = folder;
}

void ResetLogWriterForTests() {
    std::lock_guard<std::mutex> g(gLogLock);
    gFirstWrite = true;
    gPreviousTrace = {};
}
