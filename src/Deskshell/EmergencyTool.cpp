/*
 * Starts the tool hidden when its file exists, turning an exception from the start into false.
 */
#include "Deskshell/EmergencyTool.h"

#include "platform/FileNames.h"
#include "platform/ProgramStart.h"

bool StartEmergencyTool(const std::string& programFolder) {
    // The folder must end with a separator, as the name is simply appended.
    const std::string tool = programFolder + platform::MapFileName("RkEmergency.exe");
    if (!platform::FileExists(tool)) return false;
    try {
        platform::StartRequest request;
        request.program = tool;
        request.shown = false;
        platform::StartProgram(request);
        return true;
    } catch (...) {
        return false;
    }
}
