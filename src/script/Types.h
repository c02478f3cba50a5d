#pragma once
// Static types the compiler knows; the run time needs them only to build default values.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/Value.h"

namespace script {

enum class TK : std::uint8_t {
    Integer, Real, Boolean, Char, String, Variant, Enum, Set, Record, StaticArray, DynArray,
    OpenArray, ArrayOfConst, Class, ClassRef, Pointer, Nil, Void,
    Type_  // a type named as an argument (High(TDay)); elem is the type
};

// How an integer type wraps on store.
enum class IntKind : std::uint8_t { I64, I32, U32, I16, U16, I8, U8 };

struct TypeDesc {
    TK kind = TK::Variant;
    std::string name;
    IntKind ik = IntKind::I64;
    // Enum: value names; ordinal range also for subranges and static arrays' index.
    std::vector<std::string> enumNames;
    std::int64_t lo = 0, hi = 0;
    const TypeDesc* elem = nullptr;   // arrays, sets
    const TypeDesc* index = nullptr;  // static arrays: the index type (for Low/High)
    // Record fields, in order.
    std::vector<std::pair<std::string, const TypeDesc*>> fields;
    const ClassInfo* cls = nullptr;   // Class and ClassRef

    bool IsOrdinal() const { return kind == TK::Integer || kind == TK::Boolean || kind == TK::Char || kind == TK::Enum; }
    bool IsNumeric() const { return kind == TK::Integer || kind == TK::Real; }
    bool IsStringLike() const { return kind == TK::String || kind == TK::Char; }
    int FieldIndex(const std::string& lowerName) const;
};

// The default value of a variable of type t (zero, empty, a fresh record or array).
Value DefaultValue(const TypeDesc* t);
// Wraps an integer as the type stores it.
inline std::int64_t NarrowInt(IntKind ik, std::int64_t v) {
    switch (ik) {
        case IntKind::I64: return v;
        case IntKind::I32: return static_cast<std::int32_t>(v);
        case IntKind::U32: return static_cast<std::uint32_t>(v);
        case IntKind::I16: return static_cast<std::int16_t>(v);
        case IntKind::U16: return static_cast<std::uint16_t>(v);
        case IntKind::I8: return static_cast<std::int8_t>(v);
        case IntKind::U8: return static_cast<std::uint8_t>(v);
    }
    return v;
}

// Owns every type made while compiling one program, and the built-in ones.
class TypeTable {
public:
    TypeTable();
    TypeDesc* Make(TK kind, std::string name = {});
    const TypeDesc* Integer() const { return integer_; }
    const TypeDesc* Int64() const { return int64_; }
    const TypeDesc* Real() const { return real_; }
    const TypeDesc* Boolean() const { return boolean_; }
    const TypeDesc* Char() const { return char_; }
    const TypeDesc* String() const { return string_; }
    const TypeDesc* Variant() const { return variant_; }
    const TypeDesc* Void() const { return void_; }
    const TypeDesc* NilType() const { return nil_; }
    const TypeDesc* Pointer() const { return pointer_; }
    const TypeDesc* ArrayOfConst() const { return arrayOfConst_; }
    const TypeDesc* StringArray() const { return stringArray_; }
    // Built-in type names, lower case.
    const std::map<std::string, const TypeDesc*>& Named() const { return named_; }
    void Name(const std::string& lowerName, const TypeDesc* t) { named_[lowerName] = t; }
    const TypeDesc* ClassType(const ClassInfo* c);

private:
    std::vector<std::unique_ptr<TypeDesc>> all_;
    std::map<std::string, const TypeDesc*> named_;
    std::map<const ClassInfo*, const TypeDesc*> classTypes_;
    const TypeDesc *integer_, *int64_, *real_, *boolean_, *char_, *string_, *variant_, *void_, *nil_, *pointer_,
        *arrayOfConst_, *stringArray_;
};

}  // namespace script
