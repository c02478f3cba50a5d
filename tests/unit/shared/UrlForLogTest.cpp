#include <gtest/gtest.h>

#include "shared/UrlForLog.h"

TEST(UrlForLog, LogTextsLoseUserInformation) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"failed: http://user:secret@host/a?b=c@d", "failed: http://host/a?b=c@d"},
        {"res://ieframe.dll/navcancl.htm#https://u@h:8080", "res://ieframe.dll/navcancl.htm#https://h:8080"},
        {"two http://a:b@x/ and ftp://c@y#z", "two http://x/ and ftp://y#z"},
        {"mailto:me@example.org stays, so does file:///tmp/a@b", "mailto:me@example.org stays, so does file:///tmp/a@b"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlForLog(c.text), c.want);
}
