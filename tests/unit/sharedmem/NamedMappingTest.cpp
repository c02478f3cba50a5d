#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Error.h"
#include "platform/NamedMapping.h"
#include "unit/sharedmem/Processes.h"

using platform::NamedMapping;
using namespace sharedmem_test;

namespace {

constexpr std::size_t kSize = 64 * 1024;

bool AllZero(const NamedMapping& m) {
    const char* p = static_cast<const char*>(m.Data());
    return std::all_of(p, p + m.Size(), [](char c) { return c == 0; });
}

std::string ShmFile(const std::string& name) { return platform::NamedObjectFolder() + platform::NamedObjectPath("map", name); }

}  // namespace

TEST(NamedMapping, ChildWritesAreSeenByParent) {
    std::string name = UniqueName("map");
    NamedMapping parent(name, kSize);
    EXPECT_TRUE(parent.Created());
    pid_t child = Spawn([&] {
        NamedMapping m(name, kSize);
        if (m.Created()) return 1;
        std::strcpy(static_cast<char*>(m.Data()) + kSize - 100, "from the child");
        return 0;
    });
    ASSERT_EQ(Join(child), 0);
    EXPECT_STREQ(static_cast<char*>(parent.Data()) + kSize - 100, "from the child");

    // A second handle in the same process is its own view of the same block.
    NamedMapping again(name, kSize);
    EXPECT_FALSE(again.Created());
    EXPECT_NE(again.Data(), parent.Data());
    EXPECT_STREQ(static_cast<char*>(again.Data()) + kSize - 100, "from the child");
}

// However the last holder goes away, the next opener creates a new, zero-filled block.
TEST(NamedMapping, NextOpenerAfterLastHolderGetsZeroFilledBlock) {
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "holder killed" : "holder closed");
        std::string name = UniqueName("fresh");
        Gate written;
        pid_t child = Spawn([&] {
            NamedMapping m(name, kSize);
            std::memset(m.Data(), 0x5A, kSize);
            written.Pass();
            if (killed) pause();
            return 0;
        });
        ASSERT_TRUE(written.Await());
        if (killed) {
            Kill(child);
        } else {
            ASSERT_EQ(Join(child), 0);
            EXPECT_NE(access(ShmFile(name).c_str(), F_OK), 0) << "the last close removes the object";
        }
        NamedMapping m(name, kSize);
        EXPECT_TRUE(m.Created());
        EXPECT_TRUE(AllZero(m));
    }
}

TEST(NamedMapping, ContentLivesWhileAnyHandleIsOpen) {
    std::string name = UniqueName("live");
    auto first = std::make_unique<NamedMapping>(name, kSize);
    NamedMapping second(name, kSize);
    static_cast<char*>(first->Data())[10] = 7;
    first.reset();
    NamedMapping third(name, kSize);
    EXPECT_FALSE(third.Created());
    EXPECT_EQ(static_cast<char*>(third.Data())[10], 7);
}

TEST(NamedMapping, ProcessesOpeningAtOnceMakeExactlyOneCreator) {
    constexpr int kChildren = 8;
    std::string name = UniqueName("race");
    for (int round = 0; round < 5; ++round) {
        Gate start, opened, release;
        std::vector<pid_t> children;
        for (int i = 0; i < kChildren; ++i) {
            children.push_back(Spawn([&] {
                if (!start.Await()) return 10;
                NamedMapping m(name, kSize);
                int created = m.Created() ? 1 : 0;
                if (created && !AllZero(m)) return 11;
                opened.Pass();
                if (!release.Await()) return 12;  // hold until everyone has opened
                return created;
            }));
        }
        start.Pass(kChildren);
        ASSERT_TRUE(opened.Await(kChildren));
        release.Pass(kChildren);
        int creators = 0;
        for (pid_t c : children) {
            int code = Join(c);
            ASSERT_LE(code, 1) << "child failed with " << code;
            creators += code;
        }
        EXPECT_EQ(creators, 1) << "round " << round;
    }
}

TEST(NamedMapping, NamesStayDistinctAndPrivate) {
    std::string base = UniqueName("names");
    std::string longName(300, 'x');
    const std::vector<std::string> names = {base + "a/b", base + "a_b", base + "a%2Fb", base + "Local\\a b",
                                            base + "键", base + longName + "1", base + longName + "2"};
    std::vector<std::unique_ptr<NamedMapping>> open;
    for (const auto& n : names) {
        open.push_back(std::make_unique<NamedMapping>(n, kSize));
        EXPECT_TRUE(open.back()->Created()) << n << " collided with an earlier name";
        struct stat st {};
        ASSERT_EQ(stat(ShmFile(n).c_str(), &st), 0) << n;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << n;
        EXPECT_EQ(st.st_uid, geteuid());
    }
}

