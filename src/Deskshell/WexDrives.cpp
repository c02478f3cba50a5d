/*
 * Filters the drive table by readiness, kind and letter, then probes the remaining roots in order
 * for a file.
 */
#include "Deskshell/WexDrives.h"

#include "platform/FileNames.h"

std::vector<platform::Drive> WexReadyDrives(platform::DriveKind kind, bool skipFloppies) {
    std::vector<platform::Drive> out;
    for (auto& d : platform::ListDrives()) {
        if (!d.ready || d.kind != kind) continue;
        if (skipFloppies && (d.letter == 'A' || d.letter == 'B')) continue;
        out.push_back(d);
    }
    return out;
}

std::string WexFirstDriveWith(platform::DriveKind kind, const std::string& relative, bool skipFloppies) {
    // Root and relative path are joined as they are, so the root must end with a separator.
    for (auto& d : WexReadyDrives(kind, skipFloppies))
        if (platform::FileExists(d.root + relative)) return d.root;
    return {};
}
