// ComObj, Controls, DB, StdCtrls and Mask: the names scripts declare against. Nothing here has
// a COM or database system behind it; what would need one fails with a clear runtime error.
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
    for (const char* c : {"TEdit", "TLabel", "TButton", "TMemo", "TCheckBox", "TComboBox", "TListBox", "TPanel",
                          "TRadioButton", "TGroupBox", "TMaskEdit"}) {
        auto* cls = s->AddClass(c, "TWinControl");
        if (!cls->parent) cls->parent = FormsUnit().FindClass("twincontrol");
        std::string name = c;
        cls->methods.push_back(Method("Create", 0, 1, "", [name](Runtime&, NativeObj*, Value*, int) -> Value {
            RaiseError("ENotSupported", name + " needs a window system, which scripts do not create controls in");
        }, {{"", false}}));
        cls->methods.back().isConstructor = true;
    }
    for (const char* c : {"TDataSet", "TField", "TFields", "TParam", "TParams", "TDatabase"}) {
        auto* cls = s->AddClass(c, "TComponent");
        if (!cls->parent) cls->parent = FormsUnit().FindClass("tcomponent");
        std::string name = c;
        cls->methods.push_back(Method("Create", 0, 1, "", [name](Runtime&, NativeObj*, Value*, int) -> Value {
            RaiseError("EDatabaseError", name + " needs a database system, which is not available");
        }, {{"", false}}));
        cls->methods.back().isConstructor = true;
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
