#pragma once
// Compiles and runs one program, collecting what it writes and how it ended.
#include <string>

#include "script/Engine.h"

struct ScriptRun {
    bool compiled = false;
    bool ran = false;
    std::string output;
    script::CompileMessage compileError;
    script::ScriptError runError{"", ""};
};

inline ScriptRun RunProgram(const std::string& source, script::ScriptEngine* engine = nullptr) {
    script::ScriptEngine local;
    script::ScriptEngine& e = engine ? *engine : local;
    ScriptRun r;
    e.RT().output = [&r](const std::string& s) { r.output += s; };
    r.compiled = e.Compile(source, r.compileError);
    if (r.compiled) r.ran = e.Execute(r.runError);
    return r;
}
