/*
 * Decides whether the host program should start and starts it; without the run-mode argument that
 * is unconditional, with it the API library's answer counts.
 */
#include "Mivo/Launcher.h"

#include <exception>

#include "Deskshell/WexExtInterface.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "platform/ProgramStart.h"

std::string ExtractProgramFolder(const std::string& path) {
    auto slash = path.rfind('/');
    // The + 1 keeps the slash: "/opt/app/run" gives "/opt/app/", ready for a file name to be
    // appended.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool RunModeRequested(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (platform::LowerAscii(a).find("runmode=qvz") != std::string::npos) return true;
    return false;
}

void StartMainProgram(const std::vector<std::string>& args) {
    const std::string folder = ExtractProgramFolder(platform::ProgramPath());
    // The arguments stay one vector: joined into a text, one holding a blank would become two.
    try {
        platform::StartProgram({folder + platform::MapFileName("Deskshell.exe"), args, folder, true});
    } catch (const std::exception&) {
    }
}

int LauncherMain(const std::vector<std::string>& args) {
    if (!RunModeRequested(args)) {
        StartMainProgram(args);
        return 0;
    }
    // Stays true when the query throws, so only an answer of 0 prevents the start.
    bool start = true;
    try {
        start = GetWexExtInterfaceA().GetWexStartup() != 0;
    } catch (...) {
    }
    if (start) StartMainProgram(args);
    return 0;
}
