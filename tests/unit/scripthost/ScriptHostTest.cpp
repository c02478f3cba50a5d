// The script host as its users drive it: fill the script, compile, run, call, read the messages.
#include <gtest/gtest.h>

#include <sstream>

#include "Hostcore/script/uPSScriptMain.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"

namespace {

// Drives the script host from outside: set the text, compile, execute, call script routines by
// name, then read the collected messages. Host joins a manager to a headless window, and Load
// covers the first two steps. The manager adds its results to sMessage as lines ending in CR LF,
// which Lines splits for comparison with the constants below. Callbacks and the message box sink
// let a test see what a script did. The last test replaces the headless window with a real form.
const std::string kCompiled = "成功编译结束！";
const std::string kCompileFailed = "编译有错误！";
const std::string kExecuted = "成功执行完成！";

// Splits at CR LF and leaves the ending out, so two ended lines give two items and an empty text
// gives none. An unended tail is reported as a failure and dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        auto e = text.find("\r\n", p);
        EXPECT_NE(e, std::string::npos) << "every message line ends with CR LF";
        // EXPECT_NE does not leave the function, so this break is needed: npos + 2 wraps to 1 and
        // the loop would start over near the beginning.
        if (e == std::string::npos) break;
        out.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return out;
}

struct Host {
    std::shared_ptr<script::HeadlessScriptWindow> window = std::make_shared<script::HeadlessScriptWindow>();
    // Must stay below window, because members are initialised in declaration order and this one is
    // built from it.
    TPSScriptMgnt mgnt{window};
    bool Load(const std::string& text) {
        mgnt.SetScriptText(text);
        return mgnt.Compile();
    }
    // From now on keeps the last text the script hands to ExcuteJavaScript, answering success.
    std::string sent;
    // The callback captures this, so the Host must stay at the same address while scripts run. A
    // later call from the script overwrites sent.
    void CatchJavaScript() {
        mgnt.OnExcuteJavaScript = [this](const std::string& s) {
            sent = s;
            return true;
        };
    }
};

TEST(ScriptHost, EmptyMainBlockCompilesAndRuns) {
    Host h;
    ASSERT_TRUE(h.Load("begin\nend."));
    EXPECT_EQ(Lines(h.mgnt.sMessage()), std::vector<std::string>{kCompiled});
    ASSERT_TRUE(h.mgnt.Execute());
    EXPECT_EQ(Lines(h.mgnt.sMessage()), (std::vector<std::string>{kCompiled, kExecuted}));
}

TEST(ScriptHost, SyntaxErrorFailsTheCompileWithThePosition) {
    Host h;
    EXPECT_FALSE(h.Load("begin\n  x := ;\nend."));
    auto lines = Lines(h.mgnt.sMessage());
    ASSERT_EQ(lines.size(), 2u);
    // The position is row and column, both from 1: x stands after two blanks on the second line.
    // The detailed message comes first and the summary last.
    EXPECT_EQ(lines[0], "[Error] (2:3): Unknown identifier 'x'");
    EXPECT_EQ(lines.back(), kCompileFailed);
}

