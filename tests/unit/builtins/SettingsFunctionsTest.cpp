/*
 * Checks how pages read and write named configurations through synchronous calls, both for one
 * backed by an ini file and for one created by a write. The cases form a sequence: later reads
 * expect the values earlier writes left, so their order matters.
 */
#include <fstream>

#include "BuiltinsFixture.h"
#include "Hostcore/configs/ConfigsManage.h"

namespace {

using SettingsFunctionsTest = BuiltinsTest;

// The default "none" answers for a missing key in a known configuration, while an unknown
// configuration gives an empty reply in spite of the default. A write answers "1".
TEST_F(SettingsFunctionsTest, PagesReadAndWriteNamedConfigurations) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is loaded.
    std::ofstream(dir / "app.ini") << "[user]\nname=zhang\n";
    ASSERT_TRUE(GetConfigsManage().AppendConfig("app", dir / "app.ini"));
    struct Case {
        const char* function;
        std::vector<TArg> args;
        const char* reply;
    } cases[] = {
        {"GetControlParams", {"app", "user", "name", "none"}, "zhang"},
        {"GetControlParams", {"app", "user", "missing", "none"}, "none"},
        {"GetControlParams", {"unknown", "user", "name", "none"}, ""},
        {"SetControlParams", {"app", "user", "name", "li"}, "1"},
        {"GetControlParams", {"app", "user", "name", ""}, "li"},
        // A number the page passes is kept as its text.
        {"SetControlParams", {"app", "user", "age", 42}, "1"},
        {"GetControlParams", {"app", "user", "age", ""}, "42"},
        // An unknown configuration is made first, in memory.
        {"SetControlParams", {"fresh", "s", "k", "v"}, "1"},
        {"GetControlParams", {"fresh", "s", "k", ""}, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::get<std::string>(c.args[0]) + "/" + std::get<std::string>(c.args[2]));
        EXPECT_EQ(CallSync(c.function, c.args), c.reply);
    }
    EXPECT_NE(GetConfigsManage().GetConfig("fresh"), nullptr);
    // Read straight from disk, as the replies above could come from memory alone.
    std::ifstream in(dir / "app.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("name=li"), std::string::npos) << text;
}

// With three arguments no event is set, so CallSync returns nullopt, unlike the empty text an
// unknown configuration gives.
TEST_F(SettingsFunctionsTest, FewerThanFourArgumentsAnswerNothingAndWriteNothing) {
    EXPECT_EQ(CallSync("GetControlParams", {"app", "user", "name"}), std::nullopt) << "the page's wait runs out";
    EXPECT_EQ(CallSync("SetControlParams", {"fresh", "s", "k"}), std::nullopt);
    // The four-argument form would have created "fresh"; the short call must return before that.
    EXPECT_EQ(GetConfigsManage().GetConfig("fresh"), nullptr);
}

}  // namespace
