// Runs loops, string building and recursion in the interpreter and, when Free Pascal is
// installed ($FPC or /usr/bin/fpc), as native programs built from the same source, and prints
// both times and their ratio. It asserts nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "script/Engine.h"

// Compiles each Pascal source once in the script engine, times its execution, then writes the same
// source to a temporary folder, builds it with the native compiler and times the resulting
// program. Both sides go through BestOf, so the shortest of three runs counts. Spawn runs the
// compiler and the built programs with standard output sent to a file, which main reads back to
// compare with the text the interpreter collected.
extern char** environ;

namespace {

struct Program {
    const char* name;
    const char* source;
};

// Each program prints exactly one line, which main relies on when it reads a single line of native
// output back. In the strings program position p of s holds the digit p mod 10, so every copy
// starts at a 0 and contains 345; the expected line is 1000000 50000.
const Program kPrograms[] = {
    {"loops", R"({$mode objfpc}{$H+}
program Loops;
var i, j, s: Integer;
begin
  s := 0;
  for i := 1 to 5000 do
    for j := 1 to 5000 do
      if (i + j) mod 3 = 0 then s := s + (i xor j) mod 7 else s := s - 1;
  WriteLn(s);
end.
)"},
    {"strings", R"({$mode objfpc}{$H+}
program Strings;
uses SysUtils;
var i, n: Integer; s, t: string;
begin
  s := '';
  for i := 1 to 1000000 do
    s := s + IntToStr(i mod 10);
  n := 0;
  for i := 1 to 50000 do
  begin
    t := Copy(s, i * 10, 20);
    if Pos('345', t) > 0 then Inc(n);
    t := UpperCase(t) + LowerCase(t) + t[1];
  end;
  WriteLn(Length(s), ' ', n);
end.
)"},
    {"recursion", R"({$mode objfpc}{$H+}
program Recursion;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
function Ack(m, n: Integer): Integer;
begin
  if m = 0 then Result := n + 1
  else if n = 0 then Result := Ack(m - 1, 1)
  else Result := Ack(m - 1, Ack(m, n - 1));
end;
begin
  WriteLn(Fib(32), ' ', Ack(2, 500));
end.
)"},
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Returns the exit code, or -1 when the process could not be started or was ended by a signal.
// args must not be empty and its first entry must be a path, because posix_spawn does not search
// PATH.
int Spawn(const std::vector<std::string>& args, const std::string& outFile) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Truncating leaves only the latest run's output in the file when the same program runs three
    // times.
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double BestOf(int runs, const std::function<void()>& f) {
    double best = 1e30;
    for (int k = 0; k < runs; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - t0));
    }
    return best;
}

}  // namespace

int main() {
    const char* fpcEnv = std::getenv("FPC");
    std::string fpc = fpcEnv && *fpcEnv ? fpcEnv : "/usr/bin/fpc";
    bool haveFpc = access(fpc.c_str(), X_OK) == 0;
    char tmpl[] = "/tmp/script_bench_XXXXXX";
    std::string dir = mkdtemp(tmpl);

    std::printf("%-10s %14s %14s %8s\n", "program", "interpreter s", "native s", "ratio");
    for (auto& p : kPrograms) {
        std::string output;
        script::ScriptEngine engine;
        engine.RT().output = [&output](const std::string& s) { output += s; };
        script::CompileMessage cm;
        if (!engine.Compile(p.source, cm)) {
            std::printf("%-10s compile error (%d:%d): %s\n", p.name, cm.row, cm.col, cm.text.c_str());
            continue;
        }
        bool ok = true;
        double interp = BestOf(3, [&] {
            // Only the last run's text stays, otherwise three runs would be compared with one
            // native line.
            output.clear();
            script::ScriptError err("", "");
            if (!engine.Execute(err)) ok = false;
        });
        if (!ok) {
            std::printf("%-10s runtime error\n", p.name);
            continue;
        }
        double native = -1;
        std::string nativeOut;
        if (haveFpc) {
            std::string src = dir + "/" + p.name + ".pas", exe = dir + "/" + p.name;
            // The temporary stream closes at the end of the statement, so the source is written
            // out before the compiler opens it.
            std::ofstream(src) << p.source;
            if (Spawn({fpc, "-O2", "-o" + exe, src}, dir + "/fpc.log") == 0) {
                // Native times include starting the process and waiting for it, while the
                // interpreter's cover Execute alone.
                native = BestOf(3, [&] { Spawn({exe}, dir + "/out.txt"); });
                std::ifstream in(dir + "/out.txt");
                std::getline(in, nativeOut);
                nativeOut += "\n";
            }
        }
        // With 2.0 s interpreted and 0.5 s native the ratio reads 4.0x; -1 means nothing was
        // measured.
        if (native > 0)
            std::printf("%-10s %14.4f %14.4f %7.1fx%s\n", p.name, interp, native, interp / native,
                        nativeOut == output ? "" : "  (outputs differ)");
        else
            std::printf("%-10s %14.4f %14s %8s\n", p.name, interp, "-", "-");
    }
    std::filesystem::remove_all(dir);
    if (!haveFpc) std::printf("Free Pascal not found (%s): native times not measured.\n", fpc.c_str());
    return 0;
}
