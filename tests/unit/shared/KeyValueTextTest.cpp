#include <gtest/gtest.h>

#include "shared/KeyValueText.h"

TEST(KeyValueText, GetKeyValue) {
    struct Case { const char* text; const char* key; const char* value; } cases[] = {
        {"a=1;B=2;b=3", "b", "2"},
        {"a=;a=x", "A", "x"},
        {"a=1", "c", ""},
        {"k=x&eq%y&lim%z", "k", "x=y;z"},
        {"a=;b=1", "a", ""},        // empty before the last ";" is skipped, nothing later
        {"a=1;", "a", "1"},
        {"noequals;k=v", "", ""},
        {"x=1;=empty", "", "empty"},  // a pair without key matches only the empty key
        {"", "a", ""},
        {"k=v=w", "k", "v=w"},
    };
    for (auto c : cases) EXPECT_EQ(GetKeyValueA(c.text, c.key), c.value) << c.text << " / " << c.key;
}

TEST(KeyValueText, SetKeyValue) {
    struct Case { const char* text; const char* key; const char* value; const char* out; } cases[] = {
        {"", "k", "v", "k=v"},
        {"a=1;k=2", "K", "3", "a=1;k=3;"},
        {"ShowUpdateUI=1;", "ProductName", "a=b", "ShowUpdateUI=1;ProductName=a&eq%b"},
        {"a=1", "b", "x;y", "a=1;b=x&lim%y"},
        {"a=1;;k=2;k=9", "k", "5", "a=1;k=5;k=9;"},
        {"flag;k=2", "k", "3", "flag;k=3;"},
    };
    for (auto c : cases) EXPECT_EQ(SetKeyValueA(c.text, c.key, c.value), c.out) << c.text;
    std::string round = SetKeyValueA("", "t", "a=b;c&eq%");
    EXPECT_EQ(GetKeyValueA(round, "T"), "a=b;c=");  // escapes are not themselves escaped
}

TEST(KeyValueText, ReplacingWithinABound) {
    struct Case {
        const char* text;
        std::size_t bound;
        bool done;
        const char* out;
    };
    const Case cases[] = {
        {"$(a)$(A)", 8, true, "xyzxyz"},    // grows to 6 of 8
        {"$(a)$(A)", 6, true, "xyzxyz"},    // exactly the bound
        {"$(a)$(A)", 5, false, "$(a)$(A)"}, // one byte too many: untouched
        {"q$(a)", 2, false, "q$(a)"},       // already longer than the bound
        {"none", 4, true, "none"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(ReplaceTextWithin(text, "$(a)", "xyz", false, c.bound), c.done) << c.text << " " << c.bound;
        EXPECT_EQ(text, c.out);
    }
}

TEST(KeyValueText, HelpersServingTheAbove) {
    EXPECT_EQ(SplitTextA(";a;;b;", ';'), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReplaceTextA("aAbA", "a", "x", false), "xxbx");
    EXPECT_EQ(ReplaceTextA("aAbA", "a", "x", true), "xAbA");
    EXPECT_EQ(GetPairValueA("Key=v", "KEY"), "v");
    EXPECT_EQ(GetPairValueA("Key=v", "other"), "");
    EXPECT_EQ(EscapeValueA("=;"), "&eq%&lim%");
    EXPECT_EQ(UnescapeValueA("&eq%&lim%&EQ%"), "=;&EQ%");
}
