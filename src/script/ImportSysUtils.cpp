// SysUtils' file and folder routines. Windows paths are mapped as everywhere in the system.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/FileNames.h"
#include "script/Imports.h"
#include "script/Runtime.h"
#include "script/ScriptFiles.h"

namespace script {

namespace {

// Follows one level of reference, so the routines below read the same value whether the script
// passed it directly or by reference.
const Value& D(const Value& v) { return v.k == VK::Ref ? *v.r : v; }
std::string S(const Value& v) { return ToStr(D(v)); }

bool IsDelim(char c) { return c == '/' || c == '\\'; }

// The result counts the characters up to and including the last slash, backslash or colon, and is
// 0 when there is none. For "C:\a\b.txt" it is 5, so substr(0, 5) is the folder with its delimiter
// and substr(5) is the bare name.
std::size_t LastDelim(const std::string& p) {
    for (std::size_t k = p.size(); k > 0; --k)
        if (IsDelim(p[k - 1]) || p[k - 1] == ':') return k;
    return 0;
}

ImportSet* MakeSysUtils() {
    auto* s = new ImportSet;
    s->AddFn("FileExists", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(platform::FileExists(ScriptPath(S(a[0])))); });
    s->AddFn("DirectoryExists", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(platform::DirectoryExists(ScriptPath(S(a[0])))); });
    s->AddFn("DeleteFile", 1, 1, "boolean", [](Runtime&, Value* a, int) {
        std::string p = ScriptPath(S(a[0]));
        // On POSIX std::remove also deletes an empty folder, so the call is limited to paths that
        // FileExists accepts.
        return Value::Bool(platform::FileExists(p) && std::remove(p.c_str()) == 0);
    });
    s->AddFn("RenameFile", 2, 2, "boolean", [](Runtime&, Value* a, int) {
        std::string from = ScriptPath(S(a[0])), to = ScriptPath(S(a[1]));
        // POSIX rename silently replaces an existing file; testing the target first gives the
        // script False and leaves that file alone.
        if (platform::FileExists(to) || platform::DirectoryExists(to)) return Value::Bool(false);
        return Value::Bool(std::rename(from.c_str(), to.c_str()) == 0);
    });
    // mkdir makes just the last folder of the path, so a missing parent gives False, and so does a
    // folder that already exists.
    s->AddFn("CreateDir", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(mkdir(ScriptPath(S(a[0])).c_str(), 0755) == 0); });
    s->AddFn("ForceDirectories", 1, 1, "boolean", [](Runtime&, Value* a, int) {
        std::string p = S(a[0]);
        // Tested on the script's own text, before mapping; an empty name raises instead of
        // returning False.
        if (p.empty()) RaiseError("EInOutError", "Unable to create directory");
        return Value::Bool(platform::ForceDirectories(ScriptPath(p)));
    });
    // rmdir refuses a folder that still has entries, and the script then gets False.
    s->AddFn("RemoveDir", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(rmdir(ScriptPath(S(a[0])).c_str()) == 0); });
    s->AddFn("ExtractFilePath", 1, 1, "string", [](Runtime&, Value* a, int) {
        std::string p = S(a[0]);
        return Value::Str(p.substr(0, LastDelim(p)));
    });
    s->AddFn("ExtractFileDir", 1, 1, "string", [](Runtime&, Value* a, int) {
        std::string p = S(a[0]);
        std::size_t k = LastDelim(p);
        // Drops one slash but keeps a colon and a lone root: "/usr/x" has k = 5 and gives "/usr",
        // while "/x" has k = 1 and gives "/".
        if (k > 1 && IsDelim(p[k - 1])) --k;
        return Value::Str(p.substr(0, k));
    });
    s->AddFn("ExtractFileName", 1, 1, "string", [](Runtime&, Value* a, int) {
        std::string p = S(a[0]);
        return Value::Str(p.substr(LastDelim(p)));
    });
    auto extPos = [](const std::string& p) -> std::size_t {
        std::size_t d = LastDelim(p);
        std::size_t dot = p.rfind('.');
        // A dot before the last delimiter belongs to a folder name: in "a.b/c" the dot is at 1 and
        // d is 4, so there is no extension. In "dir/.cfg" both are 4 and the whole name counts as
        // the extension.
        return dot == std::string::npos || dot < d ? std::string::npos : dot;
    };
    s->AddFn("ExtractFileExt", 1, 1, "string", [extPos](Runtime&, Value* a, int) {
        std::string p = S(a[0]);
        std::size_t e = extPos(p);
        return Value::Str(e == std::string::npos ? "" : p.substr(e));
    });
    s->AddFn("ChangeFileExt", 2, 2, "string", [extPos](Runtime&, Value* a, int) {
        std::string p = S(a[0]);
        std::size_t e = extPos(p);
        // The new extension is appended as given, so it must bring its own dot: "a.txt" with
        // ".bak" gives "a.bak".
        return Value::Str((e == std::string::npos ? p : p.substr(0, e)) + S(a[1]));
    });
    for (const char* n : {"IncludeTrailingPathDelimiter", "IncludeTrailingBackslash"})
        s->AddFn(n, 1, 1, "string", [](Runtime&, Value* a, int) {
            std::string p = S(a[0]);
            // The added delimiter follows the path's own style, a backslash if it already contains
            // one and a slash otherwise; an empty path becomes "/".
            if (p.empty() || !IsDelim(p.back())) p += p.find('\\') != std::string::npos ? '\\' : '/';
            return Value::Str(p);
        });
    for (const char* n : {"ExcludeTrailingPathDelimiter", "ExcludeTrailingBackslash"})
        s->AddFn(n, 1, 1, "string", [](Runtime&, Value* a, int) {
            std::string p = S(a[0]);
            // Removes a single delimiter, and the size test keeps the root "/" from becoming
            // empty.
            if (p.size() > 1 && IsDelim(p.back())) p.pop_back();
            return Value::Str(p);
        });
    s->AddFn("GetCurrentDir", 0, 0, "string", [](Runtime&, Value*, int) {
        char buf[4096];
        return Value::Str(getcwd(buf, sizeof buf) ? buf : "");
    });
    s->AddFn("ExpandFileName", 1, 1, "string", [](Runtime&, Value* a, int) {
        std::string p = ScriptPath(S(a[0]));
        // A mapped path that is already absolute goes back as it is; a relative one is joined to
        // the current folder, or to "/" when getcwd fails.
        if (platform::IsAbsolutePath(p)) return Value::Str(p);
        char buf[4096];
        return Value::Str(platform::JoinPath(getcwd(buf, sizeof buf) ? buf : "/", p));
    });
    s->AddFn("GetEnvironmentVariable", 1, 1, "string", [](Runtime&, Value* a, int) {
        const char* v = std::getenv(S(a[0]).c_str());
        // getenv gives null for an unset variable, which the script can't tell from one that is
        // set but empty.
        return Value::Str(v ? v : "");
    });
    s->AddFn("FileSize", 1, 1, "int64", [](Runtime&, Value* a, int) {
        struct stat st;
        // A size of -1 tells the script that stat failed, which keeps a missing file apart from an
        // empty one.
        return Value::Int(stat(ScriptPath(S(a[0])).c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1);
    });
    s->AddFn("LoadFileToStr", 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(ReadWholeFile(S(a[0]))); });
    s->AddFn("SaveStrToFile", 2, 2, "", [](Runtime&, Value* a, int) {
        WriteWholeFile(S(a[0]), S(a[1]));
        return Value();
    });
    s->AddConst("PathDelim", Value::Char('/'), "char");
    return s;
}

}  // namespace

const ImportSet& SysUtilsUnit() {
    // Built on the first call, once even if several threads arrive together, and not freed, so the
    // returned reference stays valid until the process ends.
    static const ImportSet* s = MakeSysUtils();
    return *s;
}

}  // namespace script
