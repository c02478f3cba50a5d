/*
 * Lets scripts create and use TCorvaneParams lists, and converts values both ways between the
 * script's Value and the host's TVariantValue. A script object either owns its list, when the
 * script called Create, or points at a host list given to WrapCorvaneParams; the methods reach
 * both through P. The import set is built once, and the objects take their class from it.
 */
#include "Hostcore/script/uPSI_Corvane_CorvaneObject.h"

#include <memory>

#include "platform/Error.h"
#include "script/Runtime.h"

namespace {

using script::Value;
using script::VK;

// The methods use params; owned is filled only for a list the script created. Release therefore
// frees a script's own list but merely forgets a host's, and afterwards P finds a null pointer and
// raises a script error.
struct CorvaneParamsObj : script::NativeObj {
    TCorvaneParams* params = nullptr;
    std::unique_ptr<TCorvaneParams> owned;
    void Release() override {
        owned.reset();
        params = nullptr;
    }
};

TCorvaneParams& P(script::NativeObj* self) {
    auto* o = static_cast<CorvaneParamsObj*>(script::Alive(self));
    if (!o->params) script::RaiseError("EAccessViolation", "Access violation: the object is nil or freed");
    return *o->params;
}

// A variable passed by reference arrives as a Ref to its value; this follows one such step, and
// other values pass unchanged.
const Value& D(const Value& v) { return v.k == VK::Ref ? *v.r : v; }

// Host failures (a bad index) end the script as range errors.
template <class F>
Value Guarded(F f) {
    // Only ECorvane is translated; any other exception leaves f as it was thrown.
    try {
        return f();
    } catch (const ECorvane& e) {
        script::RaiseError("ERangeError", e.what());
    }
}

script::ImportSet* Make() {
    auto* s = new script::ImportSet;
    auto* c = s->AddClass("TCorvaneParams", "TObject");
    c->methods.push_back(script::Method("Create", 0, 0, "", [](script::Runtime&, script::NativeObj*, Value*, int) {
        auto* o = new CorvaneParamsObj;
        // The lookup happens when a script calls Create, after Make has returned. Running it
        // during Make would re-enter the initialisation of the static set.
        o->cls = TPSImport_Corvane_Classes().FindClass("tcorvaneparams");
        o->owned = std::make_unique<TCorvaneParams>();
        o->params = o->owned.get();
        return Value::Heap(VK::Obj, o);
    }));
    c->methods.back().isConstructor = true;
    c->methods.push_back(script::Method("Count", 0, 0, "integer", [](script::Runtime&, script::NativeObj* o, Value*, int) {
        return Value::Int(P(o).Count());
    }));
    c->methods.push_back(script::Method("AddV", 1, 1, "", [](script::Runtime&, script::NativeObj* o, Value* a, int) {
        P(o).AddV(ScriptToVariant(D(a[0])));
        return Value();
    }, {{"variant", false}}));
    c->methods.push_back(script::Method("GetV", 1, 1, "variant", [](script::Runtime&, script::NativeObj* o, Value* a, int) {
        int i = static_cast<int>(script::ToInt(D(a[0])));
        return Guarded([&] { return VariantToScript(P(o).GetV(i)); });
    }, {{"integer", false}}));
    c->methods.push_back(script::Method("SetV", 2, 2, "", [](script::Runtime&, script::NativeObj* o, Value* a, int) {
        int i = static_cast<int>(script::ToInt(D(a[0])));
        // Converted before the index is checked, so an object assigned to a bad index raises the
        // conversion error and not the range error.
        TVariantValue v = ScriptToVariant(D(a[1]));
        return Guarded([&] {
            P(o).SetV(i, v);
            return Value();
        });
    }, {{"integer", false}, {"variant", false}}));
    s->units = {"Corvane.PSImpl.CorvaneObject"};
    return s;
}

}  // namespace

const script::ImportSet& TPSImport_Corvane_Classes() {
    // Built on the first call and kept until the process ends, as script objects refer to its
    // class.
    static const script::ImportSet* s = Make();
    return *s;
}

Value WrapCorvaneParams(TCorvaneParams* params) {
    if (!params) return Value::Nil();
    auto* o = new CorvaneParamsObj;
    o->cls = TPSImport_Corvane_Classes().FindClass("tcorvaneparams");
    // owned stays empty, so the host's list must outlive every use the script makes of this
    // object.
    o->params = params;
    return Value::Heap(VK::Obj, o);
}

Value VariantToScript(const TVariantValue& v) {
    switch (v.VType) {
        case varEmpty: return Value();
        case varNull: return Value::Null();
        case varBoolean: return Value::Bool(v.VInteger != 0);
        case varSingle:
        case varDouble:
        // A date crosses as a plain real number; converted back, it is a real and no longer a
        // date.
        case varDate: return Value::Real(v.VDouble);
        // Currency is an integer count of ten-thousandths: 12345 becomes 1.2345.
        case varCurrency: return Value::Real(static_cast<double>(v.VInteger) / 10000.0);
        case varString:
        case varUString:
        case varOleStr: return Value::Str(v.VText);
        // The remaining types are read from the integer field, whatever their width.
        default: return Value::Int(v.VInteger);
    }
}

TVariantValue ScriptToVariant(const Value& v0) {
    const Value& v = D(v0);
    switch (v.k) {
        case VK::Empty: return TVariantValue::Of(varEmpty);
        case VK::Null: return TVariantValue::Of(varNull);
        case VK::Int:
            // The value picks the type: 2147483647 still fits the default integer, 2147483648 goes
            // out as varInt64.
            return v.i >= INT32_MIN && v.i <= INT32_MAX ? TVariantValue::Int(v.i) : TVariantValue::Int(v.i, varInt64);
        case VK::Real: return TVariantValue::Real(v.d);
        case VK::Bool: return TVariantValue::Bool(v.i != 0);
        case VK::Char: return TVariantValue::Text(std::string(1, static_cast<char>(v.i)));
        case VK::Str: return TVariantValue::Text(v.S());
        default: script::RaiseError("EVariantError", "Invalid variant type conversion");
    }
}
