/*
 * Checks the named mutex between real processes, threads and several handles of one process.
 * Forked children take the lock and report it through a gate, so the parent asserts only once the
 * child is known to hold it. Each test works on a name of its own from UniqueName, which keeps
 * leftovers of one test out of the next. The results told apart are a normal acquisition, a
 * time-out and the take-over of an abandoned mutex.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "platform/NamedMutex.h"
#include "unit/sharedmem/Processes.h"

using platform::NamedMutex;
using platform::WaitResult;
using namespace sharedmem_test;

TEST(NamedMutex, LockHeldInAnotherProcessTimesOutUntilReleased) {
    std::string name = UniqueName("mtx");
    NamedMutex mine(name);
    Gate locked, release;
    pid_t child = Spawn([&] {
        NamedMutex m(name);
        // The exit codes name the step that failed: 1 the lock, 2 the wait for the parent, 3 the
        // unlock. The parent reads them through Join and expects 0.
        if (m.Lock(0) != WaitResult::Signaled) return 1;
        locked.Pass();
        if (!release.Await()) return 2;
        return m.Unlock() ? 0 : 3;
    });
    ASSERT_TRUE(locked.Await());
    EXPECT_EQ(mine.Lock(0), WaitResult::TimedOut);
    EXPECT_EQ(mine.Lock(150), WaitResult::TimedOut);
    EXPECT_FALSE(mine.Unlock()) << "not the owner";
    release.Pass();
    // The child unlocks some time after the token arrives, so this call waits up to 10 seconds
    // instead of probing with 0.
    EXPECT_EQ(mine.Lock(10000), WaitResult::Signaled);
    EXPECT_EQ(Join(child), 0);
    EXPECT_TRUE(mine.Unlock());
}

// A killed owner never blocks the others: holders left take the mutex over ("abandoned"); when
// nobody else held it, the next opener makes a new one.
TEST(NamedMutex, KilledOwnerDoesNotBlock) {
    for (bool othersHold : {true, false}) {
        SCOPED_TRACE(othersHold ? "another holder" : "no other holder");
        std::string name = UniqueName("dead");
        // When othersHold is set, this handle is open before the child starts and outlives it;
        // otherwise the child alone has opened the name.
        auto mine = othersHold ? std::make_unique<NamedMutex>(name) : nullptr;
        Gate locked;
        pid_t child = Spawn([&] {
            NamedMutex m(name);
            m.Lock(platform::kWaitInfinite);
            m.Lock(platform::kWaitInfinite);  // twice: the whole recursion is abandoned
            locked.Pass();
            // Keeps the lock held until SIGKILL arrives, so neither Unlock nor the destructor of m
            // runs.
            pause();
            return 0;
        });
        ASSERT_TRUE(locked.Await());
        Kill(child);
        if (!mine) {
            mine = std::make_unique<NamedMutex>(name);
            EXPECT_TRUE(mine->Created());
        }
        // A mutex made anew has no dead owner to report, hence Signaled in the second round and
        // Abandoned in the first.
        EXPECT_EQ(mine->Lock(5000), othersHold ? WaitResult::Abandoned : WaitResult::Signaled);
        EXPECT_TRUE(mine->Unlock());
        // The child had locked twice, yet one Unlock frees the mutex: the take-over counts as one
        // acquisition and does not inherit the dead owner's depth.
        EXPECT_FALSE(mine->Unlock());
        EXPECT_EQ(mine->Lock(0), WaitResult::Signaled) << "usable again after the take-over";
        EXPECT_TRUE(mine->Unlock());
    }
}

TEST(NamedMutex, RecursiveForItsOwnerThread) {
    std::string name = UniqueName("rec");
    auto a = std::make_unique<NamedMutex>(name);
    auto b = std::make_unique<NamedMutex>(name);  // a second handle of the same process shares the ownership
    ASSERT_EQ(a->Lock(0), WaitResult::Signaled);
    ASSERT_EQ(b->Lock(0), WaitResult::Signaled);
    auto otherThreadGets = [&] {
        WaitResult r{};
        std::thread([&] { r = NamedMutex(name).Lock(50); }).join();
        return r;
    };
    auto otherProcessGets = [&] {
        // The result leaves the child as its exit code, which is why the expected values are cast
        // to int too.
        return Join(Spawn([&] { return static_cast<int>(NamedMutex(name).Lock(50)); }));
    };
    // One lock through each handle makes a depth of two. This unlock leaves one, so others still
    // time out; the one through b brings it to zero.
    EXPECT_TRUE(a->Unlock());
    EXPECT_EQ(otherThreadGets(), WaitResult::TimedOut) << "still held once";
    EXPECT_EQ(otherProcessGets(), static_cast<int>(WaitResult::TimedOut));
    EXPECT_TRUE(b->Unlock());
    EXPECT_EQ(otherProcessGets(), static_cast<int>(WaitResult::Signaled));
    a.reset();
    b.reset();
    EXPECT_NE(access((platform::NamedObjectFolder() + platform::NamedObjectPath("mtx", name)).c_str(), F_OK), 0)
        << "the last close removes the mutex";
}

// A handle closed by its owning thread leaves the mutex held; when that thread ends, the others
// take it over. The thread's other robust mutexes keep working meanwhile.
TEST(NamedMutex, HandleClosedWhileOwnedIsAbandonedWithItsThread) {
    std::string name = UniqueName("closed");
    NamedMutex mine(name);
    // Join returns no negative value, so -1 remains only if the thread never got its result.
    int whileOwnerLives = -1;
    bool otherUnlocked = false;
    std::thread([&] {
        NamedMutex other(UniqueName("other"));
        other.Lock(0);
        {
            NamedMutex m(name);
            m.Lock(0);
        }
        // Probed while the owning thread still runs, so the lock is not abandoned yet and the
        // child must time out.
        whileOwnerLives = Join(Spawn([&] { return static_cast<int>(NamedMutex(name).Lock(50)); }));
        otherUnlocked = other.Unlock();
    }).join();
    EXPECT_EQ(whileOwnerLives, static_cast<int>(WaitResult::TimedOut));
    EXPECT_TRUE(otherUnlocked);
    // The join above has ended the owning thread, and only that turns the lock into an abandoned
    // one.
    EXPECT_EQ(mine.Lock(1000), WaitResult::Abandoned);
    EXPECT_TRUE(mine.Unlock());
    unlink((platform::NamedObjectFolder() + platform::NamedObjectPath("mtx", name)).c_str());  // the kept handle never closes
}
