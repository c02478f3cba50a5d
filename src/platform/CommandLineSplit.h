#pragma once
// A parameter text split into arguments by the Windows command-line rules, so that a text meant
// for a program's command line reaches it as the same argument vector.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Blanks and tabs separate arguments; double quotes group (and are removed); inside quotes a
// doubled quote is one literal quote; 2n backslashes before a quote give n backslashes and the
// quote groups, 2n+1 give n backslashes and a literal quote; other backslashes stay as they are.
// "" stands for an empty argument.
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace platform
