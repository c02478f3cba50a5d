/*
 * Describes the script's types and makes the run-time values that go with them. The table's
 * constructor fills the built-in descriptors and the map from lower-case names to them; record,
 * array and class descriptors are added later through the same factory. A descriptor tree then
 * drives the building of a variable's first value, recursing through fields and elements. Cloning
 * walks the finished value instead and needs no descriptor. Strings stay shared between values
 * until one asks for write access.
 */
#include "script/Types.h"

#include <initializer_list>

#include "script/Classes.h"

namespace script {

// Linear search with an exact compare, so the caller lowers the name first. The result also
// indexes RecObj::fields, since DefaultValue pushes the values in the order of the descriptor's
// fields; -1 means no such field.
int TypeDesc::FieldIndex(const std::string& lowerName) const {
    for (std::size_t n = 0; n < fields.size(); ++n)
        if (fields[n].first == lowerName) return static_cast<int>(n);
    return -1;
}

// A null type gives an Empty value, as do the kinds that reach the default branch, such as Variant
// and Void.
Value DefaultValue(const TypeDesc* t) {
    if (!t) return Value();
    switch (t->kind) {
        case TK::Integer: return Value::Int(0);
        case TK::Enum: return Value::Int(0);
        case TK::Real: return Value::Real(0);
        case TK::Boolean: return Value::Bool(false);
        case TK::Char: return Value::Char(0);
        case TK::String: return Value::Str({});
        case TK::Set: return Value::Heap(VK::Set, new SetObj);
        case TK::Record: {
            auto* r = new RecObj;
            for (auto& f : t->fields) r->fields.push_back(DefaultValue(f.second));
            return Value::Heap(VK::Rec, r);
        }
        case TK::StaticArray: {
            auto* a = new ArrObj;
            a->isStatic = true;
            // Both bounds count: lo 1 and hi 3 give three items, with index n at position n - lo.
            // When hi is below lo the array stays empty.
            for (std::int64_t n = t->lo; n <= t->hi; ++n) a->items.push_back(DefaultValue(t->elem));
            return Value::Heap(VK::Arr, a);
        }
        // These start as a real ArrObj without items. isStatic stays false, which makes CloneValue
        // share the array instead of copying it.
        case TK::DynArray:
        case TK::OpenArray:
        case TK::ArrayOfConst: return Value::Heap(VK::Arr, new ArrObj);
        case TK::Class:
        case TK::ClassRef:
        case TK::Nil: return Value::Nil();
        case TK::Pointer: return Value::Int(0);
        default: return Value();
    }
}

// Recursion copies records and static arrays at every depth, but a dynamic array inside a record
// stays shared between both copies. Strings may be shared too, because MutS separates them before
// a write.
Value CloneValue(const Value& v) {
    if (v.k == VK::Rec && v.h) {
        auto* r = new RecObj;
        for (auto& f : v.R()->fields) r->fields.push_back(CloneValue(f));
        return Value::Heap(VK::Rec, r);
    }
    if (v.k == VK::Arr && v.h && v.A()->isStatic) {
        auto* a = new ArrObj;
        a->isStatic = true;
        for (auto& e : v.A()->items) a->items.push_back(CloneValue(e));
        return Value::Heap(VK::Arr, a);
    }
    if (v.k == VK::Set && v.h) {
        auto* s = new SetObj(*v.SetP());
        // The copy constructor brought the source's count along; the new object has no holders
        // until Heap makes it 1.
        s->rc = 0;
        return Value::Heap(VK::Set, s);
    }
    return v;
}

// The static empty string gives the returned reference something to point to when the value is no
// string or has no StrObj.
const std::string& Value::S() const {
    static const std::string empty;
    if (k == VK::Str) return h ? static_cast<StrObj*>(h)->s : empty;
    return empty;
}

// A value of another kind is dropped and becomes an empty string. Finish writing before copying
// this Value: a copy taken later shares the same StrObj, and writes through the old reference
// would show in both.
std::string& Value::MutS() {
    if (k != VK::Str) {
        *this = Value::Str({});
    }
    if (!h) {
        h = new StrObj({});
        h->rc = 1;
    } else if (h->rc > 1) {
        auto* copy = new StrObj(static_cast<StrObj*>(h)->s);
        copy->rc = 1;
        // No check for zero is needed, as a count above 1 means another holder remains. With three
        // holders, the old object keeps 2 and the copy starts at 1.
        h->rc--;
        h = copy;
    }
    return static_cast<StrObj*>(h)->s;
}

TypeTable::TypeTable() {
    // ik decides how NarrowInt wraps a stored number, for example 300 becomes 44 as U8, while lo
    // and hi only describe the range.
    auto intType = [&](const char* n, IntKind ik, std::int64_t lo, std::int64_t hi) {
        auto* t = Make(TK::Integer, n);
        t->ik = ik;
        t->lo = lo;
        t->hi = hi;
        named_[n] = t;
        return t;
    };
    integer_ = intType("integer", IntKind::I32, INT32_MIN, INT32_MAX);
    named_["longint"] = integer_;
    intType("cardinal", IntKind::U32, 0, UINT32_MAX);
    // Aliases share one descriptor, so they compare equal by pointer. The target must be
    // registered first, since operator[] would otherwise insert a null entry.
    named_["longword"] = named_["cardinal"];
    named_["dword"] = named_["cardinal"];
    int64_ = intType("int64", IntKind::I64, INT64_MIN, INT64_MAX);
    intType("byte", IntKind::U8, 0, 255);
    intType("word", IntKind::U16, 0, 65535);
    intType("smallint", IntKind::I16, -32768, 32767);
    intType("shortint", IntKind::I8, -128, 127);
    intType("nativeint", IntKind::I64, INT64_MIN, INT64_MAX);
    intType("uint64", IntKind::I64, 0, INT64_MAX);
    auto* r = Make(TK::Real, "double");
    real_ = r;
    for (const char* n : {"double", "extended", "currency", "real"}) named_[n] = r;
    // Single is a real like the others, but crosses library calls as 32 bits.
    named_["single"] = Make(TK::Real, "single");
    auto* dt = Make(TK::Real, "tdatetime");
    named_["tdatetime"] = dt;
    named_["tdate"] = dt;
    named_["ttime"] = dt;
    auto ordinalType = [&](TK kind, const char* n, std::int64_t lo, std::int64_t hi,
                           std::initializer_list<const char*> names) {
        auto* t = Make(kind, n);
        t->lo = lo;
        t->hi = hi;
        for (const char* name : names) named_[name] = t;
        return t;
    };
    boolean_ = ordinalType(TK::Boolean, "boolean", 0, 1, {"boolean", "bytebool", "longbool"});
    char_ = ordinalType(TK::Char, "char", 0, 255, {"char", "ansichar", "widechar"});
    string_ = Make(TK::String, "string");
    for (const char* n : {"string", "ansistring", "widestring", "unicodestring", "shortstring", "pchar",
                          "pansichar", "pwidechar", "tbstr"})
        named_[n] = string_;
    variant_ = Make(TK::Variant, "variant");
    named_["variant"] = variant_;
    named_["olevariant"] = variant_;
    // Void, nil and array of const get no entry in named_, so a lookup by name can't find them;
    // they are reached through their accessors.
    void_ = Make(TK::Void, "");
    nil_ = Make(TK::Nil, "nil");
    pointer_ = Make(TK::Pointer, "pointer");
    named_["pointer"] = pointer_;
    named_["thandle"] = named_["cardinal"];
    arrayOfConst_ = Make(TK::ArrayOfConst, "array of const");
    auto* sa = Make(TK::DynArray, "tstringarray");
    sa->elem = string_;
    stringArray_ = sa;
    named_["tstringarray"] = sa;
}

// The unique_ptr keeps each descriptor at a fixed address while the vector grows, so raw pointers
// to it hold as long as the table lives. Registering a name is left to the caller.
TypeDesc* TypeTable::Make(TK kind, std::string name) {
    all_.push_back(std::make_unique<TypeDesc>());
    all_.back()->kind = kind;
    all_.back()->name = std::move(name);
    return all_.back().get();
}

// One descriptor per ClassInfo, made on first request, so repeated calls return the same pointer.
// c must not be null, as its name is read.
const TypeDesc* TypeTable::ClassType(const ClassInfo* c) {
    auto it = classTypes_.find(c);
    if (it != classTypes_.end()) return it->second;
    auto* t = Make(TK::Class, c->name);
    t->cls = c;
    classTypes_[c] = t;
    return t;
}

}  // namespace script
