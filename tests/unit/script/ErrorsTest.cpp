// Compile errors carry the row and column of the fault; runtime errors the position of the
// statement that failed, and scripts never take the host down.
#include <gtest/gtest.h>

#include "RunScript.h"

namespace {

// One faulty program and the exact report expected for it. Rows and columns count from 1, and name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct CompileCase {
    const char* name;
    const char* source;
    int row, col;
    const char* text;
};

// The column depends on the kind of fault. A missing token is reported where the next one starts:
// in MissingSemicolon that is the second "i", row 4 column 3. A type mismatch points at the start
// of the assignment, a wrong argument count at the routine's name, and an unsuitable var argument
// at the argument itself, column 5 in "  P(1 + 2)". Columns count characters, not bytes, and a
// byte order mark counts as none, so in "begin Undeclared" the name is at 7.
const CompileCase kCompileErrors[] = {
    {"MissingSemicolon", "var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.", 4, 3, "';' expected"},
    {"UnknownIdentifier", "begin\n  WriteLn(Undeclared);\nend.", 2, 11, "Unknown identifier 'undeclared'"},
    {"TypeMismatch", "var i: Integer;\nbegin\n  i := 'text';\nend.", 3, 3, "Type mismatch"},
    {"RealToInteger", "var i: Integer;\nbegin\n  i := 2.5;\nend.", 3, 3, "Type mismatch"},
    {"WrongArgumentCount", "procedure P(a: Integer); begin end;\nbegin\n  P(1, 2);\nend.", 3, 3,
     "Invalid number of parameters in call of 'p'"},
    {"VarParameterNeedsVariable", "procedure P(var a: Integer); begin end;\nbegin\n  P(1 + 2);\nend.", 3, 5,
     "Variable expected"},
    {"UnterminatedString", "begin\n  WriteLn('abc);\nend.", 2, 11, "Unterminated string"},
    {"BreakOutsideLoop", "begin\n  Break;\nend.", 2, 3, "'break' outside of a loop"},
    {"MissingFinalDot", "begin\nend", 2, 4, "'.' expected"},
    {"UnendedLabelSection", "label\n  A\nend", 3, 4, "';' expected"},
    {"DuplicateIdentifier", "var a: Integer;\n    a: string;\nbegin end.", 2, 5, "Duplicate identifier 'a'"},
    {"UnsatisfiedForward", "procedure P; forward;\nbegin\nend.", 1, 11, "Unsatisfied forward declaration of 'p'"},
    {"UnknownUnit", "uses Classes, NoSuchUnit;\nbegin end.", 1, 15, "Unknown unit 'nosuchunit'"},
    {"ConditionMustBeBoolean", "begin\n  if 1 then;\nend.", 2, 6, "Boolean expression expected"},
    {"NonAsciiCharacterQuotedWhole", "var x: Integer;\nbegin\n  x := 1 \u20AC 2;\nend.", 3, 10, "Invalid character '\u20AC'"},
    {"ByteOrderMarkTakesNoColumn", "\xEF\xBB\xBF" "begin Undeclared; end.", 1, 7, "Unknown identifier 'undeclared'"},
    {"DefaultThenNoDefault", "procedure P(a: Integer = 1; b: Integer);\nbegin end;\nbegin end.", 1, 29,
     "Default parameter required for 'b'"},
    {"DefaultForVarParameter", "procedure P(var a: Integer = 1);\nbegin end;\nbegin end.", 1, 30,
     "Default values can only be specified for value and const parameters"},
    {"DefaultForSeveralNames", "procedure P(a, b: Integer = 1);\nbegin end;\nbegin end.", 1, 29,
     "Default value can only be assigned to one parameter"},
    {"DefaultNotConstant", "var g: Integer;\nprocedure P(a: Integer = g);\nbegin end;\nbegin end.", 2, 26,
     "Constant expression expected"},
    {"TooManyArgumentsDespiteDefaults", "procedure P(a: Integer = 1);\nbegin end;\nbegin\n  P(1, 2);\nend.", 4, 3,
     "Invalid number of parameters in call of 'p'"},
    {"CopyOfAStringNeedsAnIndex", "var s: string;\nbegin\n  s := Copy(s);\nend.", 3, 8,
     "Invalid number of parameters in call of 'Copy'"},
    {"ReadOnlyProperty", "var s: TStringList;\nbegin\n  s := TStringList.Create;\n  s.Count := 3;\nend.", 4, 3,
     "Property 'Count' is read-only"},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.name; }

class CompileErrors : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileErrors, ReportRowColumnAndText) {
    const CompileCase& c = GetParam();
    ScriptRun r = RunProgram(c.source);
    // Stops here if the program compiled, as the error fields then describe nothing.
    ASSERT_FALSE(r.compiled);
    EXPECT_EQ(r.compileError.row, c.row);
    EXPECT_EQ(r.compileError.col, c.col);
    EXPECT_EQ(r.compileError.text, c.text);
}

