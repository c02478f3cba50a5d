// Where the product API library is found, and the product's launcher when it is nowhere.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "WexPlace.h"

namespace {

using wextest::TWexPlace;

// The cases pin three rules of getDirParent: a missing or doubled trailing slash is evened out to
// one, each level removes one folder, and the climb stops at the root of the drive. From C/A/B/C/,
// 2 levels give C/A/ and both 3 and 10 give C/. A path under none of the drives stops at "/", and
// an empty one stays empty.
TEST(WexSearch, DirParentClimbsToTheRootOfTheDrive) {
    TWexPlace m;
    const std::string p = m.program;  // C/A/B/C/
    struct {
        std::string dir;
        int up;
        std::string expected;
    } cases[] = {
        {p, 0, p},
        {p.substr(0, p.size() - 1), 0, p},
        {p + "/", 0, p},
        {p, 1, m.C + "A/B/"},
        {p, 2, m.C + "A/"},
        {p, 3, m.C},
        {p, 10, m.C},
        {m.E + "x/y/", 5, m.E},
        {"/no-drive-here/a/b/", 5, "/"},
        {"/", 2, "/"},
        {"", 2, ""},
    };
    for (auto& c : cases) EXPECT_EQ(getDirParent(c.dir, c.up), c.expected) << c.dir << " up " << c.up;
}

// The cases with two copies show the order: the installed form beats the program's own folder, and
// within one level the Wexhome folder beats the bare file. A file above C/ must not be found, so
// the climb has to end at the drive.
TEST(WexSearch, FirstPlaceHoldingTheLibraryWins) {
    struct {
        const char* name;
        std::vector<std::string> placed;  // relative to the test's folder
        std::string found;
    } cases[] = {
        {"BesideTheProgram", {"C/A/B/C/Wexhome/libWexAppSafeguard.so"}, "C/A/B/C/Wexhome/libWexAppSafeguard.so"},
        {"ParentLevel2", {"C/A/Wexhome/libWexAppSafeguard.so"}, "C/A/Wexhome/libWexAppSafeguard.so"},
        {"DriveRootLevel3", {"C/libWexAppSafeguard.so"}, "C/libWexAppSafeguard.so"},
        {"WexhomeBeforeTheBareFile", {"C/A/libWexAppSafeguard.so", "C/A/Wexhome/libWexAppSafeguard.so"},
         "C/A/Wexhome/libWexAppSafeguard.so"},
        {"InstalledFormWins",
         {"C/A/B/C/Wexhome/libWexAppSafeguard.so", "C/Corvane/CommonFiles/YxInstaller/libWexAppAPI.so"},
         "C/Corvane/CommonFiles/YxInstaller/libWexAppAPI.so"},
        {"AboveTheDriveIsNotSearched", {"libWexAppSafeguard.so"}, ""},
        {"Nowhere", {}, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh place for each case keeps one case's copies from answering the next.
        TWexPlace m;
        for (auto& f : c.placed) m.ProductApi(m.dir / f);
        TProductApiSearch s = FindProductApiPath<char16_t>(m.program);
        // The empty case is kept apart because joining an empty name to the folder would give the
        // test folder itself, not an empty path.
        EXPECT_EQ(s.path, c.found.empty() ? "" : m.dir / c.found);
        if (c.found.empty()) {
            // The count is 2 + 22 = 24 although the root of the drive is only three levels up, so
            // the levels past it still count.
            EXPECT_EQ(s.searched.size(), 2u + 2 * 11);  // installed, beside, 11 levels
        }
    }
}

// The three settings written to E name the folder looked up on F. The second search must see the
// file added after the first one, and it prefers the Wexhome copy to the bare file that is still
// there.
TEST(WexSearch, MirrorFolderOfTheDiskIsSearchedLast) {
    TWexPlace m;
    m.StaticCfg("111", "3700", "222");
    const std::string mirror = m.Mirror("111", "3700", "222");
    m.ProductApi(mirror + "libWexAppSafeguard.so");
    EXPECT_EQ(FindProductApiPath<char16_t>(m.program).path, mirror + "libWexAppSafeguard.so");
    m.ProductApi(mirror + "Wexhome/libWexAppSafeguard.so");
    EXPECT_EQ(FindProductApiPath<char>(m.program).path, mirror + "Wexhome/libWexAppSafeguard.so");
}

// With no library anywhere, the first wrapper call answers -1 and starts the launcher on E as a
// side effect.
TEST(WexSearch, NothingFoundStartsTheProductLauncherOnceHidden) {
    TWexPlace m;
    wextest::Copy(wextest::Fixture("deskshell/Deskshell"), m.E + "Wexhome/WexLauncher");
    // The launcher is started as a real process, so the copy needs the owner's execute bit
    // whatever mode the fixture has.
    std::filesystem::permissions(m.E + "Wexhome/WexLauncher", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    EXPECT_EQ(GetWexExtInterface().GetWexStartup(), -1);
    const std::string record = m.E + "Wexhome/started.txt";
    // The launcher runs on its own, so its record appears some time after the call returns. The
    // wait ends as soon as the file exists, or after 200 x 25 ms = 5 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(wextest::ReadLines(record), (std::vector<std::string>{m.E + "Wexhome/", "hidden"}));
    // The search ran twice (binding, then the wrapper's retry); later searches start nothing.
    EXPECT_FALSE(StartProductLauncher());
    EXPECT_EQ(GetWexExtInterface().GetWexIsInsert(), 0);
}

// The open entry is text from the medium, so it may climb out, name a root or a drive, or pass
// through a link. Each of these must give no launcher at all.
TEST(WexSearch, CdRomAutorunEntryIsFollowedOnlyInsideTheMedium) {
    struct {
        const char* entry;
        bool followed;
    } cases[] = {
        {"bin\\WexLauncher.exe", true},
        {"WexLauncher.exe", true},
        {"..\\G2\\WexLauncher.exe", false},
        {"\\bin\\WexLauncher.exe", false},
        {"C:\\bin\\WexLauncher.exe", false},
        {"link\\WexLauncher.exe", false},
        {"", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.entry);
        TWexPlace m;
        wextest::WriteFile(m.G + "libTobrex.so", "");
        wextest::WriteFile(m.G + "AUTORUN.INF", std::string("[AutoRun]\nopen=") + c.entry + "\n");
        // Launchers also lie at the places outside the medium, so a refused entry is refused for
        // where it leads and not because the file is absent.
        for (const char* f : {"G/bin/WexLauncher", "G/WexLauncher", "G2/WexLauncher", "C/bin/WexLauncher", "outside/WexLauncher"})
            wextest::WriteFile(m.dir / f, "");
        // The path through the link still begins with the folder of G, so comparing texts alone
        // would accept it.
        std::filesystem::create_directory_symlink(m.dir / "outside", m.G + "link");
        const std::string found = FindProductLauncher();
        // rfind from position 0 answers 0 just when the text begins with G. That path ends in a
        // slash, so the neighbour G2/ does not pass for it.
        if (c.followed) EXPECT_EQ(found.rfind(m.G, 0), 0u) << found;
        else EXPECT_EQ(found, "");
    }
}

// The CD-ROM launcher stays in place when the one on E is added, so the changed answer can only
// come from the order of the drives.
TEST(WexSearch, LauncherOnTheRemovableDiskComesBeforeTheCdRom) {
    TWexPlace m;
    wextest::WriteFile(m.G + "libTobrex.so", "");
    wextest::WriteFile(m.G + "AUTORUN.INF", "[AutoRun]\nopen=WexLauncher.exe\n");
    wextest::WriteFile(m.G + "WexLauncher", "");
    EXPECT_EQ(FindProductLauncher(), m.G + "WexLauncher");
    wextest::WriteFile(m.E + "Wexhome/WexLauncher", "");
    EXPECT_EQ(FindProductLauncher(), m.E + "Wexhome/WexLauncher");
}

}  // namespace
