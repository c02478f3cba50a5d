#include <gtest/gtest.h>

#include <vector>

#include "platform/NamedEvent.h"
#include "unit/sharedmem/Processes.h"

using platform::NamedEvent;
using platform::WaitResult;
using namespace sharedmem_test;

TEST(NamedEvent, ResetKindDecidesWhetherAWaitConsumesTheSignal) {
    struct Case {
        bool manual;
        WaitResult secondWait;
    };
    for (Case c : {Case{false, WaitResult::TimedOut}, Case{true, WaitResult::Signaled}}) {
        SCOPED_TRACE(c.manual ? "manual" : "auto");
        NamedEvent e(UniqueName("evt"), c.manual);
        EXPECT_EQ(e.Wait(0), WaitResult::TimedOut) << "created not signalled";
        e.Set();
        EXPECT_EQ(e.Wait(0), WaitResult::Signaled);
        EXPECT_EQ(e.Wait(30), c.secondWait);
        e.Set();
        e.Reset();
        EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
    }
}

// One Set releases one waiting process of an auto-reset event, all of a manual-reset one.
TEST(NamedEvent, SetReleasesWaitingProcesses) {
    struct Case {
        bool manual;
        int released;
    };
    constexpr int kWaiters = 3;
    for (Case c : {Case{false, 1}, Case{true, kWaiters}}) {
        SCOPED_TRACE(c.manual ? "manual" : "auto");
        std::string name = UniqueName("wake");
        NamedEvent mine(name, c.manual);
        Gate ready;
        std::vector<pid_t> waiters;
        for (int i = 0; i < kWaiters; ++i) {
            waiters.push_back(Spawn([&] {
                NamedEvent e(name, !c.manual);  // the creator's kind holds
                ready.Pass();
                return e.Wait(1500) == WaitResult::Signaled ? 1 : 0;
            }));
        }
        ASSERT_TRUE(ready.Await(kWaiters));
        mine.Set();
        int released = 0;
        for (pid_t w : waiters) released += Join(w);
        EXPECT_EQ(released, c.released);
    }
}

TEST(NamedEvent, KindIsFixedByTheCreator) {
    std::string name = UniqueName("kind");
    NamedEvent first(name, false);
    NamedEvent second(name, true);
    EXPECT_TRUE(first.Created());
    EXPECT_FALSE(second.Created());
    EXPECT_FALSE(second.ManualReset());
    second.Set();
    EXPECT_EQ(first.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(second.Wait(0), WaitResult::TimedOut);
}
