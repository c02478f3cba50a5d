#pragma once
// A compiled program, and the compiler that makes one from source text.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/Ast.h"
#include "script/Classes.h"
#include "script/Types.h"

namespace script {

struct Program {
    TypeTable types;
    std::vector<std::unique_ptr<Routine>> routines;  // [0] is the main block
    std::vector<const TypeDesc*> globalTypes;
    std::map<std::string, int> globalIndex;          // lower-case names of the global variables
    std::map<std::string, Routine*> routineIndex;    // lower-case names of the top-level routines
    Routine* Main() const { return routines.front().get(); }
    Routine* FindRoutine(const std::string& name) const;
    int FindGlobal(const std::string& name) const;
};

// Declarations a host adds to every program it compiles.
struct HostDecls {
    struct Var {
        std::string name, type;
    };
    struct Proc {
        std::string declaration;  // "procedure X(s: String)"
        NativeFn fn;
    };
    std::vector<Var> vars;
    std::vector<Proc> procs;
};

struct CompileMessage {
    int row = 0, col = 0;
    std::string text;
};

// Compiles source with the given imports; null on error, with the error in `error`.
std::unique_ptr<Program> CompileProgram(const std::string& source, const std::vector<const ImportSet*>& imports,
                                        const HostDecls& host, CompileMessage& error);

}  // namespace script
