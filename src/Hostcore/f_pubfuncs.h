#pragma once
// Free helpers of the framework: text decoding by byte-order mark, network-card addresses and
// the machine id, removal of folder trees, and the key/value texts of browser windows.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text of a memory stream: UTF-16LE after FF FE, UTF-8 after EF BB BF, else the bytes as they
// are; up to the first zero character. Streams of 5 bytes or less give "".
std::string DecodeStreamText(std::string_view stream);

// The card's current or permanent address as upper-case hex digits; "" on any failure.
std::string GetAdapterMacAddress(const std::string& service, bool current);
// "AABBCCDDEEFF" -> "AA-BB-CC-DD-EE-FF"; "" for a text of odd or zero length.
std::string FormatMacWithDashes(std::string_view text);
// Appends the dashed permanent address of every card, from the last card to the first.
void ListAdapterMacs(std::vector<std::string>& list);
// The card addresses joined by "|"; without cards, the id kept in the machine-wide CvCommon.ini
// (made and kept there on first use).
std::string GetMachineId();
// Where the machine-wide CvCommon.ini lies (under the system root).
std::string MachineIniFileName();

// Removes the folder with everything in it. Links are removed, never followed; a path that is no
// folder does nothing; entries that cannot be removed are left.
void DeleteDirectoryTree(const std::string& path);

std::string EscapeValue(std::string_view text);    // "=" -> "&eq%", ";" -> "&lim%"
std::string UnescapeValue(std::string_view text);  // the reverse, without regard to case
// 1-based position of `needle` in `text` from `start` (ASCII case ignored); 0 when none.
std::size_t PosTextEx(std::string_view needle, std::string_view text, std::size_t start);
// The value of `key` in "k=v;k=v": the first occurrence, also when its value is empty.
std::string GetKeyValue(std::string_view text, std::string_view key);
