// File routines and file streams of scripts on a real temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RunScript.h"
#include "unit/platform_services/TempDir.h"

namespace {

class ScriptFiles : public ::testing::Test {
protected:
    // The program with DIR replaced by the folder.
    ScriptRun Run(std::string source) {
        // The search resumes behind the inserted path, so a folder whose own name contains "DIR"
        // is not replaced again, which would never end. Matching is by exact case: names such as
        // DirectoryExists stay intact, but a script may write DIR only where it means the folder.
        for (auto p = source.find("DIR"); p != std::string::npos; p = source.find("DIR", p + tmp_.path().size()))
            source.replace(p, 3, tmp_.path());
        return RunProgram(source);
    }
    TempDir tmp_;
};

TEST_F(ScriptFiles, StreamsStringListsAndFileRoutinesMeet) {
    ScriptRun r = Run(R"(uses Classes, SysUtils;
var fs: TFileStream; sl: TStringList; s: string;
begin
  WriteLn(ForceDirectories('DIR/sub/deeper'), ' ', DirectoryExists('DIR/sub/deeper'));
  fs := TFileStream.Create('DIR/sub/data.txt', fmCreate);
  fs.Write('line one' + #13#10 + 'line two' + #13#10, 20);
  fs.Free;
  sl := TStringList.Create;
  sl.LoadFromFile('DIR/sub/data.txt');
  WriteLn(sl.Count, ' ', sl[1], ' ', FileSize('DIR/sub/data.txt'));
  sl.Add('line three');
  sl.SaveToFile('DIR/sub/data.txt');
  fs := TFileStream.Create('DIR/sub/data.txt', fmOpenRead);
  fs.Position := 10;
  fs.Read(s, 8);
  WriteLn(s, ' ', fs.Size);
  fs.Free;
  WriteLn(ExtractFileName('DIR/sub/data.txt'), ' ', ExtractFileExt('a.b/c.txt'), ' ', ChangeFileExt('x\y.pas', '.txt'),
          ' ', ExtractFilePath('C:\dir\f.ini'));
  WriteLn(RenameFile('DIR/sub/data.txt', 'DIR/sub/moved.txt'), ' ', FileExists('DIR/sub/data.txt'), ' ', FileExists('DIR/sub/moved.txt'));
  WriteLn(DeleteFile('DIR/sub/moved.txt'), ' ', DeleteFile('DIR/sub/moved.txt'));
  try
    fs := TFileStream.Create('DIR/none.txt', fmOpenRead);
  except
    on E: EFOpenError do WriteLn('open failed');
  end;
end.)");
    ASSERT_TRUE(r.compiled) << r.compileError.row << ":" << r.compileError.col << " " << r.compileError.text;
    ASSERT_TRUE(r.ran) << r.runError.message;
    // Each written line is 8 characters plus CR LF, so two make 20 bytes and position 10 starts
    // "line two". Saving adds "line three" with its own line end, 12 bytes, giving 32. The second
    // DeleteFile finds nothing and returns FALSE. With the file moved and deleted, "deeper" is the
    // one entry expected in sub.
    EXPECT_EQ(r.output, "TRUE TRUE\n2 line two 20\nline two 32\ndata.txt .txt x\\y.txt C:\\dir\\\nTRUE FALSE TRUE\nTRUE FALSE\nopen failed\n");
    // Nothing but the folders is left: no temporary files of the atomic writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_ / "sub"), std::filesystem::directory_iterator()), 1);
}

}  // namespace
