#pragma once
// Facts about processes, and the immediate end of the own one.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

std::uint32_t CurrentPid();
bool ProcessAlive(std::uint32_t pid);

// Start time of a process in clock ticks since boot; 0 when it does not run (or is a zombie).
// With the pid it tells a process apart from a later one that got the same pid.
std::uint64_t ProcessStartTicks(std::uint32_t pid);

// Milliseconds since the own process was created; nothing when it cannot be read.
std::optional<std::int64_t> ProcessRunningMs();

// Executable of another process, at most `maxLength` bytes; "" on any failure (a longer path
// counts as a failure rather than coming back cut).
std::string ProcessExecutablePath(std::uint32_t pid, std::size_t maxLength = 260);

// Ends the own process at once with exit code 0xFFFFFFFF (255 on Linux): no finalisation.
[[noreturn]] void TerminateSelf();

}  // namespace platform
