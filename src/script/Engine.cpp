/*
 * Compiles the source of a script, runs its main block and calls single routines of it. The
 * compiled program holds the code and the names; the values of the globals live in the runtime, at
 * the index the program gives each name. Execute turns a script error into a false result, while
 * Call lets it out to its caller. Call creates the globals itself when no run has done so since
 * the last Compile.
 */
#include "script/Engine.h"

#include "platform/CodePage.h"
#include "script/Imports.h"

namespace script {

std::vector<const ImportSet*> StandardImports() {
    return {&StandardRoutines(), &SysUtilsUnit(), &ClassesUnit(), &FormsUnit(), &DialogsUnit(), &RegistryUnit(),
            &AcceptedUnits()};
}

ScriptEngine::ScriptEngine() : imports_(StandardImports()), rt_(std::make_unique<Runtime>()) {}

ScriptEngine::~ScriptEngine() {
    // Globals may hold objects whose classes live in the program's imports; drop them first.
    rt_->globals.clear();
}

bool ScriptEngine::Compile(const std::string& source, CompileMessage& error) {
    // Dropped before program_ is replaced, for the reason given at the destructor. After a failed
    // compile the former program is gone too.
    rt_->globals.clear();
    globalsReady_ = false;
    program_ = CompileProgram(source, imports_, host_, error);
    return program_ != nullptr;
}

void ScriptEngine::ResetGlobals() {
    rt_->globals.clear();
    rt_->globals.reserve(program_->globalTypes.size());
    for (auto* t : program_->globalTypes) rt_->globals.push_back(DefaultValue(t));
    globalsReady_ = true;
}

bool ScriptEngine::Execute(ScriptError& error) {
    if (!program_) {
        error = ScriptError("Exception", "The script is not compiled");
        return false;
    }
    ResetGlobals();
    // Must follow ResetGlobals: SetGlobal refuses an index beyond the globals that exist.
    if (onBind) onBind(*this);
    rt_->ResetStackBase();
    Frame main{rt_->globals.data(), nullptr, rt_.get()};
    try {
        Run(program_->Main()->body.get(), main);
        return true;
    } catch (ScriptError& e) {
        error = e;
        if (error.message.empty()) error.message = error.className;
        return false;
    }
}

bool ScriptEngine::SetGlobal(const std::string& name, Value v) {
    if (!program_) return false;
    int idx = program_->FindGlobal(name);
    if (idx < 0 || static_cast<std::size_t>(idx) >= rt_->globals.size()) return false;
    rt_->globals[static_cast<std::size_t>(idx)] = std::move(v);
    return true;
}

bool ScriptEngine::HasRoutine(const std::string& name) const {
    return program_ && program_->FindRoutine(name) != nullptr;
}

Value ScriptEngine::Call(const std::string& name, std::vector<Value> args) {
    Routine* r = program_ ? program_->FindRoutine(name) : nullptr;
    if (!r) throw ScriptError("Exception", "Unknown routine " + name);
    if (!globalsReady_) ResetGlobals();
    // Fills in trailing defaults: two arguments for three parameters append the third's default,
    // and the loop stops at a parameter without one.
    for (std::size_t n = args.size(); n < r->params.size() && r->params[n].hasDefault; ++n)
        args.push_back(r->params[n].defaultValue);
    if (args.size() != r->params.size()) throw ScriptError("Exception", "Invalid number of parameters in call of " + r->name);
    rt_->ResetStackBase();
    return CallRoutine(r, nullptr, *rt_, args.data(), static_cast<int>(args.size()));
}

}  // namespace script