// The generator puts the case's name in place of an index, giving for example
// Suite/CompileErrors.ReportRowColumnAndText/TypeMismatch. Cases can thus be filtered by name, and
// reordering the table renames no test.
INSTANTIATE_TEST_SUITE_P(Suite, CompileErrors, ::testing::ValuesIn(kCompileErrors),
                         [](const ::testing::TestParamInfo<CompileCase>& i) { return std::string(i.param.name); });

// A program that must compile and then fail. The position is that of the failing statement, not of
// the operator or call inside it, and className is the script exception class that the failure is
// reported as.
struct RuntimeCase {
    const char* name;
    const char* source;
    int row, col;
    const char* className;
    const char* message;
    const char* output;  // written before the failure
};

// In DivisionByZero the "div" stands further right, yet column 3 is expected, where the assignment
// starts. Its output "before" without "after" shows that earlier writes are kept and nothing runs
// past the fault. Inside a routine the innermost statement counts: ConversionInsideRoutine reports
// row 3 in P, not the call in row 7. A freed object and one never created give the same message.
// The Round and Trunc cases use values outside Int64, whose limit is about 9.2e18.
const RuntimeCase kRuntimeErrors[] = {
    {"DivisionByZero", "var a, b: Integer;\nbegin\n  a := 1; b := 0;\n  WriteLn('before');\n  a := a div b;\n  WriteLn('after');\nend.",
     5, 3, "EDivByZero", "Division by zero", "before\n"},
    {"RealDivisionByZero", "var x: Double;\nbegin\n  x := 0;\n  x := 1 / x;\nend.", 4, 3, "EZeroDivide",
     "Floating point division by zero", ""},
    {"IndexOutOfBounds", "var a: array[1..3] of Integer; i: Integer;\nbegin\n  i := 4;\n  a[i] := 1;\nend.", 4, 3,
     "ERangeError", "Index out of bounds (4)", ""},
    {"StringIndexOutOfBounds", "var s: string; c: Char;\nbegin\n  s := 'ab';\n  c := s[3];\nend.", 4, 3,
     "ERangeError", "Index out of bounds (3)", ""},
    {"ConversionInsideRoutine", "procedure P;\nbegin\n  WriteLn(StrToInt('x1'));\nend;\nbegin\n  P;\nend.", 3, 3,
     "EConvertError", "'x1' is not a valid integer value", ""},
    {"UnhandledScriptException", "begin\n  raise Exception.Create('custom failure');\nend.", 2, 3, "Exception",
     "custom failure", ""},
    {"UseAfterFree", "var s: TStringList;\nbegin\n  s := TStringList.Create;\n  s.Free;\n  s.Add('x');\nend.", 5, 3,
     "EAccessViolation", "Access violation: the object is nil or freed", ""},
    {"NilObject", "var s: TStringList;\nbegin\n  s.Add('x');\nend.", 3, 3, "EAccessViolation",
     "Access violation: the object is nil or freed", ""},
    {"EndlessRecursion", "procedure P(n: Integer);\nbegin\n  P(n + 1);\nend;\nbegin\n  P(0);\nend.", 3, 3, "EStackOverflow",
     "Stack overflow", ""},
    {"ListIndex", "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  WriteLn(l[0]);\nend.", 4, 3,
     "EStringListError", "List index out of bounds (0)", ""},
    {"ComObjectUnavailable", "uses ComObj;\nvar v: Variant;\nbegin\n  v := CreateOleObject('Word.Application');\nend.", 4, 3,
     "EOleSysError", "COM objects are not available on this system (Word.Application)", ""},
    {"RoundBeyondInt64", "var i: Int64;\nbegin\n  i := 1;\n  i := Round(1e300);\nend.", 4, 3, "EInvalidOp",
     "Invalid floating point operation", ""},
    {"TruncBeyondInt64", "var i: Int64;\nbegin\n  i := 1;\n  i := Trunc(-1e19);\nend.", 4, 3, "EInvalidOp",
     "Invalid floating point operation", ""},
    {"ControlWithoutWindowSystem", "uses StdCtrls;\nvar e: TEdit;\nbegin\n  e := TEdit.Create(nil);\nend.", 4, 3,
     "ENotSupported", "TEdit needs a window system, which scripts do not create controls in", ""},
    {"DataSetWithoutDatabase", "uses DB;\nvar d: TDataSet;\nbegin\n  d := TDataSet.Create(nil);\nend.", 4, 3,
     "EDatabaseError", "TDataSet needs a database system, which is not available", ""},
};

void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.name; }