TEST(ScriptHost, DivisionByZeroEndsWithTheRuntimeErrorLine) {
    Host h;
    ASSERT_TRUE(h.Load("var a, b: Integer;\nbegin\n  b := 0;\n  a := 10 div b;\nend."));
    EXPECT_FALSE(h.mgnt.Execute());
    auto lines = Lines(h.mgnt.sMessage());
    ASSERT_EQ(lines.size(), 2u);
    // The name is empty: the prefix runs straight into the row's parenthesis.
    EXPECT_EQ(lines.back().rfind("[Runtime error] (4:3), bytecode(0:", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("): Division by zero"), std::string::npos) << lines.back();
}

TEST(ScriptHost, CompileClearsWhatThePreviousRunsLeft) {
    Host h;
    ASSERT_TRUE(h.Load("begin end."));
    ASSERT_TRUE(h.mgnt.Execute());
    ASSERT_TRUE(h.mgnt.Execute());
    // One line from Compile and one from each of the two runs; compiling again starts the list
    // anew.
    EXPECT_EQ(Lines(h.mgnt.sMessage()).size(), 3u);
    ASSERT_TRUE(h.mgnt.Compile());
    EXPECT_EQ(Lines(h.mgnt.sMessage()), std::vector<std::string>{kCompiled});
}

TEST(ScriptHost, ExcuteJavaScriptReachesTheCallbackOrNothing) {
    Host h;
    ASSERT_TRUE(h.Load("begin\n  ExcuteJavaScript('alert(1)');\n  ExcuteJavaScript('document.title = ''t''');\nend."));
    EXPECT_TRUE(h.mgnt.Execute());  // no callback: nothing happens
    std::vector<std::string> sent;
    h.mgnt.OnExcuteJavaScript = [&](const std::string& s) {
        sent.push_back(s);
        // Answering false does not stop the script: both calls arrive and Execute still succeeds.
        return false;
    };
    EXPECT_TRUE(h.mgnt.Execute());
    EXPECT_EQ(sent, (std::vector<std::string>{"alert(1)", "document.title = 't'"}));
}

TEST(ScriptHost, SelfIsTheWindowAndApplicationTheApplicationObject) {
    Host h;
    h.window->SetCaption("before");
    ASSERT_TRUE(h.Load("begin\n  Self.Caption := Self.Caption + ' and after';\n  Self.Width := 640;\n"
                       "  Application.Title := 'script title';\n  if Application.Title <> 'script title' then raise Exception.Create('title');\nend."));
    ASSERT_TRUE(h.mgnt.Execute()) << h.mgnt.sMessage();
    EXPECT_EQ(h.window->Caption(), "before and after");
    EXPECT_EQ(h.window->Width(), 640);
    EXPECT_EQ(script::GetScriptApplication()->Title(), "script title");
    // The application object is reached through a free function and not through Host, so it is
    // reset here and not left to h.
    script::SetScriptApplication(nullptr);
}

TEST(ScriptHost, HwndAndMakeIntAtomWAreTypeNames) {
    Host h;
    ASSERT_TRUE(h.Load("var w: HWND; h: HINST; a: MakeIntAtomW; b: MakeIntAtomA; c: MakeIntAtom; p: PAnsiChar;\n"
                       "begin\n  w := 4000000000;\n  a := 'atom';\n  p := a;\n  if (w <> 4000000000) or (p <> 'atom') then raise Exception.Create('x');\nend."))
        << h.mgnt.sMessage();
    EXPECT_TRUE(h.mgnt.Execute()) << h.mgnt.sMessage();
}

TEST(ScriptHost, CallProcPassesParameterListsBothWays) {
    Host h;
    ASSERT_TRUE(h.Load(R"(var calls: Integer;
function Sum(input, output: TCorvaneParams): Variant;
var i: Integer; total: Double;
begin
  Inc(calls);
  total := 0;
  for i := 0 to input.Count - 1 do total := total + input.GetV(i);
  output.AddV(total);
  output.AddV('calls=' + IntToStr(calls));
  if output.Count > 2 then output.SetV(0, 'replaced');
  Result := input.Count;
end;
begin
end.)")) << h.mgnt.sMessage();
    ASSERT_TRUE(h.mgnt.Execute());
    TCorvaneParams in, out;
    in.AddV(TVariantValue::Int(2));
    in.AddV(TVariantValue::Real(0.5));
    // The list starts with no output, so the two AddV calls leave a count of 2 and SetV is
    // skipped. Item 0 is 2 + 0.5 = 2.5.
    TVariantValue r = h.mgnt.CallProc("Sum", &in, &out);
    EXPECT_EQ(r.VInteger, 2);
    ASSERT_EQ(out.Count(), 2);
    EXPECT_DOUBLE_EQ(out.GetV(0).VDouble, 2.5);
    EXPECT_EQ(out.GetV(1).VText, "calls=1");
    // The lower-case name finds the same function. out still holds two items, so this call makes
    // four: the count is above 2, item 0 is replaced and the new text sits at index 3. The script
    // global calls has kept its value and reaches 2.
    h.mgnt.CallProc("sum", &in, &out);
    EXPECT_EQ(out.GetV(0).VText, "replaced");
    EXPECT_EQ(out.GetV(3).VText, "calls=2");
}

TEST(ScriptHost, CallProcOfAMissingNameFails) {
    Host h;
    ASSERT_TRUE(h.Load("procedure Present(a, b: TCorvaneParams); begin end;\nbegin end."));
    ASSERT_TRUE(h.mgnt.Execute());
    TCorvaneParams in, out;
    try {
        h.mgnt.CallProc("Absent", &in, &out);
        // Without this line the test would pass when no exception is thrown.
        FAIL() << "no error";
    } catch (const ECorvane& e) {
        EXPECT_STREQ(e.what(), "Unable to call Absent in Script");
    }
    // A failed lookup leaves the compiled script usable.
    EXPECT_NO_THROW(h.mgnt.CallProc("Present", &in, &out));
}

TEST(ScriptHost, ErrorsInsideCallProcFailTheCall) {
    Host h;
    ASSERT_TRUE(h.Load("procedure Bad(a, b: TCorvaneParams); begin b.AddV(a.GetV(5)); end;\nbegin end."));
    ASSERT_TRUE(h.mgnt.Execute());
    TCorvaneParams in, out;
    EXPECT_THROW(h.mgnt.CallProc("Bad", &in, &out), ECorvane);
    // GetV(5) on the empty input raises before AddV is reached, so nothing was added.
    EXPECT_EQ(out.Count(), 0);
}

TEST(CorvaneParams, BoundsAreCheckedInHostCodeAndInScripts) {
    TCorvaneParams p;
    p.AddV(TVariantValue::Int(1));
    p.AddV(TVariantValue::Text("two"));
    EXPECT_EQ(p.Count(), 2);
    // Two items make 0 and 1 the valid indexes, so 2 is the first one past the end.
    EXPECT_THROW(p.GetV(2), ECorvane);
    EXPECT_THROW(p.GetV(-1), ECorvane);
    EXPECT_THROW(p.SetV(2, TVariantValue::Int(0)), ECorvane);
    // Values are copies.
    TVariantValue v = p.GetV(1);
    v.VText = "changed";
    EXPECT_EQ(p.GetV(1).VText, "two");

    Host h;
    ASSERT_TRUE(h.Load("var p: TCorvaneParams;\nbegin\n  p := TCorvaneParams.Create;\n  p.AddV(1);\n  p.AddV('x');\n"
                       "  if p.Count <> 2 then Exit;\n  p.GetV(2);\nend."));
    EXPECT_FALSE(h.mgnt.Execute());
    auto lines = Lines(h.mgnt.sMessage());
    EXPECT_EQ(lines.back().rfind("[Runtime error] (7:3), bytecode(0:", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("Index out of bounds (2)"), std::string::npos);
}

TEST(ScriptHost, AppendScriptAddsTheWholeStreamAsOneItem) {
    Host h;
    h.mgnt.SetScriptText("var n: Integer;");
    std::stringstream part("begin\r\n  n := 3;\r\n  ExcuteJavaScript(IntToStr(n));\r\nend.");
    // Ten characters in lies just after the first n, so reading from there would lose begin and
    // the compile would fail.
    part.seekg(10);  // read from the start whatever the position
    h.mgnt.AppendScript(part);
    // The four lines of the stream count as one item beside the existing declaration.
    ASSERT_EQ(h.mgnt.Script().size(), 2u);
    ASSERT_TRUE(h.mgnt.Compile()) << h.mgnt.sMessage();
    h.CatchJavaScript();
    ASSERT_TRUE(h.mgnt.Execute());
    EXPECT_EQ(h.sent, "3");
}

TEST(ScriptHost, DialogsGoThroughTheMessageBoxSink) {
    std::vector<platform::MessageBoxRequest> shown;
    // The sink stands in for the user and answers No to whatever is shown; the script sees that
    // answer as mrNo.
    platform::SetMessageBoxSink([&](const platform::MessageBoxRequest& r) {
        shown.push_back(r);
        return platform::IDNO;
    });
    Host h;
    ASSERT_TRUE(h.Load("uses Dialogs;\nbegin\n  ShowMessage('hello');\n"
                       "  if MessageDlg('sure?', mtConfirmation, [mbYes, mbNo], 0) = mrNo then ExcuteJavaScript('no');\nend."))
        << h.mgnt.sMessage();
    h.CatchJavaScript();
    EXPECT_TRUE(h.mgnt.Execute());
    // Removed before the assertions, because a failing ASSERT returns at once and would leave a
    // sink that refers to the destroyed vector.
    platform::SetMessageBoxSink(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "hello");
    EXPECT_EQ(shown[1].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_EQ(h.sent, "no");
}

TEST(ScriptHost, LibrariesNamedWithoutAPathComeFromTheProgramFolder) {
    Host h;
    // The import names a routine and a library without a folder, so the library must be found by
    // the host; 2 + 3 = 5 shows that the call reached it and returned a value.
    ASSERT_TRUE(h.Load("function AddInts(a, b: Integer): Integer; external 'AddInts@ScriptDll.dll';\n"
                       "begin\n  ExcuteJavaScript(IntToStr(AddInts(2, 3)));\nend."))
        << h.mgnt.sMessage();
    h.CatchJavaScript();
    ASSERT_TRUE(h.mgnt.Execute()) << h.mgnt.sMessage();
    EXPECT_EQ(h.sent, "5");
}

}  // namespace

#include "Hostcore/script/UiScriptWindow.h"

namespace {

TEST(ScriptHost, SelfIsAFormOfTheUiLayer) {
    auto* form = new ui::TForm(&ui::Application());
    form->SetCaption("ui form");
    {
        TPSScriptMgnt mgnt(form);
        mgnt.SetScriptText("begin\n  Self.Caption := Self.Caption + '!';\n  Self.SetBounds(10, 20, 300, 200);\n"
                           "  Application.Title := 'from script';\nend.");
        ASSERT_TRUE(mgnt.Compile()) << mgnt.sMessage();
        ASSERT_TRUE(mgnt.Execute()) << mgnt.sMessage();
    }
    EXPECT_EQ(form->Caption(), "ui form!");
    EXPECT_EQ(form->Width(), 300);
    // SetBounds takes left, top, width and height, so 20 is the top and 300 the width.
    EXPECT_EQ(form->Top(), 20);
    EXPECT_EQ(ui::Application().Title(), "from script");
    delete form;
    script::SetScriptApplication(nullptr);
}

}  // namespace
