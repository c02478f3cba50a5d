/*
 * Pins down how TControlParamsInf stores named values as text and reads them back as text,
 * integer, float or boolean. Every set goes through the same text form, so a value written by one
 * setter can be read by another reader, and a text that a reader can't take yields the caller's
 * default. Beside the values the object keeps a list of keys in the order they were set, which the
 * tests compare with the count of distinct keys.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Hostcore/contexts/ControlParamsInf.h"
#include "platform/Error.h"

namespace {

class ControlParams : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so every test starts with an empty object.
    TIntfPtr<IControlParamsInf> p{new TControlParamsInf};
};

}  // namespace

TEST_F(ControlParams, KeysRepeatInTheListButCountOnce) {
    p->SetParamValue("a", "1");
    p->SetParamValue("b", "2");
    p->SetParamValue("a", "3");
    // The list gains an entry on every set, also for a known key, while the count covers distinct
    // keys: three sets of two keys give "a,b,a" and 2, and the last value wins.
    EXPECT_STREQ(p->GetAllKeys(), "a,b,a");
    EXPECT_EQ(p->GetKeyCount(), 2);
    EXPECT_STREQ(p->GetParamValue("a"), "3");
}

TEST_F(ControlParams, KeysDifferingInCaseAreDifferent) {
    p->SetIntParamValue("Width", 800);
    p->SetIntParamValue("width", 20);
    EXPECT_EQ(p->GetKeyCount(), 2);
    EXPECT_EQ(p->GetParamAsInteger("Width", 0), 800);
    EXPECT_EQ(p->GetParamAsInteger("width", 0), 20);
    EXPECT_STREQ(p->GetParamValue("WIDTH"), "");
}

// What each set operation stores, and how the stored text reads back through every reader.
TEST_F(ControlParams, StoreAndReadTable) {
    p->SetBooleanParamValue("t", true);
    p->SetBooleanParamValue("f", false);
    p->SetIntParamValue("i", -42);
    p->SetFloatParamValue("d", 1.5);
    p->SetFloatParamValue("w", 2.0);
    p->SetParamValue("word", "TRUE");
    p->SetParamValue("s", "abc");
    p->SetParamValue("hex", "0x10");
    p->SetParamValue("nan", "nan");
    p->SetParamValue("empty", "");
    p->SetParamValue("big", "3000000000");
    // Each row gives the stored text and what the three readers make of it. 3000000000 is above
    // 2147483647, so the integer reader falls back to 7 while the float reader gives 3e9. 1.5
    // isn't cut to 1 but also gives 7, whereas 2.0 is stored as "2" and reads as an integer. Any
    // number other than zero is true; "0x10" and "nan" count as no number at all.
    struct Case { const char* key; const char* text; std::int32_t i; double d; bool b; } cases[] = {
        // defaults: i=7, d=0.5, b=false (and true in a second pass, below)
        {"t", "-1", -1, -1, true},        {"f", "0", 0, 0, false},
        {"i", "-42", -42, -42, true},     {"d", "1.5", 7, 1.5, true},
        {"w", "2", 2, 2, true},           {"word", "TRUE", 7, 0.5, true},
        {"s", "abc", 7, 0.5, false},      {"hex", "0x10", 7, 0.5, false},
        {"nan", "nan", 7, 0.5, false},    {"empty", "", 7, 0.5, false},
        {"big", "3000000000", 7, 3e9, true}, {"absent", "", 7, 0.5, false},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(p->GetParamValue(c.key), c.text) << c.key;
        EXPECT_EQ(p->GetParamAsInteger(c.key, 7), c.i) << c.key;
        EXPECT_DOUBLE_EQ(p->GetParamAsFloat(c.key, 0.5), c.d) << c.key;
        EXPECT_EQ(p->GetParamAsBoolean(c.key, false), c.b) << c.key;
    }
    // Unreadable texts give the default, readable ones never do.
    EXPECT_TRUE(p->GetParamAsBoolean("s", true));
    // With true as the default, a false in the table is told apart from a mere fallback: "s" and
    // "absent" change, "f" doesn't.
    EXPECT_TRUE(p->GetParamAsBoolean("absent", true));
    EXPECT_FALSE(p->GetParamAsBoolean("f", true));
}

TEST_F(ControlParams, NullTextsAreEmptyTexts) {
    EXPECT_TRUE(p->SetParamValue("k", nullptr));
    EXPECT_STREQ(p->GetParamValue("k"), "");
    EXPECT_EQ(p->GetKeyCount(), 1);
    EXPECT_TRUE(p->SetParamValue(nullptr, "v"));
    // A null key and an empty key name the same entry.
    EXPECT_STREQ(p->GetParamValue(nullptr), "v");
    EXPECT_STREQ(p->GetParamValue(""), "v");
}

TEST_F(ControlParams, GetKeyWalksEveryDistinctKeyAndRefusesOtherIndexes) {
    for (const char* k : {"b", "a", "c", "a"}) p->SetParamValue(k, "x");
    std::set<std::string> seen;
    for (int i = 0; i < p->GetKeyCount(); ++i) seen.insert(p->GetKey(i));
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
    // The second "a" adds no key, so the count is 3 and index 3 is the first one past the end.
    for (int bad : {-1, 3, 100}) {
        try {
            p->GetKey(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const ECorvane& e) {
            EXPECT_EQ(std::string(e.what()), "TCallerParamInf.GetKey 下标越界" + std::to_string(bad) + "/3");
        }
    }
}

TEST_F(ControlParams, ClearEmptiesValuesAndKeyList) {
    p->SetParamValue("a", "1");
    p->Clear();
    EXPECT_EQ(p->GetKeyCount(), 0);
    EXPECT_STREQ(p->GetAllKeys(), "");
    EXPECT_STREQ(p->GetParamValue("a"), "");
    p->SetParamValue("b", "2");
    // No leading comma or old key remains: the list starts afresh after Clear.
    EXPECT_STREQ(p->GetAllKeys(), "b");
}

// Texts handed out stay where they are while further keys are added (checked under the
// sanitizers as well).
TEST_F(ControlParams, HandedOutTextsSurviveLaterAdditions) {
    p->SetParamValue("first", "v");
    const char* value = p->GetParamValue("first");
    const char* key = p->GetKey(0);
    // A thousand more keys force the storage to grow, which would leave the two pointers dangling
    // if growth moved the texts.
    for (int i = 0; i < 1000; ++i) p->SetIntParamValue(("k" + std::to_string(i)).c_str(), i);
    EXPECT_STREQ(value, "v");
    EXPECT_STREQ(key, "first");
}
