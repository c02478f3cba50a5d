#pragma once
// One script: compile it with the standard imports and the host's, run its main block, call its
// routines. Messages use the positions of the source (rows and columns from 1).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/Classes.h"
#include "script/Program.h"
#include "script/Runtime.h"

namespace script {

// The imports every engine starts with: the standard routines and the import units.
std::vector<const ImportSet*> StandardImports();

class ScriptEngine {
public:
    ScriptEngine();
    ~ScriptEngine();

    void AddImport(const ImportSet* set) { imports_.push_back(set); }
    HostDecls& Host() { return host_; }
    Runtime& RT() { return *rt_; }

    // Compiles; on failure `error` holds the position and text of the first error.
    bool Compile(const std::string& source, CompileMessage& error);
    bool Compiled() const { return program_ != nullptr; }

    // Runs the main block from fresh globals; `bind` is called once they exist.
    // False with the error when the script ends by a runtime error.
    bool Execute(ScriptError& error);
    std::function<void(ScriptEngine&)> onBind;

    // A global variable by name (for binding registered variables); false when there is none.
    bool SetGlobal(const std::string& name, Value v);
    bool HasRoutine(const std::string& name) const;
    // Calls a top-level routine of the compiled, started script; throws ScriptError.
    Value Call(const std::string& name, std::vector<Value> args);

private:
    void ResetGlobals();
    std::vector<const ImportSet*> imports_;
    HostDecls host_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<Runtime> rt_;
    bool globalsReady_ = false;
};

}  // namespace script
