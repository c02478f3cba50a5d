/*
 * Checks the shared block together with its lock and its event, as one exchange uses them. A
 * writer locks, opens the block, writes a call and waits for the event; the receiver opens the
 * same key, reads, overwrites the block with its answer and sets the event. Further tests cover a
 * dead lock owner, a late answer and a mutex and event that cannot be made. Objects with the same
 * key meet in the same block, lock and event, so each test uses a fresh key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "Hostcore/ShareMem.h"
#include "Hostcore/SharedCallData.h"
#include "platform/NamedObject.h"
#include "unit/sharedmem/Processes.h"

using namespace sharedmem_test;

namespace {

// Looks at every byte of the block. The map must be open, because pData() is null before OpenMap
// and after CloseMap.
bool AllZero(const TShareMem& m) {
    const char* p = static_cast<const char*>(m.pData());
    return std::all_of(p, p + TShareMem::GetMapSize(), [](char c) { return c == 0; });
}

}  // namespace

TEST(TShareMem, OpensOneBlockPerKeyWithAViewPerObject) {
    std::string key = UniqueName("key");
    TShareMem a(key, false), b(key, false);
    EXPECT_EQ(TShareMem::GetMapSize(), 5248080u);
    EXPECT_EQ(a.pData(), nullptr) << "not opened by the constructor";
    ASSERT_TRUE(a.OpenMap());
    void* view = a.pData();
    ASSERT_TRUE(a.OpenMap());
    EXPECT_EQ(a.pData(), view) << "a second OpenMap maps nothing new";
    EXPECT_TRUE(a.IsCreater());
    EXPECT_TRUE(AllZero(a));

    ASSERT_TRUE(b.OpenMap());
    EXPECT_FALSE(b.IsCreater());
    // The two views lie at different addresses, so the text written through a and read through b
    // can only have come by the shared block.
    EXPECT_NE(b.pData(), a.pData());
    WriteSharedCallText(a.pData(), TShareMem::GetMapSize(), "shared");
    EXPECT_EQ(ReadSharedCallText(b.pData(), TShareMem::GetMapSize()), "shared");

    a.CloseMap();
    EXPECT_EQ(a.pData(), nullptr);
    // The block lasts as long as one view is open. Only after this second close does OpenMap
    // create it again, zeroed and without the earlier text.
    b.CloseMap();
    ASSERT_TRUE(a.OpenMap());
    EXPECT_TRUE(a.IsCreater()) << "made anew after the last close";
    EXPECT_TRUE(AllZero(a));
}

// The forwarding protocol between two processes: the writer holds the mutex while the receiver,
// without it, reads the call, writes its answer and sets the event.
TEST(TShareMem, RequestAndAnswerBetweenProcesses) {
    std::string key = UniqueName("call");
    TShareMem writer(key, false);
    ASSERT_TRUE(writer.LockMap(3000));
    ASSERT_TRUE(writer.OpenMap());
    WriteSharedCallData(writer.pData(), TShareMem::GetMapSize(), {3, "OnDocumentComplete", "question"});
    // Forked after the request is written, so the receiver can read at once. Its exit code 1 means
    // the block was missing or newly made, 2 that the call arrived changed.
    pid_t receiver = Spawn([&] {
        TShareMem m(key, false);
        if (!m.OpenMap() || m.IsCreater()) return 1;
        TSharedCallData call = ReadSharedCallData(m.pData(), TShareMem::GetMapSize());
        if (call.iEventType != 3 || call.sEventName != "OnDocumentComplete" || call.sData != "question") return 2;
        // The answer replaces the request in the same block. It must be complete before the event
        // is set, since the writer reads as soon as its wait ends.
        WriteSharedCallText(m.pData(), TShareMem::GetMapSize(), "answer");
        m.SetSyEvent();
        return 0;
    });
    EXPECT_TRUE(writer.WaitEvent(10000));
    EXPECT_EQ(Join(receiver), 0);
    EXPECT_EQ(ReadSharedCallText(writer.pData(), TShareMem::GetMapSize()), "answer");
    writer.unLockMap();
    EXPECT_FALSE(writer.WaitEvent(0)) << "auto-reset: the answer's signal was consumed";
}

TEST(TShareMem, LockHeldElsewhereTimesOutAndADeadOwnersLockIsTakenOver) {
    std::string key = UniqueName("lock");
    TShareMem mine(key, false);
    Gate locked;
    pid_t owner = Spawn([&] {
        TShareMem m(key, false);
        if (!m.LockMap(0)) return 1;
        locked.Pass();
        // The owner never unlocks; it stays here until it is killed, which leaves the lock with a
        // dead process.
        pause();
        return 0;
    });
    ASSERT_TRUE(locked.Await());
    EXPECT_FALSE(mine.LockMap(100));
    Kill(owner);
    EXPECT_TRUE(mine.LockMap(3000));
    EXPECT_TRUE(mine.LockMap(0)) << "recursive for its owner";
    mine.unLockMap();
    mine.unLockMap();
    mine.unLockMap();  // harmless when not held
    // A new process gets the lock without waiting only if the two unlocks above really undid both
    // locks and the third did no harm.
    EXPECT_EQ(Join(Spawn([&] { return TShareMem(key, false).LockMap(0) ? 0 : 1; })), 0);
}

// An answer that comes after its writer gave up is not taken as the answer to the next exchange.
TEST(TShareMem, LateAnswerIsNotReadByTheNextWriter) {
    std::string key = UniqueName("late");
    TShareMem writer(key, false), receiver(key, false);
    ASSERT_TRUE(writer.LockMap(3000));
    EXPECT_FALSE(writer.WaitEvent(20));
    writer.unLockMap();
    receiver.SetSyEvent();  // too late

    ASSERT_TRUE(writer.LockMap(3000));
    // The signal set between the two exchanges must be gone once the lock is taken again. This
    // wait therefore times out, while the signal set after it is received.
    EXPECT_FALSE(writer.WaitEvent(20));
    receiver.SetSyEvent();
    EXPECT_TRUE(writer.WaitEvent(20));
    writer.unLockMap();
}

// When the mutex or event cannot be made, the lock and the wait fail instead of passing.
TEST(TShareMem, MissingMutexAndEventFailTheirCalls) {
    std::string key = UniqueName("broken");
    std::vector<std::string> planted;
    // The prefixes must match the names TShareMem builds from its key; otherwise the links would
    // block nothing and LockMap would succeed.
    for (auto [kind, prefix] : {std::pair{"mtx", "LOCK_"}, std::pair{"evt", "EVT_"}}) {
        planted.push_back(platform::NamedObjectFolder() + platform::NamedObjectPath(kind, prefix + key));
        // A link to a target that does not exist occupies the name, so neither object can be made
        // there.
        ASSERT_EQ(symlink("/nonexistent", planted.back().c_str()), 0);
    }
    TShareMem m(key, true);
    EXPECT_FALSE(m.LockMap(0));
    m.SetSyEvent();
    EXPECT_FALSE(m.WaitEvent(0));
    m.unLockMap();
    EXPECT_TRUE(m.OpenMap()) << "the block itself is still usable";
    for (const auto& p : planted) unlink(p.c_str());
}
