#pragma once
// The running program's arguments, as the system counts them: the program itself is not one.
#include <optional>
#include <string>
#include <vector>

namespace platform {

// From /proc/self/cmdline (arguments after the program), unless a test set them.
std::vector<std::string> ProcessArguments();
// The whole command line: the program and its arguments joined by blanks.
std::string ProcessCommandLine();

// Tests: pretend the process was started with these arguments; nothing restores the real ones.
void SetProcessArgumentsForTests(std::optional<std::vector<std::string>> args);

}  // namespace platform
