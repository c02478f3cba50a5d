#pragma once
// A copy of this test program placed in a folder laid out as an install, run as a child in one
// of the modes of StartupMain.cpp; what it prints comes back as "key=value" lines.
#include <map>
#include <string>
#include <vector>

namespace startuptest {

struct ChildRun {
    int exitCode = -1;
    std::map<std::string, std::string> values;
};

// Copies the running program into `folder` (made when missing); answers the copy's path.
std::string InstallCopy(const std::string& folder);
// Runs it with CORVANE_STARTUP_CHILD=mode and the extra "NAME=value" entries.
ChildRun RunChild(const std::string& program, const std::string& mode, const std::vector<std::string>& env);

// The child side: runs `mode`, prints its findings, answers the exit code.
int ChildMain(const std::string& mode);

// The built files beside the test program.
std::string BuiltFile(const std::string& relative);

}  // namespace startuptest
