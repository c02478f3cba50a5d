/*
 * Judges one message at a time and keeps no state between calls. QueryFilterMessage parses the
 * library's wide text, takes the current local time and lets FilterMessage decide by bizType,
 * where true keeps the message.
 */
#include "Deskshell/MessageFilter.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "Deskshell/WideBuffer.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"

namespace {

bool IsTrue(const cvjson::TJson& message, const char* name) {
    return platform::SameTextAscii(cvjson::MemberText(message, name), "true");
}

}  // namespace

bool FilterMessage(const cvjson::TJson& message, const std::string& now) {
    const std::string bizType = cvjson::MemberText(message, "bizType");
    if (platform::SameTextAscii(bizType, "000000_ZYTZ")) return !IsTrue(message, "isDiscard");
    if (platform::SameTextAscii(bizType, "xctp")) {
        if (IsTrue(message, "isDiscard")) return false;
        const std::string expire = cvjson::MemberText(message, "expireTime");
        // Comparing as text works because the fields have fixed width and run from year to second:
        // on one day "09:00:00" sorts before "10:00:00". A date without a time sorts before every
        // time of that day, so it counts as expired from midnight on.
        return expire.empty() || expire >= now;
    }
    if (platform::SameTextAscii(bizType, "xms.cancel")) return false;
    return true;
}

std::string LocalTimeText() {
    const std::time_t t = std::chrono::system_clock::to_time_t(platform::GetClock().Now());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool QueryFilterMessage(const char16_t* messageObj) {
    const auto message = cvjson::Parse(ReadWideText(messageObj));
    if (!message || !message->is_object()) return true;
    return FilterMessage(*message, LocalTimeText());
}
