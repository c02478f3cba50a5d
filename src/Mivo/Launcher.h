#pragma once
// The launcher: starts the host program from its own folder with its own arguments and ends at
// once; in the portable product's run mode it asks the product's API library first.
#include <string>
#include <vector>

// The part of `path` up to and including its last "/"; "" when there is none.
std::string ExtractProgramFolder(const std::string& path);

// Whether an argument selects the run mode "runmode=qvz" (any letter case, anywhere in it).
bool RunModeRequested(const std::vector<std::string>& args);

// Starts the host program beside the launcher with `args` as they came, in the launcher's
// folder, without waiting; a failure is not reported.
void StartMainProgram(const std::vector<std::string>& args);

// The whole launcher; the exit code, always 0.
int LauncherMain(const std::vector<std::string>& args);
