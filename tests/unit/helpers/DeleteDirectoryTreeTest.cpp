/*
 * Builds real folder trees below a temporary folder, calls DeleteDirectoryTree on them and looks
 * at what is left on disk. One test covers a tree that must vanish, with awkward permissions and
 * links out of it; the other covers paths that must be left untouched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Hostcore/f_pubfuncs.h"
#include "unit/platform_services/TempDir.h"

namespace fs = std::filesystem;

TEST(DeleteDirectoryTree, RemovesTheTreeButNeverWhatLinksPointTo) {
    TempDir dir;
    fs::create_directories(dir / "outside/inner");
    std::ofstream(dir / "outside/precious.txt") << "keep";
    std::ofstream(dir / "outside/inner/also.txt") << "keep";

    const std::string tree = dir / "Temp";
    fs::create_directories(tree + "/a/b/c");
    fs::create_directories(tree + "/locked");
    std::ofstream(tree + "/top.txt") << "x";
    std::ofstream(tree + "/a/b/c/deep.txt") << "x";
    std::ofstream(tree + "/a/readonly.txt") << "x";
    ::chmod((tree + "/a/readonly.txt").c_str(), 0444);
    // The file has to be made before the folder turns 0555, because an ordinary user can't add
    // entries to a folder without write permission. For the same reason its entry can't be removed
    // until the permission is given back.
    std::ofstream(tree + "/locked/inside.txt") << "x";
    ::chmod((tree + "/locked").c_str(), 0555);
    fs::create_directory_symlink(dir / "outside", tree + "/a/link-to-folder");
    fs::create_symlink(dir / "outside/precious.txt", tree + "/link-to-file");
    fs::create_symlink(dir / "nowhere", tree + "/dangling");

    DeleteDirectoryTree(tree);
    // symlink_status looks at the path itself and does not follow it, so a leftover link would
    // count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(dir / "outside/precious.txt"));
    EXPECT_TRUE(fs::exists(dir / "outside/inner/also.txt"));
}

TEST(DeleteDirectoryTree, PathsThatAreNoFolderAreLeftAlone) {
    TempDir dir;
    fs::create_directories(dir / "real");
    std::ofstream(dir / "real/file.txt") << "keep";
    fs::create_directory_symlink(dir / "real", dir / "link");
    std::ofstream(dir / "plain.txt") << "keep";

    // None of these calls may throw either, since an exception would fail the test.
    DeleteDirectoryTree("");
    DeleteDirectoryTree(dir / "missing");
    DeleteDirectoryTree(dir / "plain.txt");
    DeleteDirectoryTree(dir / "link");  // a link to a folder is not entered
    EXPECT_TRUE(fs::exists(dir / "real/file.txt"));
    EXPECT_TRUE(fs::exists(dir / "plain.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
}
