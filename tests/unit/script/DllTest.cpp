// `external 'function@library'` calls into a real shared library built beside the tests.
#include <gtest/gtest.h>

#include "RunScript.h"
#include "script/Dll.h"

#ifndef SCRIPT_DLL_DIR
#error "the test library's folder is needed"
#endif

namespace {

// The folder has to be absolute, as relative ones are skipped when a library is looked up. The
// engine ends with this call, so tests judge only the returned record.
ScriptRun RunWithLibrary(const std::string& source) {
    script::ScriptEngine e;
    e.RT().libraryFolders = {SCRIPT_DLL_DIR};
    return RunProgram(source, &e);
}

// Mixed interleaves integers, reals and a text, so an argument passed in the wrong place would
// change its 25. Twice must write through to the script's variable, turning 21 into 42, and Half
// takes the integer 5 as a Single.
TEST(DllCalls, PassIntegersRealsTextsAndVarParameters) {
    ScriptRun r = RunWithLibrary(R"(
function AddInts(a, b: Integer): Integer; external 'AddInts@ScriptDll.dll' cdecl;
function Scale(x: Double; factor: Integer): Double; external 'Scale@ScriptDll.dll';
function Half(x: Single): Single; external 'Half@ScriptDll.dll' stdcall;
function Greet(name: PAnsiChar): PAnsiChar; external 'Greet@ScriptDll.dll';
procedure Twice(var v: Integer); external 'Twice@ScriptDll.dll';
function Mixed(a: Integer; b: Double; s: PChar; c: Double; d: Integer): Int64; external 'Mixed@ScriptDll.dll';
function IsPositive(v: Integer): Boolean; external 'IsPositive@ScriptDll.dll';
var n: Integer;
begin
  WriteLn(AddInts(40, 2), ' ', Scale(1.5, 4):0:1, ' ', Half(5):0:2);
  WriteLn(Greet('script'));
  n := 21;
  Twice(n);
  WriteLn(n, ' ', Mixed(1, 2.5, 'abcd', 4.0, 10), ' ', IsPositive(-3), ' ', IsPositive(3));
end.)");
    ASSERT_TRUE(r.compiled) << r.compileError.text;
    ASSERT_TRUE(r.ran) << r.runError.message;
    EXPECT_EQ(r.output, "42 6.0 2.50\nHello, script!\n42 25 FALSE TRUE\n");
}

TEST(DllCalls, FailAsRuntimeErrorsWhenLibraryOrFunctionIsMissing) {
    struct Case {
        const char* decl;
        const char* message;
    } cases[] = {
        {"function F: Integer; external 'AddInts@NoSuchLib.dll';", "Could not call proc AddInts: library libNoSuchLib.so not found"},
        {"function F: Integer; external 'NoSuchFunction@ScriptDll.dll';", "Could not call proc NoSuchFunction: no such function in "},
        {"function F: Integer; external 'AddInts@../ScriptDll.dll';", "Could not call proc AddInts: library path may not contain '..'"},
    };
    for (auto& c : cases) {
        // Declaration, "begin" and the call take one line each, hence row 3 below. Compilation
        // succeeds because the library is looked up only when F is called.
        ScriptRun r = RunWithLibrary(std::string(c.decl) + "\nbegin\n  WriteLn(F);\nend.");
        ASSERT_TRUE(r.compiled) << r.compileError.text;
        ASSERT_FALSE(r.ran);
        // Only the start is compared, since the message for a missing function goes on after "in
        // ". The messages name the external function, not the script's F.
        EXPECT_EQ(r.runError.message.rfind(c.message, 0), 0u) << r.runError.message;
        EXPECT_EQ(r.runError.row, 3);
    }
}

TEST(DllCalls, RefuseSignaturesThatCannotCrossTheBoundary) {
    ScriptRun r = RunWithLibrary("type R = record a: Integer; end;\nprocedure P(x: R); external 'P@ScriptDll.dll';\nbegin end.");
    ASSERT_FALSE(r.compiled);
    EXPECT_EQ(r.compileError.text, "Parameter type of 'x' cannot be passed to a library");
    // Seven integers are refused at compile time, while the five parameters of Mixed above are
    // accepted.
    r = RunWithLibrary("procedure P(a, b, c, d, e, f, g: Integer); external 'P@ScriptDll.dll';\nbegin end.");
    ASSERT_FALSE(r.compiled);
    EXPECT_EQ(r.compileError.text, "Too many parameters for a library call");
}

TEST(DllCalls, LoadOnlyFromAbsolutePaths) {
    std::string why;
    // A bare name is found in the given folders only; relative folders are ignored.
    EXPECT_EQ(script::ResolveLibraryPath("ScriptDll.dll", {"relative/dir", SCRIPT_DLL_DIR}, why),
              std::string(SCRIPT_DLL_DIR) + "/libScriptDll.so");
    // "." is dropped like any relative folder, so the working directory never decides which
    // library is loaded.
    EXPECT_EQ(script::ResolveLibraryPath("ScriptDll.dll", {"."}, why), "");
    // An absolute path needs no folder list, and a name already in the lib*.so form is kept as it
    // is.
    EXPECT_EQ(script::ResolveLibraryPath(std::string(SCRIPT_DLL_DIR) + "/libScriptDll.so", {}, why),
              std::string(SCRIPT_DLL_DIR) + "/libScriptDll.so");
}

}  // namespace
