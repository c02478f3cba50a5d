/*
 * Checks the conversions between numbers or booleans and text with tables of inputs and expected
 * results. The readers answer an optional that is empty when the text as a whole is not accepted,
 * so a table row compares it directly with a value or with nullopt. One test feeds the writer's
 * output back into the reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/TextValues.h"

TEST(TextValues, FloatsAreWrittenInShortFormWithFifteenDigits) {
    struct Case { double in; const char* out; } cases[] = {
        {1.5, "1.5"}, {2.0, "2"}, {-0.25, "-0.25"}, {0.1, "0.1"}, {1.0 / 3, "0.333333333333333"},
        {123456789012345678.0, "1.23456789012346e+17"}, {0, "0"}, {1e-7, "1e-07"},
    };
    // Fifteen significant digits round the last one: 123456789012345678 becomes
    // 1.23456789012346e+17.
    for (const auto& c : cases) EXPECT_EQ(FloatToText(c.in), c.out) << c.in;
    EXPECT_EQ(BooleanToText(true), "-1");
    EXPECT_EQ(BooleanToText(false), "0");
}

TEST(TextValues, WrittenFloatsReadBack) {
    // Fifteen digits cannot restore every double bit for bit, so the comparison allows the few
    // units in the last place that EXPECT_DOUBLE_EQ tolerates.
    for (double d : {1.5, -2.0, 0.1, 12345.678, 1e300, -1e-300})
        EXPECT_DOUBLE_EQ(TextToFloat(FloatToText(d)).value(), d) << d;
}

TEST(TextValues, IntegersAreStrictDecimalInRange) {
    // 2147483647 is the last accepted value; 2147483648 gives no value instead of wrapping to a
    // negative one.
    struct Case { const char* in; std::optional<std::int32_t> out; } cases[] = {
        {"42", 42}, {"-1", -1}, {"+7", 7}, {"0", 0},
        {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt}, {"1.5", std::nullopt},
        {"0x10", std::nullopt}, {"$10", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"12abc", std::nullopt}, {"+-1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToInt32(c.in), c.out) << '"' << c.in << '"';
    EXPECT_EQ(TextToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TextToInt64("9223372036854775808"), std::nullopt);
}

TEST(TextValues, FloatsAreDecimalNumbersOnly) {
    // "1e400" lies beyond the range of double and gives no value, not infinity.
    struct Case { const char* in; std::optional<double> out; } cases[] = {
        {"1.5", 1.5}, {"-2", -2}, {"+3", 3}, {".5", 0.5}, {"5.", 5}, {"2e3", 2000}, {"1.5E-1", 0.15},
        {"nan", std::nullopt}, {"NAN", std::nullopt}, {"inf", std::nullopt}, {"-Infinity", std::nullopt},
        {"0x1p3", std::nullopt}, {"1e", std::nullopt}, {"e5", std::nullopt}, {".", std::nullopt},
        {"", std::nullopt}, {"1,5", std::nullopt}, {" 1", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToFloat(c.in), c.out) << '"' << c.in << '"';
}

TEST(TextValues, BooleansAreWordsOrNumbers) {
    // A number is true when it is not zero, so "0.5" is true and "0.0" false.
    struct Case { const char* in; std::optional<bool> out; } cases[] = {
        {"-1", true}, {"0", false}, {"2", true}, {"0.0", false}, {"0.5", true},
        {"true", true}, {"TRUE", true}, {"False", false},
        {"yes", std::nullopt}, {"", std::nullopt}, {"t", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToBoolean(c.in), c.out) << '"' << c.in << '"';
}
