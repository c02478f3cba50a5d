#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shared/json/Json.h"

using cvjson::TJson;

namespace {
TJson J(const char* text) { return cvjson::Parse(text).value(); }
}  // namespace

TEST(Json, ParseIsStrictAndSkipsAByteOrderMark) {
    EXPECT_TRUE(cvjson::Parse(R"({"a":1})"));
    EXPECT_TRUE(cvjson::Parse("\xEF\xBB\xBF{\"a\":1}"));
    EXPECT_TRUE(cvjson::Parse("12"));
    for (const char* bad : {"", "{", R"({"a":1,})", "{'a':1}", "{\"a\":1} // note", "{a:1}",
                            "[1 2]", "\"\xC3\x28\""})
        EXPECT_FALSE(cvjson::Parse(bad)) << bad;
}

TEST(Json, MembersKeepDocumentOrder) {
    TJson o = J(R"({"z":1,"a":2,"m":3})");
    std::string keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys += it.key();
    EXPECT_EQ(keys, "zam");
    EXPECT_EQ(cvjson::Dump(o), R"({"z":1,"a":2,"m":3})");
}

TEST(Json, TextFormOfEveryKind) {
    struct Case { const char* in; const char* text; } cases[] = {
        {R"("abc")", "abc"}, {R"("")", ""}, {"12", "12"}, {"-1.5", "-1.5"}, {"true", "true"},
        {"null", "null"}, {R"({"a":[1,"x"]})", R"({"a":[1,"x"]})"}, {R"("中\"文")", "中\"文"},
    };
    for (const auto& c : cases) EXPECT_EQ(cvjson::AsText(J(c.in)), c.text) << c.in;
}

TEST(Json, LooseConversions) {
    struct Case { const char* in; bool b; std::int64_t i; double d; } cases[] = {
        // Defaults below are b=false, i=-9, d=-9.
        {"true", true, 1, 1},          {"false", false, 0, 0},
        {"12", true, 12, 12},          {"0", false, 0, 0},
        {"-2.7", true, -2, -2.7},      {"1e30", true, -9, 1e30},
        {R"("true")", true, -9, -9},   {R"("FALSE")", false, -9, -9},
        {R"("42")", true, 42, 42},     {R"("0")", false, 0, 0},
        {R"("1.25")", true, -9, 1.25}, {R"("0x10")", false, -9, -9},
        {R"("yes")", false, -9, -9},   {R"("")", false, -9, -9},
        {"null", false, -9, -9},       {"[1]", false, -9, -9},
        {"18446744073709551615", true, -9, 18446744073709551615.0},
    };
    for (const auto& c : cases) {
        TJson v = J(c.in);
        EXPECT_EQ(cvjson::AsBoolean(v, false), c.b) << c.in;
        EXPECT_EQ(cvjson::AsInteger(v, -9), c.i) << c.in;
        EXPECT_DOUBLE_EQ(cvjson::AsFloat(v, -9), c.d) << c.in;
    }
    EXPECT_TRUE(cvjson::AsBoolean(J("null"), true));
}

TEST(Json, MemberLookUp) {
    TJson o = J(R"({"IndexPage":"a.html","n":5})");
    ASSERT_NE(cvjson::FindMember(o, "n"), nullptr);
    EXPECT_EQ(cvjson::FindMember(o, "indexpage"), nullptr);
    ASSERT_NE(cvjson::FindMemberNoCase(o, "indexpage"), nullptr);
    EXPECT_EQ(cvjson::AsText(*cvjson::FindMemberNoCase(o, "INDEXPAGE")), "a.html");
    EXPECT_EQ(cvjson::MemberText(o, "n"), "5");
    EXPECT_EQ(cvjson::MemberText(o, "missing", "def"), "def");
    EXPECT_EQ(cvjson::FindMember(J("[1]"), "0"), nullptr);
    EXPECT_EQ(cvjson::FindMemberNoCase(J("\"s\""), "s"), nullptr);
}

TEST(Json, DumpNeverThrowsOnBytesThatAreNotUtf8) {
    TJson o = TJson::object();
    o["k"] = std::string("a\xFF" "b");
    EXPECT_EQ(cvjson::Dump(o), "{\"k\":\"a\xEF\xBF\xBD" "b\"}");
}

TEST(Json, ParseFile) {
    auto dir = std::filesystem::temp_directory_path() / ("cvjson-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto good = dir / "good.cfg", bad = dir / "bad.cfg";
    std::ofstream(good) << "{\"s\":{\"k\":\"v\"}}";
    std::ofstream(bad) << "{\"s\":";
    EXPECT_EQ(cvjson::ParseFile(good.string()).value()["s"]["k"], "v");
    EXPECT_FALSE(cvjson::ParseFile(bad.string()));
    EXPECT_FALSE(cvjson::ParseFile((dir / "none.cfg").string()));
    EXPECT_FALSE(cvjson::ParseFile(dir.string()));
    std::filesystem::remove_all(dir);
}
