// The page's scripts: LoadScript replaces and runs the view's script, RunScript runs a text after
// the page's scripts in a fresh script host of the root window, CallScript calls a procedure of
// the view's script. Results go back as a packed-argument text.
#include "Hostcore/browser/BuiltinArguments.h"
#include "Hostcore/browser/BuiltinFunctions.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/browser/PageCallback.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/script/uPSScriptMain.h"
#include "shared/LogWriter.h"
#include "shared/ParamJson.h"

using namespace engine;

namespace {

std::string OkAndMessage(bool ok, const std::string& message) {
    return ConstsToParamJson({TVarRec::Boolean(ok), TVarRec::Ansi(message)});
}

void ToCallback(TMyBrowser& view, std::int32_t callNo, const std::string& result) {
    if (callNo != 0) asynCallJsParamFun(view, callNo, result);
}

// Items 1 to n-3 as the script sees them: kinds a variant holds, no slot becomes "".
TCorvaneParams ScriptInput(const ICefProcessMessage& message) {
    TCorvaneParams input;
    auto args = message.GetArgumentList();
    const std::size_t n = args ? args->GetSize() : 0;
    for (std::size_t i = 1; i + 2 < n; ++i) {
        switch (args->GetType(i)) {
            case VTYPE_BOOL: input.AddV(TVariantValue::Bool(args->GetBool(i))); break;
            case VTYPE_INT: input.AddV(TVariantValue::Int(args->GetInt(i))); break;
            case VTYPE_DOUBLE: input.AddV(TVariantValue::Real(args->GetDouble(i))); break;
            case VTYPE_STRING: input.AddV(TVariantValue::Text(args->GetString(i))); break;
            case VTYPE_NULL:
            case VTYPE_INVALID: input.AddV(TVariantValue::Text("")); break;
            default: break;  // binary, dictionary and list values have no variant form here
        }
    }
    return input;
}

}  // namespace

void PageLoadScript(TMyBrowser& view, const ICefProcessMessage& message) {
    TPageArguments args(message);
    std::string result;
    try {
        TPSScriptMgnt& host = view.ScriptHost();
        host.SetScriptText(args.Text(1));
        const bool ok = host.Compile() && host.Execute();
        result = OkAndMessage(ok, ok ? std::string() : host.sMessage());
    } catch (const std::exception& e) {
        WriteLogLine(std::string("LoadScript 异常：") + e.what());
        result = OkAndMessage(false, e.what());
    }
    ToCallback(view, args.CallNo(), result);
}

void PageRunScript(TMyBrowser& view, const ICefProcessMessage& message) {
    TPageArguments args(message);
    std::string result;
    try {
        TMainForm* root = view.GetRootForm();
        if (!root) {
            result = OkAndMessage(false, "RunScript 没有可运行脚本的窗口");
        } else {
            view.BeginInitPsScript(view.ScriptHost(), true);
            const std::string text = view.GetIncludeScript(false) + args.Text(1);
            std::string failure;
            root->RunScript(text, failure);
            result = OkAndMessage(failure.empty(), failure);
        }
        ToCallback(view, args.CallNo(), result);
    } catch (const std::exception& e) {
        WriteLogLine(std::string("RunScript 异常：") + e.what());
        if (result.empty()) result = OkAndMessage(false, e.what());
    }
    ReturnSyncResult(view, message, result);
}

void PageCallScript(TMyBrowser& view, const ICefProcessMessage& message) {
    TPageArguments args(message);
    // A call that fails still answers, with no values, so the page does not wait for ever.
    std::string result = VariantsToParamJson({});
    try {
        TCorvaneParams input = ScriptInput(message);
        TCorvaneParams output;
        view.ScriptHost().CallProc(args.Text(1), &input, &output);
        std::vector<TVariantValue> values;
        for (int i = 0; i < output.Count(); ++i) values.push_back(output.GetV(i));
        result = VariantsToParamJson(values);
    } catch (const std::exception& e) {
        WriteLogLine(std::string("CallScript 异常：") + e.what());
    }
    ToCallback(view, args.CallNo(), result);
}
