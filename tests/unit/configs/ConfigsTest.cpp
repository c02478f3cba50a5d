/*
 * Checks the configuration manager, which maps names to sections kept in memory, in a JSON file or
 * in an INI file, the kind chosen by the file's extension. Each kind has its own rules: JSON is
 * loaded once and its writes stay in memory, INI goes to the file at each access, and a memory
 * section just holds what was written. The manager and the macro expander are shared by the whole
 * process, so the fixture clears both after each test.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

#include "Hostcore/configs/ConfigMacros.h"
#include "Hostcore/configs/ConfigsManage.h"
#include "Hostcore/configs/IniConfigSection.h"
#include "Hostcore/configs/JsonConfigSection.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "unit/platform_services/TempDir.h"

namespace {

// The unnamed stream is closed at the end of the statement, so the text is in the file before the
// next line reads it. An existing file is replaced.
void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class Configs : public ::testing::Test {
protected:
    void SetUp() override { ResetConfigsManageForTests(); }
    void TearDown() override {
        SetConfigMacroExpander({});
        ResetConfigsManageForTests();
    }

    // The name must be new, as AppendConfig refuses one it already has; a test that reuses a name
    // resets the manager first.
    TBaseConfigSection* Register(const std::string& name, const std::string& file) {
        EXPECT_TRUE(GetConfigsManage().AppendConfig(name, file));
        return GetConfigsManage().GetConfig(name);
    }

    TempDir dir;
};

// Replaces "$(AppDir)" as the application frame would.
void InstallAppDirMacro() {
    SetConfigMacroExpander([](const std::string& v) {
        std::string out = v;
        // Nine characters are the length of $(AppDir). The replacement does not contain the macro,
        // so the search from the start comes to an end.
        for (auto at = out.find("$(AppDir)"); at != std::string::npos; at = out.find("$(AppDir)"))
            out.replace(at, 9, "/opt/app/");
        return out;
    });
}

}  // namespace

TEST_F(Configs, KindFollowsTheExtension) {
    struct Case { const char* file; const std::type_info& kind; } cases[] = {
        {"/a/DyncConfig.cfg", typeid(TJsonConfigSection)}, {"x.CFG", typeid(TJsonConfigSection)},
        {"x.Cfg", typeid(TJsonConfigSection)},             {"/a/b.Ini", typeid(TIniConfigSection)},
        {"b.INI", typeid(TIniConfigSection)},              {"c:\\app\\cfg\\b.ini", typeid(TIniConfigSection)},
        {"x.json", typeid(TMemoryRecord)},                 {"noext", typeid(TMemoryRecord)},
        {"", typeid(TMemoryRecord)},                       {"/a/b.cfg/noext", typeid(TMemoryRecord)},
        {"a\\b.ini\\c", typeid(TMemoryRecord)},            {"x.cfg.bak", typeid(TMemoryRecord)},
    };
    for (const auto& c : cases) {
        auto section = MakeConfigSection(c.file);
        EXPECT_EQ(typeid(*section), c.kind) << c.file;
        EXPECT_EQ(section->CfgFile(), c.file);
    }
}

TEST_F(Configs, RegistrationAndLookUp) {
    TConfigsManage& m = GetConfigsManage();
    EXPECT_EQ(&m, &GetConfigsManage());
    EXPECT_TRUE(m.AppendConfig("Static", dir / "s.cfg"));
    EXPECT_FALSE(m.AppendConfig("Static", dir / "other.ini"));
    ASSERT_NE(m.GetConfig("Static"), nullptr);
    EXPECT_EQ(m.GetConfig("Static")->CfgFile(), dir / "s.cfg");
    EXPECT_EQ(typeid(*m.GetConfig("Static")), typeid(TJsonConfigSection));
    EXPECT_EQ(m.GetConfig("static"), nullptr);  // names are case-sensitive
    EXPECT_EQ(m.GetConfig("Unknown"), nullptr);

    // GetConfigEx makes a memory section for an unknown name, once; from then on the name is
    // taken, and AppendConfig refuses it.
    TBaseConfigSection* made = m.GetConfigEx("Unknown");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(typeid(*made), typeid(TMemoryRecord));
    EXPECT_EQ(made->CfgFile(), "");
    EXPECT_EQ(m.GetConfigEx("Unknown"), made);
    EXPECT_EQ(m.GetConfig("Unknown"), made);
    EXPECT_FALSE(m.AppendConfig("Unknown", dir / "u.cfg"));
    // Registration touches no file.
    EXPECT_FALSE(platform::ReadWholeFile(dir / "s.cfg"));
}

TEST_F(Configs, MemoryValuesExistFromTheFirstWrite) {
    TBaseConfigSection* c = GetConfigsManage().GetConfigEx("Portico");
    EXPECT_EQ(c->GetParamsValue("System", "Core", "def"), "def");
    EXPECT_TRUE(c->SetParamsValue("System", "Core", "CEF"));
    EXPECT_TRUE(c->SetParamsValue("System", "Empty", ""));
    EXPECT_TRUE(c->SetParamsValue("", "", "anything"));
    EXPECT_EQ(c->GetParamsValue("System", "Core", "def"), "CEF");
    EXPECT_EQ(c->GetParamsValue("System", "Empty", "def"), "");
    EXPECT_EQ(c->GetParamsValue("", "", "def"), "anything");
    EXPECT_EQ(c->GetParamsValue("system", "Core", "def"), "def");
    EXPECT_EQ(c->GetParamsValue("System", "core", "def"), "def");
}

TEST_F(Configs, JsonSectionsAreTheObjectMembersOfTheTopLevelObject) {
    InstallAppDirMacro();
    Put(dir / "a.cfg", R"({
        "s": {"k": "v", "n": 12, "f": 1.5, "b": true, "z": null, "e": "", "o": {"deep": 1}, "p": "$(AppDir)x.html"},
        "x": 5,
        "arr": [1, 2],
        "S": {"k": "upper"}
    })");
    TBaseConfigSection* c = Register("A", dir / "a.cfg");
    // A value that is no string comes back as compact JSON text, so {"deep": 1} loses its space. x
    // and arr are not objects and so are no sections. <def> cannot be mistaken for a value in the
    // file.
    struct Case { const char* section; const char* key; const char* value; } cases[] = {
        {"s", "k", "v"},       {"s", "n", "12"},           {"s", "f", "1.5"},
        {"s", "b", "true"},    {"s", "z", "null"},         {"s", "e", ""},
        {"s", "o", R"({"deep":1})"},  {"s", "p", "/opt/app/x.html"},
        {"S", "k", "upper"},   {"s", "K", "<def>"},        {"x", "", "<def>"},
        {"arr", "0", "<def>"}, {"s", "missing", "<def>"},  {"none", "k", "<def>"},
    };
    for (const auto& e : cases)
        EXPECT_EQ(c->GetParamsValue(e.section, e.key, "<def>"), e.value) << e.section << "/" << e.key;
}

TEST_F(Configs, JsonIsLoadedOnceAndWritesAreNeverSaved) {
    std::string file = dir / "a.cfg";
    Put(file, R"({"s":{"k":"v"}})");
    TBaseConfigSection* c = Register("A", file);
    // The file has to be loaded at this first access, before the write is applied; a load at the
    // next read would drop "changed".
    EXPECT_TRUE(c->SetParamsValue("s", "k", "changed"));
    EXPECT_TRUE(c->SetParamsValue("new", "key", "x"));
    EXPECT_EQ(c->GetParamsValue("s", "k", ""), "changed");
    EXPECT_EQ(c->GetParamsValue("new", "key", ""), "x");
    EXPECT_EQ(platform::ReadWholeFile(file).value(), R"({"s":{"k":"v"}})");
    Put(file, R"({"s":{"k":"rewritten"}})");
    EXPECT_EQ(c->GetParamsValue("s", "k", ""), "changed");
}

TEST_F(Configs, InvalidJsonGivesAnEmptyConfigurationThatCountsAsLoaded) {
    std::string file = dir / "bad.cfg";
    // Cut off, an array, a string and an empty file: the top level must be a whole object. The
    // reset lets the name Bad be registered again for each text.
    for (const char* text : {R"({"s":{"k":"v"})", "[1,2]", "\"text\"", ""}) {
        ResetConfigsManageForTests();
        Put(file, text);
        TBaseConfigSection* c = Register("Bad", file);
        EXPECT_EQ(c->GetParamsValue("s", "k", "def"), "def") << text;
        Put(file, R"({"s":{"k":"v"}})");
        EXPECT_EQ(c->GetParamsValue("s", "k", "def"), "def") << text;  // not loaded again
    }
}

TEST_F(Configs, JsonFileAppearingLaterIsLoadedThenAndDropsEarlierWrites) {
    std::string file = dir / "late.cfg";
    // While the file is missing, a later access looks for it again and writes are kept in memory.
    // Once it is there the load replaces everything, so mine is gone.
    TBaseConfigSection* c = Register("Late", file);
    EXPECT_EQ(c->GetParamsValue("s", "k", "def"), "def");
    EXPECT_TRUE(c->SetParamsValue("s", "mine", "x"));
    EXPECT_EQ(c->GetParamsValue("s", "mine", "def"), "x");
    Put(file, R"({"s":{"k":"v"}})");
    EXPECT_EQ(c->GetParamsValue("s", "k", "def"), "v");
    EXPECT_EQ(c->GetParamsValue("s", "mine", "def"), "def");
}

TEST_F(Configs, IniReadsAndWritesTheFileOnEveryAccess) {
    InstallAppDirMacro();
    std::string file = dir / "dync.ini";
    TBaseConfigSection* c = Register("Dync", file);
    // Missing file: the default, not expanded.
    EXPECT_EQ(c->GetParamsValue("System", "Url", "$(AppDir)def"), "$(AppDir)def");
    EXPECT_TRUE(c->SetParamsValue("System", "Url", "$(AppDir)index.html"));
    // The file holds the macro as written: expansion happens at reading, not at writing.
    EXPECT_EQ(platform::IniFile(file).ReadString("system", "url"), "$(AppDir)index.html");
    // Names without regard to case; the value and a default for an absent key are expanded.
    EXPECT_EQ(c->GetParamsValue("SYSTEM", "url", ""), "/opt/app/index.html");
    EXPECT_EQ(c->GetParamsValue("System", "Absent", "$(AppDir)d"), "/opt/app/d");
    EXPECT_EQ(c->GetParamsValue("", "Url", "def"), "def");
    EXPECT_EQ(c->GetParamsValue("System", "", "def"), "def");

    // Another process's edit is seen at once.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit and let no exception out, or it would run on as a copy of
    // the test program, with its remaining tests and exit handlers.
    if (child == 0) {
        try {
            platform::IniFile(file).WriteString("system", "URL", "from-child");
            platform::IniFile(file).WriteString("Other", "k", "v");
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(c->GetParamsValue("System", "Url", ""), "from-child");
    EXPECT_EQ(c->GetParamsValue("other", "K", ""), "v");
}

TEST_F(Configs, IniWritesThatDoNotHappenAnswerFalse) {
    std::string file = dir / "w.ini";
    TBaseConfigSection* c = Register("W", file);
    EXPECT_FALSE(c->SetParamsValue("", "k", "v"));
    EXPECT_FALSE(c->SetParamsValue("s", "", "v"));
    EXPECT_FALSE(platform::ReadWholeFile(file));  // no file made for them

    EXPECT_TRUE(c->SetParamsValue("s", "k", "v"));
    std::string before = platform::ReadWholeFile(file).value();
    // A line break would split the value into two lines, and a key in brackets would read as a
    // section header, so both are refused and the file keeps its bytes.
    EXPECT_FALSE(c->SetParamsValue("s", "k", "two\r\nlines"));
    EXPECT_FALSE(c->SetParamsValue("s", "[k]", "v"));
    EXPECT_EQ(platform::ReadWholeFile(file).value(), before);
    EXPECT_EQ(c->GetParamsValue("s", "k", ""), "v");

    // The folder does not exist, so the write fails; the answer is false, not an exception, and
    // reading falls back to the default.
    TBaseConfigSection* nowhere = Register("Nowhere", dir / "missing-folder/x.ini");
    EXPECT_FALSE(nowhere->SetParamsValue("s", "k", "v"));
    EXPECT_EQ(nowhere->GetParamsValue("s", "k", "def"), "def");
}

// A macro expander that itself looks configurations up runs under the lock without a
// deadlock, as does an on-demand registration from many threads at once.
TEST_F(Configs, ConcurrentUseAndReentry) {
    SetConfigMacroExpander([](const std::string& v) {
        TBaseConfigSection* vars = GetConfigsManage().GetConfigEx("Vars");
        return v == "$(x)" ? vars->GetParamsValue("m", "x", "?") : v;
    });
    // The raw string needs the delimiter j because its text contains )" itself.
    Put(dir / "j.cfg", R"j({"s":{"k":"$(x)"}})j");
    GetConfigsManage().GetConfigEx("Vars")->SetParamsValue("m", "x", "expanded");
    TBaseConfigSection* j = Register("J", dir / "j.cfg");

    std::vector<std::thread> threads;
    std::vector<TBaseConfigSection*> seen(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 500; ++i) {
                TBaseConfigSection* c = GetConfigsManage().GetConfigEx("Shared" + std::to_string(i % 7));
                c->SetParamsValue("t" + std::to_string(t), "i", std::to_string(i));
                if (i == 0) seen[t] = GetConfigsManage().GetConfigEx("Shared0");
            }
        });
    // Read while the other threads may still run, so the expander's nested look-up competes with
    // them for the manager.
    EXPECT_EQ(j->GetParamsValue("s", "k", ""), "expanded");
    for (auto& th : threads) th.join();
    EXPECT_EQ(std::set<TBaseConfigSection*>(seen.begin(), seen.end()).size(), 1u);
    // The last i below 500 with i % 7 equal to 6 is 496, 7 times 70 plus 6, so that is the value
    // each thread left in Shared6.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(GetConfigsManage().GetConfig("Shared6")->GetParamsValue("t" + std::to_string(t), "i", ""), "496");
}
