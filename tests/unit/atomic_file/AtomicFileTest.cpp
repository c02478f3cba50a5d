// The atomic rewrite in both kinds: what replaces what, concurrent writers in separate processes,
// and a writer killed at any moment while readers look on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "unit/platform_services/TempDir.h"

using platform::Durability;

namespace {

constexpr Durability kBoth[] = {Durability::Durable, Durability::ProcessSafe};

const char* Name(Durability d) { return d == Durability::Durable ? "durable" : "process-safe"; }

std::string Get(const std::string& path) { return platform::ReadWholeFile(path).value_or("<missing>"); }

std::set<std::string> Entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

}  // namespace

TEST(AtomicFile, RewriteReplacesWhatStandsAtThePath) {
    for (Durability d : kBoth) {
        SCOPED_TRACE(Name(d));
        TempDir dir;
        const std::string file = dir / "f";

        platform::WriteFileAtomic(file, "first", 0640, d);  // nothing there yet
        EXPECT_EQ(Get(file), "first");
        EXPECT_EQ(ModeOf(file), 0640u);

        // A reader that opened the old file keeps reading the old content.
        int reader = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        ::chmod(file.c_str(), 0600);
        platform::WriteFileAtomic(file, "second, longer", 0644, d);
        EXPECT_EQ(Get(file), "second, longer");
        EXPECT_EQ(ModeOf(file), 0600u);  // a replaced file keeps its mode
        char buf[32] = {};
        EXPECT_EQ(::pread(reader, buf, sizeof buf, 0), 5);
        EXPECT_EQ(std::string(buf), "first");
        ::close(reader);
        EXPECT_EQ(Entries(dir), (std::set<std::string>{"f"}));

        // A link is replaced by the file; its target stays as it was.
        std::ofstream(dir / "target") << "target";
        ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
        platform::WriteFileAtomic(dir / "link", "new", 0644, d);
        struct stat st {};
        ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(Get(dir / "link"), "new");
        EXPECT_EQ(Get(dir / "target"), "target");

        // A folder at the path is refused and stays where it is, with what it holds.
        std::filesystem::create_directory(dir / "folder");
        std::ofstream(dir / "folder/inside") << "kept";
        EXPECT_THROW(platform::WriteFileAtomic(dir / "folder", "x", 0644, d), ECorvane);
        EXPECT_EQ(Get(dir / "folder/inside"), "kept");
        EXPECT_EQ(Entries(dir), (std::set<std::string>{"f", "folder", "link", "target"}));
    }
}

TEST(AtomicFile, ProcessesUpdatingTogetherLoseNothing) {
    for (Durability d : kBoth) {
        SCOPED_TRACE(Name(d));
        TempDir dir;
        const std::string file = dir / "counter";
        constexpr int kWriters = 4, kSteps = 100;
        std::vector<pid_t> children;
        for (int w = 0; w < kWriters; ++w) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int rc = 0;
                try {
                    for (int i = 0; i < kSteps; ++i)
                        platform::UpdateFileLocked(
                            file,
                            [](const std::optional<std::string>& current) -> std::optional<std::string> {
                                return std::to_string((current ? std::stoi(*current) : 0) + 1);
                            },
                            0644, d);
                } catch (...) {
                    rc = 1;
                }
                ::_exit(rc);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) EXPECT_EQ(Wait(pid), 0);
        EXPECT_EQ(Get(file), std::to_string(kWriters * kSteps));
        EXPECT_EQ(Entries(dir), (std::set<std::string>{"counter", "counter.lock"}));
    }
}

TEST(AtomicFile, AWriterKilledAtAnyMomentLeavesOldOrNew) {
    const std::string shortText = "short";
    const std::string longText(256 << 10, 'L');  // long enough to be killed in the middle of it
    for (Durability d : kBoth) {
        SCOPED_TRACE(Name(d));
        TempDir dir;
        const std::string file = dir / "f";
        platform::WriteFileAtomic(file, shortText, 0644, d);
        for (int round = 0; round < 8; ++round) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                try {
                    for (std::size_t i = 0;; ++i) platform::WriteFileAtomic(file, i % 2 ? shortText : longText, 0644, d);
                } catch (...) {
                }
                ::_exit(1);
            }
            // Read while the writer runs, then kill it wherever it is.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20 + 7 * round);
            int reads = 0;
            std::optional<std::string> torn;
            while (!torn && std::chrono::steady_clock::now() < until) {
                auto seen = platform::ReadWholeFile(file);
                if (!seen || (*seen != shortText && *seen != longText)) torn = seen.value_or("<missing>");
                ++reads;
            }
            ::kill(pid, SIGKILL);
            Wait(pid);
            ASSERT_FALSE(torn) << "torn content of " << torn->size() << " bytes";
            auto left = platform::ReadWholeFile(file);
            ASSERT_TRUE(left);
            EXPECT_TRUE(*left == shortText || *left == longText) << "torn content of " << left->size() << " bytes";
            EXPECT_GT(reads, 0);
        }
    }
}
