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
#include <random>
#include <set>
#include <sys/file.h>
#include <thread>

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

TEST(AtomicFile, LeftOversOfKilledWritersGoAndALiveWritersFileStays) {
    TempDir dir;
    const std::string file = dir / "f";
    std::ofstream(file) << "old";
    // What a writer killed after naming its file leaves: nobody holds it.
    std::ofstream(dir / "f.tmp.Dead01") << "half";
    // A writer that is still at work holds its file.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        int fd = ::open((dir / "f.tmp.Live01").c_str(), O_RDWR | O_CREAT, 0600);
        bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        (void)!::write(pipeFds[1], held ? "1" : "0", 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(pipeFds[0], &held, 1), 1);
    ASSERT_EQ(held, '1');
    // Names that only look alike are someone else's.
    std::ofstream(dir / "f.tmp.notours") << "x";
    std::ofstream(dir / "g.tmp.Dead02") << "x";

    // A writer in another process finds them, as one does after a restart.
    pid_t next = ::fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        try {
            platform::WriteFileAtomic(file, "new");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    EXPECT_EQ(Wait(next), 0);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"f", "f.tmp.Live01", "f.tmp.notours", "g.tmp.Dead02"}));
    EXPECT_EQ(Get(file), "new");
    ::kill(live, SIGKILL);
    Wait(live);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(AtomicFile, ManyWritersKilledAtRandomLeaveNothingBehindTheNextWrite) {
    for (Durability d : kBoth) {
        SCOPED_TRACE(Name(d));
        TempDir dir;
        const std::string file = dir / "f";
        std::mt19937 random(7);
        for (int round = 0; round < 60; ++round) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                std::string text(64 << 10, static_cast<char>('a' + round % 26));
                try {
                    for (;;) platform::UpdateFileLocked(file, [&](const auto&) { return text; }, 0644, d);
                } catch (...) {
                }
                ::_exit(1);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
            ::kill(pid, SIGKILL);
            Wait(pid);
        }
        pid_t next = ::fork();
        ASSERT_GE(next, 0);
        if (next == 0) {
            try {
                platform::UpdateFileLocked(file, [](const auto&) { return std::string("last"); }, 0644, d);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        EXPECT_EQ(Wait(next), 0);
        EXPECT_EQ(Entries(dir), (std::set<std::string>{"f", "f.lock"}));
        EXPECT_EQ(Get(file), "last");
    }
}
