#pragma once
// A dynamic parameter names a value in a registered configuration: "config,section,key".
#include <string>
#include <vector>

// The items of a text split at `delimiter`, blanks and control characters; a part in double
// quotes stays one item. Items are trimmed; empty ones are dropped.
std::vector<std::string> SplitDynamicParam(const std::string& text, char delimiter);

// The value of the key in the section of that configuration (sDef when the key is missing);
// "" and a log line when the configuration is unknown or the text has not three items.
std::string GetDynamicParam(const std::string& text, const std::string& sDef, char delimiter);
