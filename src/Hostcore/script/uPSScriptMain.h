#pragma once
// TPSScriptMgnt: runs a Pascal Script for a window. It decides which imports scripts see, which
// names are pre-registered (Application, Self, ExcuteJavaScript), and how compile and run
// results read in the messages.
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "Hostcore/script/CorvaneObject.h"
#include "script/Engine.h"
#include "script/HostWindow.h"

namespace ui {
class TForm;
}

// Where the script procedure ExcuteJavaScript sends its JavaScript (8-bit text).
using TExcuteJavaScript = std::function<bool(const std::string& script)>;

class TPSScriptMgnt {
public:
    explicit TPSScriptMgnt(std::shared_ptr<script::IScriptWindow> Aowner);
    // A form of the ui layer; the application object is the ui layer's.
    explicit TPSScriptMgnt(ui::TForm* Aowner);
    ~TPSScriptMgnt();
    TPSScriptMgnt(const TPSScriptMgnt&) = delete;
    TPSScriptMgnt& operator=(const TPSScriptMgnt&) = delete;

    bool Compile();
    bool Execute();
    // The messages of the last compile and run, each line ending CR LF.
    std::string sMessage() const;
    // Appends the stream's whole content, read as 8-bit text, as one item of Script.
    void AppendScript(std::istream& aMemStream);
    // Calls a procedure of the compiled and started script; raises ECorvane when it fails.
    TVariantValue CallProc(const std::string& ProcName, TCorvaneParams* input, TCorvaneParams* output);

    const std::vector<std::string>& Script() const { return FScript; }
    void SetScript(const std::vector<std::string>& lines) { FScript = lines; }
    void SetScriptText(const std::string& text);

    TExcuteJavaScript OnExcuteJavaScript;
    script::ScriptEngine& Exec() { return *FPSScriptDebugger; }

private:
    void ExcuteJavaScript(const std::string& s);

    std::shared_ptr<script::IScriptWindow> FAowner;
    std::unique_ptr<script::ScriptEngine> FPSScriptDebugger;
    std::vector<std::string> FScript;
    std::vector<std::string> Fmessages;
};
