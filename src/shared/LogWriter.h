#pragma once
// The framework's daily log: "Temp/Portico[YYYY-MM-DD].log" beside the library file, one
// time-stamped line per call, written only while LogEnabled is on.
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

extern std::atomic<bool> LogEnabled;

// Never fails towards the caller; a line that cannot be written is lost.
void WriteLogLine(std::string_view text);

// text + " " + whole milliseconds since the previous trace + "ms".
void TraceElapsed(std::string_view text);
// text + "[RT:" + running time as "%-.2d.%-.2ds" + ",]", through TraceElapsed.
void TraceProcessTime(std::string_view text);

// Pieces of the above, exposed for their own tests.
std::string LogFolder();  // GetModuleFolder() + "Temp", unless a test moved it
std::string LogFileNameFor(std::chrono::system_clock::time_point when);  // "Portico[YYYY-MM-DD].log"
std::string FormatLogLine(std::chrono::system_clock::time_point when, std::string_view text);
std::string FormatRunningTime(long long ms);  // 5007 -> "05.07s", 65123 -> "65.123s"

// Tests: point the log elsewhere and make the next line count as the process's first.
void SetLogFolderForTests(const std::string& folder);
void ResetLogWriterForTests();
