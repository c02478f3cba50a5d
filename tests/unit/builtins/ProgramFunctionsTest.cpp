/*
 * Checks the page calls that start external programs. A recorder program is copied under the name
 * the call looks for, the call goes through the dispatcher synchronously, and the file the
 * recorder leaves is compared with the expected arguments, working folder and visibility. The
 * fixture passes the record's path in an environment variable, so it must be set before a program
 * starts. Each reading removes the record, which lets several starts share one path.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "BuiltinsFixture.h"
#include "fixtures/arg_recorder/ArgRecord.h"
#include "unit/platform_services/WaitFor.h"

namespace {

class ProgramFunctionsTest : public BuiltinsTest {
protected:
    // The base set-up comes first because the record lies in `dir`; the variable is set in the
    // test process for the started program to inherit.
    void SetUp() override {
        BuiltinsTest::SetUp();
        record = dir / "started.rec";
        ::setenv("ARG_RECORDER_FILE", record.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ARG_RECORDER_FILE");
        BuiltinsTest::TearDown();
    }
    // The recorder as `name` in `folder` (made when missing).
    void Install(const std::string& folder, const std::string& name) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(ARG_RECORDER, folder + "/" + name, std::filesystem::copy_options::overwrite_existing);
    }
    // What the started program recorded (nothing when it did not start in time).
    std::optional<ArgRecord> Started() {
        std::optional<ArgRecord> r;
        // The lambda stores its last reading in `r`, so a timeout leaves it empty and the caller's
        // ASSERT_TRUE fails before anything is dereferenced.
        WaitFor([&] { return (r = ReadArgRecord(record)).has_value(); }, 5000, 20);
        // Without the removal the next case could read the previous program's record, and the
        // closing "no record" checks would fail.
        std::filesystem::remove(record);
        return r;
    }
    std::string record;
};

using Args = std::vector<std::string>;

// The Boolean picks the first word, "IE" or "CEF". The URL stays one argument even with spaces or
// leading dashes. Whether a third argument is present, not whether it has text, decides the last
// word: "" still gives "show;", while leaving it out gives "show".
TEST_F(ProgramFunctionsTest, OpenRkbrowserStartsTheSiblingProgramWithThreeArguments) {
    Install(dir.path(), "RkBrowser");
    struct Case {
        std::vector<TArg> args;
        Args argv;
    } cases[] = {
        {{"http://h/a b?x=1&y=2", true}, {"IE", "http://h/a b?x=1&y=2", "show"}},
        {{"--version", false, "two words; \"quoted\" --flag"}, {"CEF", "--version", "show;two words; \"quoted\" --flag"}},
        {{"", false, ""}, {"CEF", "", "show;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[1]);
        EXPECT_EQ(CallSync("OpenRkbrowser", c.args), "true");
        const std::optional<ArgRecord> started = Started();
        ASSERT_TRUE(started);
        EXPECT_EQ(started->args, c.argv);
        EXPECT_EQ(started->workDir + "/", dir.path() + "/") << "in the framework's folder";
        EXPECT_TRUE(started->shown);
    }
    // The URL only: nothing starts.
    EXPECT_EQ(CallSync("OpenRkbrowser", {"http://h/"}), "false");
    // With the program gone, arguments of a form that succeeded above must answer "false".
    std::filesystem::remove(dir / "RkBrowser");
    EXPECT_EQ(CallSync("OpenRkbrowser", {"http://h/", true}), "false") << "no program there";
    EXPECT_FALSE(ReadArgRecord(record));
}

// The second argument is split into words and the third decides visibility: 0 hides, 3 or nothing
// shows. In the long case a doubled quote inside quotes becomes one quote, the backslash before a
// space stays, and $(id);rm arrives literally, as no shell expands it. The working folder is the
// one holding the program, as the "elsewhere" case shows.
TEST_F(ProgramFunctionsTest, OpenAppSplitsItsParametersAsACommandLineDoes) {
    Install(dir.path(), "tool");
    Install(dir / "elsewhere", "other");
    struct Case {
        std::vector<TArg> args;
        Args argv;
        bool shown;
        std::string workDir;
    } cases[] = {
        // A name found in the framework's folder; shown, without parameters.
        {{"tool.exe"}, {}, true, dir.path()},
        {{"tool", "-a \"two words\" C:\\x\\ \"say \"\"hi\"\"\" $(id);rm", 0},
         {"-a", "two words", "C:\\x\\", "say \"hi\"", "$(id);rm"}, false, dir.path()},
        {{dir / "elsewhere/other", "one", 3}, {"one"}, true, dir / "elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::get<std::string>(c.args[0]));
        EXPECT_EQ(CallSync("OpenApp", c.args), "true");
        const std::optional<ArgRecord> started = Started();
        ASSERT_TRUE(started);
        EXPECT_EQ(started->args, c.argv);
        EXPECT_EQ(started->shown, c.shown);
        EXPECT_EQ(started->workDir, c.workDir);
    }
    EXPECT_EQ(CallSync("OpenApp", {dir / "missing/tool"}), "false");
    EXPECT_EQ(CallSync("OpenApp", {"no-such-program-anywhere"}), "false");
    EXPECT_EQ(CallSync("OpenApp", {}), "false");
    EXPECT_FALSE(ReadArgRecord(record));
}

// The reply is empty text, neither "true" nor "false", which tells a refused origin from a failed
// start. "tool" is installed, so a missing program cannot explain its result.
TEST_F(ProgramFunctionsTest, AFrameOfAForeignOriginStartsNothing) {
    Install(dir.path(), "tool");
    browser->Main().SetUrl("http://foreign.example/");
    EXPECT_EQ(CallSync("OpenApp", {"tool"}), "");
    EXPECT_EQ(CallSync("OpenRkbrowser", {"http://h/", true}), "");
    // A start that must not happen cannot be waited for, so a wrongly started program gets this
    // long to write its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(ReadArgRecord(record));
}

}  // namespace
