/*
 * Checks the three page calls that run script text in the host: loading a script into the view,
 * calling one of its procedures, and running a script after the page's own. Results are read from
 * the messages sent to the render side, and for the synchronous call also from the reply block.
 * The fake browser's list of JavaScript calls shows which scripts really ran and how often.
 */
#include "BuiltinsFixture.h"
#include "Hostcore/forms/MainForm.h"

namespace {

class ScriptFunctionsTest : public BuiltinsTest {
protected:
    // Adds a script to the view's resource data as a finished download of trusted origin, without
    // any network request. RunScript later finds it there.
    void PageScript(const std::string& name, const std::string& body) {
        auto r = std::make_shared<TPageScriptRecord>();
        r->sUrl = "file:///tmp/" + name;
        r->sFileName = name;
        r->Append(body);
        r->bFinished = true;
        r->bTrustedOrigin = true;
        view->AddResData(r);
    }
};

// The callback's arguments for "[ok, message]": whether ok, and whether the message holds `part`.
::testing::AssertionResult OkReply(const std::string& line, int callNo, bool ok, const std::string& part) {
    // For call 21 and success the head is 21:true,' and the whole line must be 21:true,'' with an
    // empty message. A failure needs just the matching head and `part` somewhere in the text.
    const std::string head = std::to_string(callNo) + ":" + (ok ? "true" : "false") + ",'";
    if (line.rfind(head, 0) != 0) return ::testing::AssertionFailure() << line;
    if (ok && line != head + "'") return ::testing::AssertionFailure() << "message not empty: " << line;
    if (line.find(part) == std::string::npos) return ::testing::AssertionFailure() << "no \"" << part << "\": " << line;
    return ::testing::AssertionSuccess();
}

// The scripts cover success, a compile error and an error raised while running: the division
// compiles and fails when `a` is 0.
TEST_F(ScriptFunctionsTest, LoadScriptRepliesOkOrTheHostsMessages) {
    struct Case {
        const char* script;
        bool ok;
        const char* part;
    } cases[] = {
        {"begin ExcuteJavaScript('loaded()'); end.", true, ""},
        {"begin x := ; end.", false, "编译有错误！"},
        {"var a, b: Integer; begin a := 0; b := 1 div a; end.", false, "[Runtime error] ("},
    };
    int callNo = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        browser->sent.clear();
        // The number differs per case (21, 22, 23), so a reply carrying another case's number
        // fails the head check.
        CallAsync("LoadScript", {c.script, "AnonymFun"}, ++callNo);
        ASSERT_EQ(Callbacks().size(), 1u);
        EXPECT_TRUE(OkReply(Callbacks()[0], callNo, c.ok, c.part));
    }
    // The JavaScript list is not cleared between cases, so a count of 1 covers all three loads.
    EXPECT_EQ(std::count(browser->calls.begin(), browser->calls.end(), "js:loaded()"), 1);
    // Without a callback the result goes nowhere.
    browser->sent.clear();
    // Call number 0 stands for "no callback".
    CallAsync("LoadScript", {"begin end."}, 0);
    EXPECT_TRUE(Callbacks().empty());
}

// Echo copies its input to the output and adds the count. Six values follow the procedure name,
// hence the final 6; the null comes back as empty text, and 2.5 shows as 2.500000 through
// std::to_string.
TEST_F(ScriptFunctionsTest, CallScriptCallsTheViewsScriptWithThePageArguments) {
    // Loaded with call number 0, this sends no message, so the single one counted below belongs to
    // CallScript. The procedure must outlive this call for CallScript to find it.
    CallAsync("LoadScript", {R"(
procedure Echo(input, output: TCorvaneParams);
var i: Integer;
begin
  for i := 0 to input.Count - 1 do output.AddV(input.GetV(i));
  output.AddV(input.Count);
end;
begin
end.)"});
    CallAsync("CallScript", {"Echo", true, 5, 2.5, "a", TArg{}, "AnonymFun"}, 31);
    ASSERT_EQ(Callbacks().size(), 1u);
    // The callback travels as its name and is an argument like the others.
    EXPECT_EQ(Callbacks()[0], "31:true,5,2.500000,'a','','AnonymFun',6");

    // A call that fails still answers, with no values.
    struct Case {
        std::vector<TArg> args;
    } failing[] = {{{"Missing", 1}}, {{"echo_not_there"}}, {{}}};
    int callNo = 40;
    for (const Case& c : failing) {
        browser->sent.clear();
        CallAsync("CallScript", c.args, ++callNo);
        // A bare "41:" means the message held its call number and nothing else. The last case
        // passes no procedure name at all.
        EXPECT_EQ(Callbacks(), std::vector<std::string>{std::to_string(callNo) + ":"});
    }
}

// A synchronous call with a call number is answered twice, in the reply block and through the
// callback. Mark is defined in tools.pas, not in the script passed, so the page's scripts must be
// in place before that one runs.
TEST_F(ScriptFunctionsTest, RunScriptRunsAfterThePageScriptsInTheWindowAndAlwaysReplies) {
    PageScript("tools.pas", "procedure Mark(s: String); begin Self.Caption := s; end;");
    PageScript("mainscript.pas", "begin ExcuteJavaScript('main()'); end.");
    const std::optional<std::string> reply = CallSync("RunScript", {"begin Mark('marked'); end.", "AnonymFun"}, 12);
    EXPECT_EQ(reply, R"({"paramTypes":[1,4],"paramValues":[true,""]})");
    EXPECT_EQ(window->Caption(), "marked") << "the page's script ran in the root window's host";
    EXPECT_EQ(std::count(browser->calls.begin(), browser->calls.end(), "js:main()"), 1) << "the main script ran first";
    ASSERT_EQ(Callbacks().size(), 1u);
    EXPECT_TRUE(OkReply(Callbacks()[0], 12, true, ""));

    browser->sent.clear();
    // The unknown name forces a compile error, whose text could carry the script source into the
    // log.
    const std::optional<std::string> failed = CallSync("RunScript", {"begin Unknown('token-4711'); end."});
    ASSERT_TRUE(failed);
    EXPECT_EQ(Log().find("token-4711"), std::string::npos) << "the page's script text stays out of the log";
    // The pattern ends with the opening quote of the message, so it fixes the result as false
    // followed by text.
    EXPECT_NE(failed->find(R"("paramValues":[false,")"), std::string::npos) << *failed;
    EXPECT_NE(failed->find("编译有错误！"), std::string::npos) << *failed;
    EXPECT_TRUE(Callbacks().empty()) << "no callback without a call number";
}

}  // namespace
