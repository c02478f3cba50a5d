#pragma once
// Key/value texts: "key=value;key=value", values escaped ("=" as "&eq%", ";" as "&lim%"),
// keys compared without regard to case.
#include <string>
#include <string_view>
#include <vector>

std::string EscapeValueA(std::string_view value);
std::string UnescapeValueA(std::string_view value);
std::string GetKeyValueA(std::string_view text, std::string_view key);
std::string SetKeyValueA(std::string_view text, std::string_view key, std::string_view value);
std::string GetPairValueA(std::string_view pair, std::string_view key);
std::vector<std::string> SplitTextA(std::string_view text, char separator);
std::string ReplaceTextA(std::string_view text, std::string_view oldText, std::string_view newText, bool caseSensitive);
// ReplaceTextA in place, unless the result would be longer than maxSize: then false, text as it was.
bool ReplaceTextWithin(std::string& text, std::string_view oldText, std::string_view newText, bool caseSensitive,
                       std::size_t maxSize);
