#pragma once
// What the log shows of page-call arguments and replies, tokens and login data: their length.
#include <string>

inline std::string LogLength(const std::string& text) { return "[len=" + std::to_string(text.size()) + "]"; }
