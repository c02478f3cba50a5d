/*
 * Checks the drive list built from an environment override and the one built without it. The
 * variables belong to the whole process and are set or removed before ListDrives is called. The
 * system drive comes first in both cases, and drive roots end in a slash.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Drives.h"
#include "unit/platform_services/TempDir.h"

using namespace platform;

TEST(Drives, OverrideListsDrivesAfterTheSystemDrive) {
    TempDir dir;
    ::mkdir((dir / "usb").c_str(), 0755);
    ::mkdir((dir / "data").c_str(), 0755);
    ::setenv("CORVANE_SYSTEM_ROOT", (dir / "root").c_str(), 1);
    ::mkdir((dir / "root").c_str(), 0755);
    ::setenv("CORVANE_DRIVES",
             ("removable:" + (dir / "usb") + ";cdrom:" + (dir / "empty-tray") + ";bogus:/x;relative;fixed:" + (dir / "data/") +
              ";fixed:" + (dir / "root"))
                 .c_str(),
             1);
    // Six items are given and three survive: the unknown kind and the relative path are dropped,
    // and the last item is the system root, already listed as C. With C that makes four, lettered
    // in the order given, with no letters lost to dropped items.
    auto drives = ListDrives();
    // Has to stop the test on a mismatch, because the loop below indexes want, which has four
    // rows, by the position in drives.
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(SystemDriveRoot(), dir / "root/");
    struct Want {
        char letter;
        std::string root;
        DriveKind kind;
        bool ready;
    } want[] = {
        {'C', dir / "root/", DriveKind::Fixed, true},
        {'D', dir / "usb/", DriveKind::Removable, true},
        {'E', dir / "empty-tray/", DriveKind::CdRom, false},  // no medium: listed, not ready
        {'F', dir / "data/", DriveKind::Fixed, true},
    };
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].letter, want[i].letter) << i;
        EXPECT_EQ(drives[i].root, want[i].root) << i;
        EXPECT_EQ(drives[i].kind, want[i].kind) << i;
        EXPECT_EQ(drives[i].ready, want[i].ready) << i;
    }
}

TEST(Drives, MountTableGivesAtLeastTheSystemDrive) {
    ::unsetenv("CORVANE_DRIVES");
    ::setenv("CORVANE_SYSTEM_ROOT", "/", 1);
    auto drives = ListDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].root, "/");
    EXPECT_TRUE(drives[0].ready);
    for (const auto& d : drives) {
        EXPECT_EQ(d.root.back(), '/');
        // rfind with position 0 returns 0 only when the path starts with /proc, so this rejects
        // the kernel's process file system as a drive.
        EXPECT_NE(d.root.rfind("/proc", 0), 0u) << d.root;
    }
}
