/*
 * File helpers shared by the update tests; text is written and read in binary mode, so its bytes
 * compare unchanged.
 */
#pragma once
// Where the stand-in libraries lie beside the test programs, and reading what they recorded.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Modules.h"

namespace updatetest {

inline std::string FixtureFile(const std::string& relative) { return platform::ProgramFolder() + "fixtures/" + relative; }

inline void CopyFile(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that does not exist gives an empty list, which lets tests read a missing log as no calls
// made.
inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace updatetest
