// Forms: TApplication and TForm over the host window seam.
#include <mutex>

#include "platform/MessageBox.h"
#include "platform/Modules.h"
#include "script/HostWindow.h"
#include "script/Imports.h"
#include "script/Runtime.h"

namespace script {

namespace {

// Guards gApp and gFactory. It is not recursive, so code holding it must not call
// GetScriptApplication or the two setters below.
std::mutex gLock;
std::shared_ptr<IScriptApplication> gApp;
// Empty until SetScriptWindowFactory is called. TForm.Create falls back to a headless window in
// that case.
std::function<std::shared_ptr<IScriptWindow>()> gFactory;

const Value& D(const Value& v) { return v.k == VK::Ref ? *v.r : v; }

// The script-side object for a form. It shares ownership of the window, so the window cannot go
// away while this object still holds it.
struct WindowObj : NativeObj {
    std::shared_ptr<IScriptWindow> w;
};
struct AppObj : NativeObj {
    std::shared_ptr<IScriptApplication> app;
};

// Gets from a script object to its window. Alive runs first, then a missing window becomes a
// script error instead of a null dereference. The cast is unchecked, so o must be an object that
// WrapWindow made.
IScriptWindow& W(NativeObj* o) {
    auto* x = static_cast<WindowObj*>(Alive(o));
    if (!x->w) RaiseError("EAccessViolation", "Access violation: the form has no window");
    return *x->w;
}
// The counterpart of W for application objects. Here o must come from WrapApplication, as the cast
// does not verify it.
IScriptApplication& A(NativeObj* o) {
    auto* x = static_cast<AppObj*>(Alive(o));
    if (!x->app) RaiseError("EAccessViolation", "Access violation: no application");
    return *x->app;
}

// Leaving out set gives the property an empty setter, as for Handle, ExeName and MainForm.
PropInfo Prop(const std::string& name, const std::string& type, MethodFn get, MethodFn set = nullptr) {
    return PropInfo{name, std::move(get), std::move(set), {}, type};
}

// Builds the class table once. The handlers keep no window or application of their own: they reach
// it through W or A from the object they are called on, so one table serves all script objects.
ImportSet* MakeForms() {
    auto* s = new ImportSet;
    auto* comp = s->AddClass("TComponent", "TPersistent");
    (void)comp;
    s->AddClass("TControl", "TComponent");
    s->AddClass("TWinControl", "TControl");
    s->AddClass("TScrollingWinControl", "TWinControl");
    auto* custom = s->AddClass("TCustomForm", "TScrollingWinControl");
    auto* form = s->AddClass("TForm", "TCustomForm");
    // The constructor ignores the object and argument it is passed. The new object comes from
    // WrapWindow, which also sets its class, and a factory that returns null makes the result nil.
    form->methods.push_back(Method("Create", 0, 1, "", [](Runtime&, NativeObj*, Value*, int) {
        std::function<std::shared_ptr<IScriptWindow>()> factory;
        {
            // The factory is copied under the lock and called after it is released. Calling it
            // inside this block would deadlock if it asked for the script application, which takes
            // the same mutex.
            std::lock_guard<std::mutex> g(gLock);
            factory = gFactory;
        }
        return WrapWindow(factory ? factory() : std::make_shared<HeadlessScriptWindow>());
    }, {{"", false}}));
    // Marks the entry just pushed, so this must stay directly after the push_back of Create.
    form->methods.back().isConstructor = true;
    auto& p = custom->props;
    p.push_back(Prop("Caption", "string", [](Runtime&, NativeObj* o, Value*, int) { return Value::Str(W(o).Caption()); },
                     [](Runtime&, NativeObj* o, Value* a, int) { W(o).SetCaption(ToStr(D(a[0]))); return Value(); }));
    // Adds one integer property over the window's bounds. The number selects a slot in {left, top,
    // width, height}, and both lambdas copy it because they outlive this function.
    auto bound = [&p](const char* name, int which) {
        p.push_back(Prop(name, "integer",
                         [which](Runtime&, NativeObj* o, Value*, int) {
                             auto& w = W(o);
                             int v[] = {w.Left(), w.Top(), w.Width(), w.Height()};
                             return Value::Int(v[which]);
                         },
                         [which](Runtime&, NativeObj* o, Value* a, int) {
                             auto& w = W(o);
                             // The window takes its bounds as a whole, so the setter reads all
                             // four, replaces one and writes them back. With bounds 10, 20, 300,
                             // 200, setting Width to 400 calls SetBounds(10, 20, 400, 200).
                             int v[] = {w.Left(), w.Top(), w.Width(), w.Height()};
                             v[which] = static_cast<int>(ToInt(D(a[0])));
                             w.SetBounds(v[0], v[1], v[2], v[3]);
                             return Value();
                         }));
    };
    bound("Left", 0);
    bound("Top", 1);
    bound("Width", 2);
    bound("Height", 3);
    bound("ClientWidth", 2);
    bound("ClientHeight", 3);
    p.push_back(Prop("Visible", "boolean", [](Runtime&, NativeObj* o, Value*, int) { return Value::Bool(W(o).Visible()); },
                     [](Runtime&, NativeObj* o, Value* a, int) { W(o).SetVisible(ToBool(D(a[0]))); return Value(); }));
    p.push_back(Prop("Handle", "cardinal", [](Runtime&, NativeObj* o, Value*, int) { return Value::Int(W(o).Handle()); }));
    auto& m = custom->methods;
    m.push_back(Method("Show", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { W(o).SetVisible(true); return Value(); }));
    m.push_back(Method("Hide", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { W(o).SetVisible(false); return Value(); }));
    m.push_back(Method("Close", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { W(o).Close(); return Value(); }));
    m.push_back(Method("BringToFront", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { W(o).BringToFront(); return Value(); }));
    m.push_back(Method("SetBounds", 4, 4, "", [](Runtime&, NativeObj* o, Value* a, int) {
        W(o).SetBounds(static_cast<int>(ToInt(D(a[0]))), static_cast<int>(ToInt(D(a[1]))), static_cast<int>(ToInt(D(a[2]))),
                       static_cast<int>(ToInt(D(a[3]))));
        return Value();
    }));

    auto* app = s->AddClass("TApplication", "TComponent");
    app->props.push_back(Prop("Title", "string", [](Runtime&, NativeObj* o, Value*, int) { return Value::Str(A(o).Title()); },
                              [](Runtime&, NativeObj* o, Value* a, int) { A(o).SetTitle(ToStr(D(a[0]))); return Value(); }));
    app->props.push_back(Prop("ExeName", "string", [](Runtime&, NativeObj* o, Value*, int) { return Value::Str(A(o).ExeName()); }));
    app->props.push_back(Prop("Handle", "cardinal", [](Runtime&, NativeObj* o, Value*, int) { return Value::Int(A(o).Handle()); }));
    // Every read wraps the window again, so two reads give two script objects that share one
    // window. Without a main form the result is nil.
    app->props.push_back(Prop("MainForm", "tform", [](Runtime&, NativeObj* o, Value*, int) {
        auto w = A(o).MainForm();
        return w ? WrapWindow(w) : Value::Nil();
    }));
    app->methods.push_back(Method("ProcessMessages", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { A(o).ProcessMessages(); return Value(); }));
    app->methods.push_back(Method("Terminate", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { A(o).Terminate(); return Value(); }));
    app->methods.push_back(Method("MessageBox", 2, 3, "integer", [](Runtime&, NativeObj* o, Value* a, int n) {
        // The box needs nothing from the application object, so only the liveness check is made.
        // Flags default to 0, a plain OK box.
        Alive(o);
        return Value::Int(platform::ShowMessageBox(ToStr(D(a[0])), ToStr(D(a[1])), n > 2 ? static_cast<std::uint32_t>(ToInt(D(a[2]))) : 0));
    }));
    // The styles are bit values that scripts combine: MB_YESNO (4) with MB_ICONQUESTION (0x20)
    // gives 0x24. The ID values are what MessageBox results are compared with, and they match the
    // mr constants of the Dialogs unit.
    for (auto [n, v] : std::vector<std::pair<const char*, std::int64_t>>{
             {"MB_OK", 0}, {"MB_OKCANCEL", 1}, {"MB_YESNOCANCEL", 3}, {"MB_YESNO", 4}, {"MB_ICONERROR", 0x10},
             {"MB_ICONSTOP", 0x10}, {"MB_ICONQUESTION", 0x20}, {"MB_ICONWARNING", 0x30}, {"MB_ICONEXCLAMATION", 0x30},
             {"MB_ICONINFORMATION", 0x40}, {"IDOK", 1}, {"IDCANCEL", 2}, {"IDYES", 6}, {"IDNO", 7}})
        s->AddConst(n, Value::Int(v), "integer");
    s->units = {"Forms", "Windows", "Messages", "Graphics", "ExtCtrls"};
    return s;
}

}  // namespace

std::string HeadlessScriptApplication::ExeName() { return platform::ProgramPath(); }

// Creates the headless application when none is set, so callers never get null. The returned
// pointer keeps that application alive even if another one is installed meanwhile.
std::shared_ptr<IScriptApplication> GetScriptApplication() {
    std::lock_guard<std::mutex> g(gLock);
    if (!gApp) gApp = std::make_shared<HeadlessScriptApplication>();
    return gApp;
}

// Passing null drops the current application, and the next GetScriptApplication then makes a fresh
// headless one.
void SetScriptApplication(std::shared_ptr<IScriptApplication> app) {
    std::lock_guard<std::mutex> g(gLock);
    gApp = std::move(app);
}

// Affects forms created from now on. Existing form objects keep the window they were given.
void SetScriptWindowFactory(std::function<std::shared_ptr<IScriptWindow>()> factory) {
    std::lock_guard<std::mutex> g(gLock);
    gFactory = std::move(factory);
}

// Makes a new script object around the window, or nil for null. The class is looked up through
// FormsUnit, so this must not run while MakeForms is still building the set, as that would
// re-enter the static's initialization. The handlers are safe from this because they run later.
Value WrapWindow(std::shared_ptr<IScriptWindow> window) {
    if (!window) return Value::Nil();
    auto* o = new WindowObj;
    o->cls = FormsUnit().FindClass("tform");
    o->w = std::move(window);
    return Value::Heap(VK::Obj, o);
}

// Works like WrapWindow, but with the application class, so that A's cast fits the object.
Value WrapApplication(std::shared_ptr<IScriptApplication> app) {
    if (!app) return Value::Nil();
    auto* o = new AppObj;
    o->cls = FormsUnit().FindClass("tapplication");
    o->app = std::move(app);
    return Value::Heap(VK::Obj, o);
}

const ImportSet& FormsUnit() {
    // The set is built once, even when threads race for the first call, and is never deleted, so
    // class pointers taken from it stay usable.
    static const ImportSet* s = MakeForms();
    return *s;
}

}  // namespace script
