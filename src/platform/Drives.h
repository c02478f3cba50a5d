#pragma once
// The drive table: what the system enumerated as drive letters. The system drive (C:) is the
// system root; the other drives are the mounted block devices (removable media from
// /sys/block/*/removable, CD-ROMs by their device), or, when CORVANE_DRIVES is set, the entries
// "kind:root" it lists, separated by ";" (kind: fixed, removable or cdrom).
#include <string>
#include <vector>

namespace platform {

enum class DriveKind { Fixed, Removable, CdRom };

struct Drive {
    char letter = 'C';
    std::string root;  // with a trailing "/"
    DriveKind kind = DriveKind::Fixed;
    bool ready = false;  // the root can be read now
};

// The system drive first, then the others in table order, lettered from D.
std::vector<Drive> ListDrives();
std::string SystemDriveRoot();  // SystemRoot() + "/"

}  // namespace platform