class RuntimeErrors : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(RuntimeErrors, StopTheScriptAtTheFailingStatement) {
    const RuntimeCase& c = GetParam();
    ScriptRun r = RunProgram(c.source);
    // A compile failure would also leave ran false, so it is ruled out first, with its position in
    // the message.
    ASSERT_TRUE(r.compiled) << r.compileError.row << ":" << r.compileError.col << " " << r.compileError.text;
    ASSERT_FALSE(r.ran);
    EXPECT_EQ(r.runError.row, c.row);
    EXPECT_EQ(r.runError.col, c.col);
    EXPECT_EQ(r.runError.className, c.className);
    EXPECT_EQ(r.runError.message, c.message);
    EXPECT_EQ(r.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Suite, RuntimeErrors, ::testing::ValuesIn(kRuntimeErrors),
                         [](const ::testing::TestParamInfo<RuntimeCase>& i) { return std::string(i.param.name); });

// A plain TEST may share the name of the fixture above, because the parameterised tests are
// registered under Suite/RuntimeErrors. A is called first and returns normally, so the number 2
// identifies the routine that failed rather than the first one entered.
TEST(RuntimeErrors, NameTheRoutineTheyHappenedIn) {
    script::ScriptEngine e;
    ScriptRun r = RunProgram("procedure A; begin end;\nprocedure B;\nvar z: Integer;\nbegin\n  z := 0;\n  z := 5 mod z;\nend;\nbegin\n  A;\n  B;\nend.", &e);
    ASSERT_FALSE(r.ran);
    EXPECT_EQ(r.runError.proc, 2);  // main block 0, A 1, B 2
    EXPECT_GT(r.runError.pos, 0);
}

// The main block leaves counter at 10 and the engine keeps it between calls: Bump(5) gives 15,
// then BUMP(1) gives 16, which also shows that names ignore case. Scale(4) fills in its default of
// 3 and gives 12. An argument without a default must be passed, so Bump with none throws, as does
// an unknown name; HasRoutine answers without throwing.
TEST(Engine, CallsRoutinesAfterTheMainBlockWithItsGlobals) {
    script::ScriptEngine e;
    ScriptRun r = RunProgram("var counter: Integer;\nfunction Bump(by: Integer): Integer;\nbegin\n  counter := counter + by;\n  Result := counter;\nend;\n"
                             "function Scale(n: Integer; by: Integer = 3): Integer; begin Result := n * by; end;\n"
                             "procedure Swap(var a, b: string); var t: string; begin t := a; a := b; b := t; end;\nbegin\n  counter := 10;\nend.",
                             &e);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(e.Call("Bump", {script::Value::Int(5)}).i, 15);
    EXPECT_EQ(e.Call("BUMP", {script::Value::Int(1)}).i, 16);
    EXPECT_FALSE(e.HasRoutine("Missing"));
    EXPECT_THROW(e.Call("Missing", {}), script::ScriptError);
    EXPECT_THROW(e.Call("Bump", {}), script::ScriptError);
    EXPECT_EQ(e.Call("Scale", {script::Value::Int(4)}).i, 12);
    EXPECT_EQ(e.Call("Scale", {script::Value::Int(4), script::Value::Int(5)}).i, 20);
    script::Value a = script::Value::Str("left"), b = script::Value::Str("right");
    // RefTo takes the address of the host's own values, so a and b must outlive the call. The
    // routine's assignments to its var parameters show up in them afterwards.
    e.Call("Swap", {script::Value::RefTo(&a), script::Value::RefTo(&b)});
    EXPECT_EQ(a.S(), "right");
    EXPECT_EQ(b.S(), "left");
}

TEST(Engine, RunsTheMainBlockAgainFromFreshGlobals) {
    script::ScriptEngine e;
    ScriptRun r = RunProgram("var n: Integer;\nbegin\n  n := n + 1;\n  WriteLn(n);\nend.", &e);
    ASSERT_TRUE(r.ran);
    script::ScriptError err("", "");
    ASSERT_TRUE(e.Execute(err));
    EXPECT_EQ(r.output, "1\n1\n");
}

}  // namespace

namespace {

// Two kinds of depth are tried: brackets and blocks that nest in the source, and a flat sum of
// 20000 additions, which nests nowhere in the text yet gets its own message. Each must end as an
// ordinary compile error.
TEST(CompileErrors, ExcessiveNestingIsRefusedNotACrash) {
    std::string parens = "var x: Integer;\nbegin\n  x := " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";\nend.";
    std::string sum = "var x: Integer;\nbegin\n  x := 1";
    for (int k = 0; k < 20000; ++k) sum += " + x";
    sum += ";\nend.";
    std::string blocks = "begin\n";
    for (int k = 0; k < 5000; ++k) blocks += "begin ";
    for (int k = 0; k < 5000; ++k) blocks += "end; ";
    blocks += "\nend.";
    struct {
        // Refers to the strings above instead of copying them, so they must outlive the table.
        const std::string& source;
        const char* text;
    } cases[] = {{parens, "Nesting too deep"}, {sum, "Expression too complex"}, {blocks, "Nesting too deep"}};
    for (auto& c : cases) {
        ScriptRun r = RunProgram(c.source);
        ASSERT_FALSE(r.compiled);
        EXPECT_EQ(r.compileError.text, c.text);
        EXPECT_EQ(r.compileError.row, 3 - (c.source == blocks ? 1 : 0));
    }
    // Below the bounds such programs compile and run.
    std::string fine = "var x: Integer;\nbegin\n  x := 1";
    // 500 additions to the initial 1 make 501, so the bound must leave room for sums of this
    // length.
    for (int k = 0; k < 500; ++k) fine += " + 1";
    fine += ";\n  WriteLn(x);\nend.";
    ScriptRun r = RunProgram(fine);
    ASSERT_TRUE(r.ran) << r.compileError.text;
    EXPECT_EQ(r.output, "501\n");
}

}  // namespace