// Objects under the user's names that the user did not make are refused, not used.
TEST(NamedMapping, RefusesObjectsThatAreNotTheUsersOwn) {
    {
        std::string name = UniqueName("link");
        std::string target = platform::NamedObjectFolder() + "/" + UniqueName("target");
        ASSERT_EQ(symlink(target.c_str(), ShmFile(name).c_str()), 0);
        EXPECT_THROW((NamedMapping(name, kSize)), ECorvane);
        EXPECT_NE(access(target.c_str(), F_OK), 0) << "nothing was created through the link";
        unlink(ShmFile(name).c_str());
    }
    if (geteuid() == 0) {
        std::string name = UniqueName("foreign");
        // Made under another name and moved into place already foreign, so that no sweep of a
        // parallel test can take it for one of ours in between.
        std::string made = platform::NamedObjectFolder() + "/foreign-" + std::to_string(getpid());
        int fd = open(made.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchown(fd, 65534, 65534), 0);
        close(fd);
        ASSERT_EQ(rename(made.c_str(), ShmFile(name).c_str()), 0);
        EXPECT_THROW((NamedMapping(name, kSize)), ECorvane);
        unlink(ShmFile(name).c_str());
    }
}

TEST(NamedMapping, OpeningLargerThanTheExistingBlockFails) {
    std::string name = UniqueName("small");
    NamedMapping small(name, 100);
    EXPECT_THROW((NamedMapping(name, 2 * kSize)), ECorvane);
    NamedMapping same(name, 100);
    EXPECT_FALSE(same.Created());
}

TEST(NamedMapping, ObjectsLeftByHoldersThatEndedAtOnceAreSwept) {
    std::string left = UniqueName("left"), held = UniqueName("held");
    NamedMapping keep(held, kSize);
    pid_t child = Spawn([&] {
        new NamedMapping(left, kSize);  // never closed: the process ends at once
        return access(ShmFile(left).c_str(), F_OK) == 0 ? 0 : 3;
    });
    ASSERT_EQ(Join(child), 0);
    platform::SweepStaleNamedObjects();  // another test process may have swept it first
    EXPECT_NE(access(ShmFile(left).c_str(), F_OK), 0);
    EXPECT_EQ(access(ShmFile(held).c_str(), F_OK), 0) << "a held object stays";
    static_cast<char*>(keep.Data())[0] = 7;
    NamedMapping again(held, kSize);
    EXPECT_EQ(static_cast<char*>(again.Data())[0], 7);
}

// With a private runtime folder the objects live there, and a name another user made first in
// the shared folder does not block them; a runtime folder others may enter is not used.
TEST(NamedMapping, LivesInThePrivateRuntimeFolderWhereThereIsOne) {
    const char* saved = getenv("XDG_RUNTIME_DIR");
    std::string restore = saved ? saved : "";
    char privateDir[] = "/tmp/cv-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(privateDir), nullptr);
    char openDir[] = "/tmp/cv-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(openDir), nullptr);
    ASSERT_EQ(chmod(privateDir, 0700), 0);
    ASSERT_EQ(chmod(openDir, 0755), 0);
    struct Case {
        const char* runtime;
        std::string folder;
    } cases[] = {{privateDir, privateDir}, {openDir, "/dev/shm"}, {"", "/dev/shm"}, {"relative", "/dev/shm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime);
        setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        EXPECT_EQ(platform::NamedObjectFolder(), c.folder);
    }

    setenv("XDG_RUNTIME_DIR", privateDir, 1);
    std::string name = UniqueName("taken");
    std::string shared = "/dev/shm" + platform::NamedObjectPath("map", name);
    if (geteuid() == 0) {
        int fd = open(shared.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchown(fd, 65534, 65534), 0);
        close(fd);
    }
    {
        NamedMapping first(name, kSize);
        EXPECT_TRUE(first.Created());
        pid_t child = Spawn([&] {
            NamedMapping again(name, kSize);
            return again.Created() ? 1 : 0;
        });
        EXPECT_EQ(Join(child), 0);
        EXPECT_EQ(access((std::string(privateDir) + platform::NamedObjectPath("map", name)).c_str(), F_OK), 0);
    }
    if (geteuid() == 0) unlink(shared.c_str());
    if (saved) setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    rmdir(openDir);
    std::filesystem::remove_all(privateDir);
    if (geteuid() != 0) GTEST_SKIP() << "a name of another user needs root to make";
}
