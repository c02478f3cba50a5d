// Call numbers of page callbacks: never 0, never one still pending, wrapping at the end of Int32.
#include <climits>
#include <set>
#include <gtest/gtest.h>

#include "Hostcore/render/CallNumbers.h"

namespace {

TEST(CallNumbers, SkipZeroAndPendingAndWrap) {
    struct TCase {
        std::int32_t start;
        std::set<std::int32_t> pending;
        std::int32_t expected;
    };
    const TCase cases[] = {
        {0, {}, 1},
        {0, {1, 2}, 3},
        {-1, {}, 1},                        // 0 is never handed out
        {-2, {-1}, 1},                      // pending, then 0, both skipped
        {INT_MAX - 1, {}, INT_MAX},
        {INT_MAX, {}, INT_MIN},             // wraps instead of overflowing
        {INT_MAX - 1, {INT_MAX, INT_MIN}, INT_MIN + 1},
    };
    for (const TCase& c : cases) {
        std::atomic<std::int32_t> counter{c.start};
        EXPECT_EQ(NextCallNumber(counter, [&](std::int32_t n) { return c.pending.count(n) != 0; }), c.expected)
            << "from " << c.start;
        EXPECT_EQ(counter.load(), c.expected) << "counter from " << c.start;
    }
}

}  // namespace
