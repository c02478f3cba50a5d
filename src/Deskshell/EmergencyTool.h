#pragma once
// The outside emergency tool beside the program, started hidden when it is there.
#include <string>

// Nothing is waited for; a missing file or a failed start is ignored. True when it started.
bool StartEmergencyTool(const std::string& programFolder);
