/*
 * Checks QueryFilterMessage, which reads one message as JSON and returns true when it should be
 * kept. The decision depends on the message type, the discard mark and the expiry time compared
 * with local time, so the test fixes both the clock and the time zone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "Deskshell/MessageFilter.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"

namespace {

TEST(FilterMessageTest, TypesDiscardsAndExpiryAgainstTheClock) {
    setenv("TZ", "UTC0", 1);
    tzset();
    // 2026-03-05 10:20:30 UTC.
    platform::SetClock(std::make_shared<platform::ManualClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1772706030))));
    // Confirms that the clock and zone took effect before the expiry cases depend on them.
    EXPECT_EQ(LocalTimeText(), "2026-03-05 10:20:30");
    // Type and mark match in any letter case. 000000_ZYTZ obeys the mark but ignores expiry, so
    // the year 2000 is kept. xctp obeys both: a time equal to now is kept, one second earlier is
    // dropped. xms.cancel is dropped even when marked false, while other types and unreadable text
    // are kept.
    struct {
        const char* message;
        bool kept;
    } cases[] = {
        {R"({"bizType":"000000_ZYTZ"})", true},
        {R"({"bizType":"000000_zytz","isDiscard":"TRUE"})", false},
        {R"({"bizType":"000000_ZYTZ","isDiscard":"false","expireTime":"2000-01-01 00:00:00"})", true},
        {R"({"bizType":"xctp"})", true},
        {R"({"bizType":"XCTP","isDiscard":"True"})", false},
        {R"({"bizType":"xctp","expireTime":""})", true},
        {R"({"bizType":"xctp","expireTime":"2026-03-05 10:20:30"})", true},
        {R"({"bizType":"xctp","expireTime":"2026-03-05 10:20:29"})", false},
        {R"({"bizType":"xctp","expireTime":"2027-01-01"})", true},
        {R"({"bizType":"xms.cancel"})", false},
        {R"({"bizType":"XMS.Cancel","isDiscard":"false"})", false},
        {R"({"bizType":"notice","isDiscard":"true"})", true},
        {R"({"title":"no type"})", true},
        {R"(not json)", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueryFilterMessage(platform::Utf8ToUtf16(c.message).c_str()), c.kept) << c.message;
    platform::SetClock(nullptr);
    unsetenv("TZ");
    tzset();
}

}  // namespace
