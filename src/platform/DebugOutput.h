#pragma once
// The debugger output of the system's diagnostics: one line to standard error when the
// environment variable CORVANE_DEBUG_OUTPUT is set (and not "0"), or to the sink a test installed.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

void OutputDebugString(std::string_view text);

// Tests: catch the lines (an empty function restores standard error).
void SetDebugOutputSinkForTests(std::function<void(const std::string&)> sink);

}  // namespace platform
