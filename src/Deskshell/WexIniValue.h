#pragma once
// Reading one value of the portable product's settings files.
#include <string>

// True with the value (empty when the key is absent); false with the message in `value` when the
// file does not exist or cannot be read.
bool ReadIniValue(const std::string& file, const std::string& section, const std::string& key, std::string& value);
