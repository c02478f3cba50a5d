/*
 * Starts a separate installer program from a fixed folder under the system drive's root; a missing
 * file and a failed start both come back as false, so the caller can simply carry on.
 */
#include "Hostcore/update/InstallerBoot.h"

#include "platform/Drives.h"
#include "platform/Error.h"
#include "platform/FileNames.h"
#include "platform/ProgramStart.h"
#include "shared/LogWriter.h"

std::string InstallerBootFile() {
    return platform::SystemDriveRoot() + "Corvane/CommonFiles/YxInstaller/" + platform::MapFileName("YxInstBoot.exe");
}

bool StartInstallerBoot() {
    const std::string file = InstallerBootFile();
    if (!platform::FileExists(file)) return false;
    try {
        platform::StartProgram(platform::StartRequest{file, {}, "", true});
        return true;
    } catch (const ECorvane& e) {
        // The update goes on without it, as when the program is missing.
        WriteLogLine(e.what());
        return false;
    }
}
