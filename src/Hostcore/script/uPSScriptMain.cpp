/*
 * Holds a script's text, compiles and runs it with the script engine, and collects the messages of
 * both steps. Text goes into FScript, Compile joins it and replaces the old messages, Execute adds
 * its own result, and sMessage returns them together. CallProc calls a single routine with host
 * lists as its arguments. The constructor prepares the engine once: the imports, the names a
 * compile knows, and the binding that gives two of them their values.
 */
#include "Hostcore/script/uPSScriptMain.h"

#include <cstdio>
#include <iterator>

#include "Hostcore/script/uPSI_Corvane_CorvaneObject.h"
#include "Hostcore/script/uPSI_VarTypeDef.h"
#include "Hostcore/script/UiScriptWindow.h"
#include "platform/Error.h"
#include "platform/Modules.h"

namespace {

std::string CompilerLine(const script::CompileMessage& m) {
    return "[Error] (" + std::to_string(m.row) + ":" + std::to_string(m.col) + "): " + m.text;
}

std::string RuntimeLine(const script::ScriptError& e) {
    char head[128];
    // Only the head with its four numbers goes through the fixed buffer; the message is appended
    // afterwards and may be of any length.
    std::snprintf(head, sizeof head, "[Runtime error] %s(%d:%d), bytecode(%d:%d): ", "", e.row, e.col, e.proc, e.pos);
    return head + e.message;
}

}  // namespace

TPSScriptMgnt::TPSScriptMgnt(std::shared_ptr<script::IScriptWindow> Aowner)
    : FAowner(std::move(Aowner)), FPSScriptDebugger(std::make_unique<script::ScriptEngine>()) {
    auto& engine = *FPSScriptDebugger;
    // Libraries a script names without a path: the program's folder first, then the framework's.
    engine.RT().libraryFolders = {platform::ProgramFolder(), platform::ModuleFolderOf(reinterpret_cast<const void*>(&RuntimeLine))};
    // The import units of the standard set are in; the host's own follow.
    engine.AddImport(&TPSImport_Corvane_Classes());
    engine.AddImport(&TPSImport_VarTypeDef());
    // Names every compile registers.
    engine.Host().vars.push_back({"Application", "TApplication"});
    engine.Host().vars.push_back({"Self", "TForm"});
    engine.Host().procs.push_back({"procedure ExcuteJavaScript(s: String)", [this](script::Runtime&, script::Value* a, int) {
                                       const script::Value& v = a[0].k == script::VK::Ref ? *a[0].r : a[0];
                                       // The member function looks up OnExcuteJavaScript at the
                                       // time of the call, so the host can set it after
                                       // construction. With none set, the script's call does
                                       // nothing.
                                       ExcuteJavaScript(script::ToStr(v));
                                       return script::Value();
                                   }});
    // What every run binds.
    engine.onBind = [this](script::ScriptEngine& e) {
        e.SetGlobal("APPLICATION", script::WrapApplication(script::GetScriptApplication()));
        // Without an owner the name is still bound, to nil, so a script that mentions Self has a
        // value to test.
        e.SetGlobal("SELF", FAowner ? script::WrapWindow(FAowner) : script::Value::Nil());
    };
}

TPSScriptMgnt::TPSScriptMgnt(ui::TForm* Aowner)
    : TPSScriptMgnt(Aowner ? std::make_shared<TUiScriptWindow>(Aowner) : std::shared_ptr<script::IScriptWindow>()) {
    // Installing after the delegated constructor is early enough, because the binding above asks
    // for the script application only when it runs.
    InstallUiScriptSeam();
}

TPSScriptMgnt::~TPSScriptMgnt() {
    // Cleared before the engine is destroyed, so nothing that happens during its teardown reaches
    // the host's callback.
    OnExcuteJavaScript = nullptr;
    FPSScriptDebugger.reset();
}

void TPSScriptMgnt::ExcuteJavaScript(const std::string& s) {
    if (OnExcuteJavaScript) OnExcuteJavaScript(s);
}

void TPSScriptMgnt::SetScriptText(const std::string& text) {
    FScript.clear();
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find_first_of("\r\n", p);
        if (e == std::string::npos) {
            FScript.push_back(text.substr(p));
            break;
        }
        FScript.push_back(text.substr(p, e - p));
        // CR LF counts as one break, a lone CR or LF as one each. The text a, CR LF, b, LF, LF, c
        // gives four lines: a, b, an empty one and c. A break at the very end adds no empty line.
        if (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ++e;
        p = e + 1;
    }
}

bool TPSScriptMgnt::Compile() {
    std::string source;
    // Each entry is ended with CR LF, so a block added by AppendScript starts on a line of its
    // own.
    for (auto& line : FScript) source += line + "\r\n";
    script::CompileMessage error;
    bool ok = FPSScriptDebugger->Compile(source, error);
    // Messages are cleared here and not in Execute, so a run's result follows that of its compile,
    // and repeated runs add up.
    Fmessages.clear();
    if (!ok) Fmessages.push_back(CompilerLine(error));
    Fmessages.push_back(ok ? "成功编译结束！" : "编译有错误！");
    return ok;
}

bool TPSScriptMgnt::Execute() {
    script::ScriptError error("", "");
    if (FPSScriptDebugger->Execute(error)) {
        Fmessages.push_back("成功执行完成！");
        return true;
    }
    Fmessages.push_back(RuntimeLine(error));
    return false;
}

std::string TPSScriptMgnt::sMessage() const {
    std::string out;
    for (auto& line : Fmessages) out += line + "\r\n";
    return out;
}

void TPSScriptMgnt::AppendScript(std::istream& aMemStream) {
    // A stream read to its end may have its fail bit set, and seekg does nothing then; the state
    // must be cleared first.
    aMemStream.clear();
    aMemStream.seekg(0);
    std::string text((std::istreambuf_iterator<char>(aMemStream)), std::istreambuf_iterator<char>());
    // Read up to a terminator, as the text ends at the first zero byte.
    auto z = text.find('\0');
    if (z != std::string::npos) text.resize(z);
    // The whole text becomes one entry with its line breaks inside, added after what FScript
    // already holds.
    FScript.push_back(text);
}

TVariantValue TPSScriptMgnt::CallProc(const std::string& ProcName, TCorvaneParams* input, TCorvaneParams* output) {
    if (!FPSScriptDebugger->HasRoutine(ProcName)) {
        char text[512];
        std::snprintf(text, sizeof text, "Unable to call %s in Script", ProcName.c_str());
        throw ECorvane(text);
    }
    try {
        // The lists stay the host's, and the routine writes its results straight into output. A
        // null list reaches the script as nil.
        script::Value r = FPSScriptDebugger->Call(ProcName, {WrapCorvaneParams(input), WrapCorvaneParams(output)});
        // ScriptToVariant would raise an error for these kinds, so a routine that returns one
        // yields an empty Variant and the call still succeeds.
        if (r.k == script::VK::Obj || r.k == script::VK::Arr || r.k == script::VK::Rec || r.k == script::VK::Set)
            return TVariantValue::Of(varEmpty);
        return ScriptToVariant(r);
    } catch (const script::ScriptError& e) {
        // Callers get ECorvane for script errors as well as for a missing routine; the class name
        // stands in when the error has no message.
        throw ECorvane(e.message.empty() ? e.className : e.message);
    }
}
