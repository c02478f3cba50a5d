/*
 * Checks how Windows file names and paths are turned into Linux ones, and how paths are joined and
 * split. MapFileName handles a bare name; MapPath also converts separators, places drive and root
 * paths under the system root and maps the last name the same way. The system root comes from an
 * environment variable, so it is set before the paths are mapped.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/FileNames.h"

using namespace platform;

TEST(FileNames, WindowsNamesMapToLinuxNames) {
    // libcef.dll has a fixed replacement that wins over the general lib-plus-.so rule, and a bare
    // extension has no name to map and stays unchanged.
    struct Case { const char* in; const char* out; } cases[] = {
        {"Hostcore.dll", "libHostcore.so"},
        {"CvAccount.DLL", "libCvAccount.so"},
        {"Deskshell.exe", "Deskshell"},
        {"RkEmergency.EXE", "RkEmergency"},
        {"libcef.dll", "libcvengine.so"},
        {"MainFest.cfg", "MainFest.cfg"},
        {".dll", ".dll"},
    };
    for (auto c : cases) EXPECT_EQ(MapFileName(c.in), c.out) << c.in;
}

TEST(FileNames, FixedRootsGoUnderTheSystemRoot) {
    ::setenv("CORVANE_SYSTEM_ROOT", "/tmp/sysroot/", 1);
    // The drive letter is dropped and the root's own trailing slash is not doubled. Relative paths
    // get no root, and a path that already uses the Linux form passes through.
    struct Case { const char* in; const char* out; } cases[] = {
        {"C:\\Corvane\\CefLib\\Hostcore.dll", "/tmp/sysroot/Corvane/CefLib/libHostcore.so"},
        {"c:/Corvane/CommonFiles/", "/tmp/sysroot/Corvane/CommonFiles/"},
        {"C:", "/tmp/sysroot/"},
        {"\\Windows\\System32\\x.dll", "/tmp/sysroot/Windows/System32/libx.so"},
        {"CefLib\\Renderhost.exe", "CefLib/Renderhost"},
        {"/usr/lib/a.txt", "/usr/lib/a.txt"},
    };
    for (auto c : cases) EXPECT_EQ(MapPath(c.in), c.out) << c.in;
    ::unsetenv("CORVANE_SYSTEM_ROOT");
    EXPECT_EQ(SystemRoot(), "/opt");
}

TEST(FileNames, PathPieces) {
    EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(ExtractFilePath("/a/b/c.log"), "/a/b/");
    EXPECT_EQ(ExtractFileName("/a/b/c.log"), "c.log");
    EXPECT_EQ(ExtractFilePath("c.log"), "");
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_FALSE(IsAbsolutePath("x/y"));
}
