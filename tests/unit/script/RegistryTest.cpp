// TRegistry of scripts writes the same store the rest of the system reads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RunScript.h"
#include "unit/platform_services/TempDir.h"
#include "platform/Registry.h"

namespace {

// Checks that registry values cross between scripts and host code in both directions, and that an
// unsupported root key raises a script error. The fixture points two environment variables at
// folders inside its own TempDir before the test body runs; the body then uses platform::Registry
// on one side and a script's TRegistry on the other.
class ScriptRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 1 replaces a value the environment already has, so the user's own
        // configuration folder is not used.
        setenv("XDG_CONFIG_HOME", (tmp_ / "config").c_str(), 1);
        setenv("CORVANE_SYSTEM_ROOT", (tmp_ / "root").c_str(), 1);
    }
    TempDir tmp_;
};

TEST_F(ScriptRegistry, WritesAndReadsKeysAndValues) {
    platform::Registry hklm(platform::RegHive::LocalMachine);
    // Written by the host so that the script's HKEY_LOCAL_MACHINE part has something to read.
    hklm.WriteString("Software\\Corvane", "InstallDir", "/opt/corvane");
    ScriptRun r = RunProgram(R"(uses Registry, Classes;
var reg: TRegistry; names: TStringList;
begin
  reg := TRegistry.Create;
  try
    reg.RootKey := HKEY_CURRENT_USER;
    if reg.OpenKey('\Software\Corvane\Script', True) then
    begin
      reg.WriteString('Name', 'value one');
      reg.WriteInteger('Count', 42);
      reg.WriteBool('Enabled', True);
      WriteLn(reg.ReadString('Name'), ' ', reg.ReadInteger('Count'), ' ', reg.ReadBool('Enabled'), ' [', reg.ReadString('Missing'), ']');
      WriteLn(reg.ValueExists('count'), ' ', reg.DeleteValue('Enabled'), ' ', reg.ValueExists('Enabled'));
      reg.CloseKey;
    end;
    WriteLn(reg.OpenKey('Software\NotThere', False), ' ', reg.KeyExists('Software\Corvane\Script'));
    reg.RootKey := HKEY_LOCAL_MACHINE;
    if reg.OpenKeyReadOnly('Software\Corvane') then WriteLn(reg.ReadString('InstallDir'));
    names := TStringList.Create;
    reg.GetValueNames(names);
    WriteLn(names.CommaText);
    try
      reg.ReadInteger('InstallDir');
    except
      on E: ERegistryException do WriteLn(E.Message);
    end;
  finally
    reg.Free;
  end;
end.)");
    ASSERT_TRUE(r.compiled) << r.compileError.row << ":" << r.compileError.col << " " << r.compileError.text;
    ASSERT_TRUE(r.ran) << r.runError.message;
    // ValueExists('count') finds Count, so value names ignore case. Opening NotThere with False
    // reports FALSE instead of creating the key.
    EXPECT_EQ(r.output,
              "value one 42 TRUE []\nTRUE TRUE FALSE\nFALSE TRUE\n/opt/corvane\nInstallDir\nInvalid data type for 'InstallDir'\n");
    platform::Registry hkcu(platform::RegHive::CurrentUser);
    // value_or turns a missing value into an empty string, which fails the comparison instead of
    // throwing.
    EXPECT_EQ(hkcu.ReadString("Software\\Corvane\\Script", "Name").value_or(""), "value one");
    EXPECT_EQ(hkcu.ReadDWord("Software\\Corvane\\Script", "Count").value_or(0), 42u);
}

TEST_F(ScriptRegistry, OtherRootKeysFailClearly) {
    ScriptRun r = RunProgram("uses Registry;\nvar reg: TRegistry;\nbegin\n  reg := TRegistry.Create;\n  reg.RootKey := HKEY_CLASSES_ROOT;\n  reg.OpenKey('x', True);\nend.");
    ASSERT_TRUE(r.compiled);
    ASSERT_FALSE(r.ran);
    EXPECT_EQ(r.runError.className, "ERegistryException");
    // Row 6 is the OpenKey call: assigning RootKey on row 5 is accepted, and the error comes when
    // the key is opened.
    EXPECT_EQ(r.runError.row, 6);
}

}  // namespace
