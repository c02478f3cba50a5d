// ComObj, Controls, DB, StdCtrls and Mask: the names scripts declare against. Nothing here has
// a COM or database system behind it; what would need one fails with a clear runtime error.
#include "platform/CodePage.h"
#include "script/Imports.h"
#include "script/Runtime.h"

namespace script {

namespace {

ImportSet* MakeAccepted() {
    auto* s = new ImportSet;
    auto noCom = [](Runtime&, Value* a, int) -> Value {
        RaiseError("EOleSysError", "COM objects are not available on this system (" + ToStr(a[0].k == VK::Ref ? *a[0].r : a[0]) + ")");
    };
    s->AddFn("CreateOleObject", 1, 1, "variant", noCom);
    s->AddFn("GetActiveOleObject", 1, 1, "variant", noCom);
    s->AddFn("CreateComObject", 1, 1, "variant", noCom);
    // Classes scripts may declare variables of, but whose Create fails: nothing stands behind them.
    struct Unavailable {
        std::vector<const char*> names;
        const char* parent;
        const char* errorClass;
        const char* why;
    };
    const Unavailable groups[] = {
        {{"TEdit", "TLabel", "TButton", "TMemo", "TCheckBox", "TComboBox", "TListBox", "TPanel", "TRadioButton",
          "TGroupBox", "TMaskEdit"},
         "TWinControl", "ENotSupported", " needs a window system, which scripts do not create controls in"},
        {{"TDataSet", "TField", "TFields", "TParam", "TParams", "TDatabase"},
         "TComponent", "EDatabaseError", " needs a database system, which is not available"},
    };
    for (const Unavailable& g : groups) {
        for (const char* c : g.names) {
            auto* cls = s->AddClass(c, g.parent);
            if (!cls->parent) cls->parent = FormsUnit().FindClass(platform::LowerAscii(g.parent));
            std::string error = g.errorClass, text = c + std::string(g.why);
            cls->methods.push_back(Method("Create", 0, 1, "", [error, text](Runtime&, NativeObj*, Value*, int) -> Value {
                RaiseError(error, text);
            }, {{"", false}}));
            cls->methods.back().isConstructor = true;
        }
    }
    s->units = {"ComObj", "Controls", "DB", "StdCtrls", "Mask", "ActiveX"};
    return s;
}

}  // namespace

const ImportSet& AcceptedUnits() {
    static const ImportSet* s = MakeAccepted();
    return *s;
}

}  // namespace script
