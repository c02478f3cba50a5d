// TObject and the exception classes every script knows, and raising them.
#include <exception>

#include "platform/CodePage.h"
#include "script/Ast.h"
#include "script/TextFormat.h"

namespace script {

namespace {

// CreateFmt takes what Format takes: the bracketed arguments are an array of const, not a set.
std::vector<ParamDecl> FormatParams() { return {{"string", false}, {"array of const", false}}; }

// Adds parents before the classes derived from them, then gives the exception classes their
// constructors in one pass, so a name added to the list below needs no more code.
ImportSet* MakeCore() {
    auto* set = new ImportSet;
    set->useCore = false;
    auto* obj = set->AddClass("TObject", "");
    obj->methods.push_back(Method("Create", 0, 0, "", [](Runtime&, NativeObj*, Value*, int) -> Value {
        auto* o = new NativeObj;
        // Looked up when a script calls Create; by then the static set in ExceptionClasses is
        // complete.
        o->cls = FindExceptionClass("tobject");
        return Value::Heap(VK::Obj, o);
    }));
    obj->methods.back().isConstructor = true;
    obj->methods.push_back(Method("Free", 0, 0, "", [](Runtime&, NativeObj* self, Value*, int) -> Value {
        // Free on nil or on an object already freed does nothing. The memory stays, since other
        // values can still refer to the object; freed marks it instead.
        if (self && !self->freed) {
            self->Release();
            self->freed = true;
        }
        return Value();
    }));
    // back() is still Free here, so Destroy shares its function; a method added in between would
    // be taken instead.
    obj->methods.push_back(Method("Destroy", 0, 0, "", obj->methods.back().fn));
    obj->methods.push_back(Method("ClassName", 0, 0, "string", [](Runtime&, NativeObj* self, Value*, int) {
        return Value::Str(Alive(self)->cls ? self->cls->name : "TObject");
    }));
    set->AddClass("TPersistent", "TObject");

    auto* exc = set->AddClass("Exception", "TObject");
    exc->methods.push_back(Method("Create", 1, 1, "", [](Runtime&, NativeObj*, Value* a, int) -> Value {
        return MakeException("Exception", ToStr(a[0]));
    }));
    exc->methods.back().isConstructor = true;
    exc->methods.push_back(Method("CreateFmt", 2, 2, "", [](Runtime&, NativeObj*, Value* a, int) -> Value {
        return MakeException("Exception", FormatText(ToStr(a[0]), a[1]));
    }, FormatParams()));
    exc->methods.back().isConstructor = true;
    exc->props.push_back(PropInfo{"Message",
                                  [](Runtime&, NativeObj* self, Value*, int) {
                                      // The cast relies on objects of these classes being made by
                                      // MakeException, which allocates an ExceptionObj.
                                      return Value::Str(static_cast<ExceptionObj*>(Alive(self))->message);
                                  },
                                  [](Runtime&, NativeObj* self, Value* a, int n) {
                                      // The new value is the last argument.
                                      static_cast<ExceptionObj*>(Alive(self))->message = ToStr(a[n - 1]);
                                      return Value();
                                  },
                                  {}, "string"});
    for (const char* name : {"EAbort", "EConvertError", "EDivByZero", "EZeroDivide", "ERangeError", "EIntOverflow",
                             "EInvalidOp", "EAccessViolation", "EVariantError", "EInvalidCast", "EStackOverflow",
                             "EOutOfMemory", "EListError", "EStringListError", "EStreamError", "EInOutError",
                             "ERegistryException", "EOleError", "EDatabaseError", "EInvalidOperation",
                             "EExternalError", "ENotSupported"})
        set->AddClass(name, "Exception");
    // Added after the list above, which holds their parents.
    set->AddClass("EFOpenError", "EStreamError");
    set->AddClass("EFCreateError", "EStreamError");
    set->AddClass("EOleSysError", "EOleError");
    // Each class's own constructors make an object of that class.
    for (auto& [key, cls] : set->classes) {
        // Asks the set itself, as ExceptionClasses is still waiting for this function to return.
        // Exception has its constructors already.
        if (!cls->InheritsFrom(set->FindClass("exception")) || key == "exception") continue;
        // Copied into the lambdas, which outlive the loop.
        std::string nm = cls->name;
        cls->methods.push_back(Method("Create", 1, 1, "", [nm](Runtime&, NativeObj*, Value* a, int) -> Value {
            return MakeException(nm, ToStr(a[0]));
        }));
        cls->methods.back().isConstructor = true;
        cls->methods.push_back(Method("CreateFmt", 2, 2, "", [nm](Runtime&, NativeObj*, Value* a, int) -> Value {
            return MakeException(nm, FormatText(ToStr(a[0]), a[1]));
        }, FormatParams()));
        cls->methods.back().isConstructor = true;
    }
    return set;
}

}  // namespace

const ImportSet& ExceptionClasses() {
    // Built on first use and never deleted, so ClassInfo pointers into it stay valid.
    static const ImportSet* set = MakeCore();
    return *set;
}

const ClassInfo* FindExceptionClass(const std::string& name) {
    // The set's keys are lower case.
    return ExceptionClasses().FindClass(platform::LowerAscii(name));
}

Value MakeException(const std::string& className, const std::string& message) {
    auto* e = new ExceptionObj;
    e->cls = FindExceptionClass(className);
    // A name not in the set gives an object of class Exception; the message is kept.
    if (!e->cls) e->cls = FindExceptionClass("exception");
    e->message = message;
    return Value::Heap(VK::Obj, e);
}

// Errors raised by native code carry only a name and a text. Their object is made at the first
// request and stored in the error, so later requests get the same one.
Value ExceptionObject(ScriptError& e) {
    if (e.object.k != VK::Obj || !e.object.h) e.object = MakeException(e.className, e.message);
    return e.object;
}

// With an object, raises it as a ScriptError that carries the object along. Without one, passes on
// the error being handled.
Flow RaiseStmt::Exec(Frame& f) {
    if (!object) {
        // A bare throw with no exception in flight would end the process, hence the test. It works
        // only while the C++ catch block of the handler is still active.
        if (std::current_exception()) throw;
        RaiseError("Exception", "Re-raising an exception only allowed in exception handler");
    }
    Value v = object->Eval(f);
    if (v.k != VK::Obj || !v.h) RaiseError("EAccessViolation", "Access violation: raise of nil");
    NativeObj* o = v.O();
    ScriptError e(o->cls ? o->cls->name : "Exception", "");
    // Any object can be raised; one that is not an ExceptionObj travels with an empty message.
    if (auto* x = dynamic_cast<ExceptionObj*>(o)) e.message = x->message;
    e.object = v;
    throw e;
}

}  // namespace script
