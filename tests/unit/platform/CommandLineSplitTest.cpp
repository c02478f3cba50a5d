#include <gtest/gtest.h>

#include "platform/CommandLineSplit.h"

using platform::SplitCommandLine;
using Args = std::vector<std::string>;

TEST(CommandLineSplit, WindowsRules) {
    struct Case {
        const char* text;
        Args args;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        // Quotes group blanks and disappear, also in the middle of an argument.
        {"\"C:\\Program Files\\x.txt\" -v", {"C:\\Program Files\\x.txt", "-v"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"", "x"}},
        {"\"open ended", {"open ended"}},
        // Inside quotes a doubled quote is one quote.
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        // Backslashes count only before a quote.
        {"a\\\\b c\\", {"a\\\\b", "c\\"}},
        {"\\\"x\\\"", {"\"x\""}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        // Anything the shell would read stays literal text.
        {"$(id) `x` ; | > *", {"$(id)", "`x`", ";", "|", ">", "*"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
}
