// A process killed at any moment while it stores and saves leaves an index that reads whole:
// the old one or the new one, never a torn one.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "CacheTestKit.h"
#include "Hostcore/offline/IndexFile.h"
#include "platform/AtomicFile.h"
#include "unit/platform_services/TempDir.h"

using namespace cachetest;

namespace {
// Runs in the forked child and never returns, so the child cannot run on into the parent's test
// code.
[[noreturn]] void StoreAndSaveForever(const std::string& root) {
    TResManage m;
    m.LoadIndex(root, "", 0, {{"web", ""}});
    FastTimings(m);
    m.Timings.afterRecord = 0;
    m.Start("");
    for (int i = 0;; ++i) {
        // Long keys make each index write take a while.
        m.AppendRes(Record(root, "web", std::to_string(::getpid()) + "-" + std::to_string(i) + std::string(2000, 'k'), "x"));
        if (i % 20 == 0) {
            // A failed save must not end the child: the parent expects it to die by the signal
            // alone.
            try {
                m.SaveRes();
            } catch (...) {
            }
        }
    }
}
}  // namespace

TEST(KilledWhileSaving, TheIndexIsNeverTorn) {
    TempDir dir;
    const std::string root = dir.path() + "/";
    // The fixed seed repeats the same delays on every run, each from 50 to just under 200
    // milliseconds.
    std::mt19937 random(12345);
    int sawIndex = 0;
    // The folder is shared by the rounds, so each new child starts from the index that the last
    // killed one left.
    for (int round = 0; round < 12; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) StoreAndSaveForever(root);
        ::usleep(static_cast<useconds_t>(50000 + random() % 150000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::optional<std::string> bytes = platform::ReadWholeFile(root + "web/MainIndex.idx");
        // A child killed before its first save leaves no index, which is allowed. The final check
        // makes sure that this was not so in every round.
        if (!bytes) continue;
        ++sawIndex;
        int entries = 0;
        TIndexHeader header;
        ASSERT_NO_THROW(ReadIndexBytes(*bytes, root + "web/", [&](const TIndexHeader& h) { header = h; },
                                       [&](PCvResoureData e) {
                                           ++entries;
                                           DisposeRes(e);
                                       }))
            << "round " << round;
        // Reading without an error is not enough: the number of entries must match the header too.
        EXPECT_EQ(entries, header.count);
    }
    EXPECT_GT(sawIndex, 0) << "the children got far enough to save";
}
