#pragma once
// Gzip bodies of the native scheme, decoded in place.
#include <string>

// Replaces the bytes by their decoded content when they are a whole gzip member: longer than 18
// bytes, the magic 1F 8B, a trailer length that is not 0, and the decoded length and CRC-32
// matching the trailer. Otherwise the bytes stay as they are. A header that cannot be read
// raises ECorvane("Error in gzip header!").
void DecodeGzipInPlace(std::string& bytes);
