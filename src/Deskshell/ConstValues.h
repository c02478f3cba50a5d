/*
 * Converts ordinary C++ values to TVarRec by overload resolution and gathers them in argument
 * order, so the static type of each argument decides its kind.
 */
#pragma once
// Building lists of typed values ("array of const") from ordinary C++ values:
// Consts(1, true, "text", std::string(...), 2.5, nullptr).
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/ConstArray.h"

inline TVarRec ToConst(std::int32_t v) { return TVarRec::Integer(v); }
inline TVarRec ToConst(std::int64_t v) { return TVarRec::Int64(v); }
inline TVarRec ToConst(bool v) { return TVarRec::Boolean(v); }
inline TVarRec ToConst(double v) { return TVarRec::Extended(v); }
// Without this overload a string literal would convert to bool, a built-in conversion preferred
// over building a string_view. A null pointer becomes a pointer value instead of text.
inline TVarRec ToConst(const char* v) { return v ? TVarRec::Ansi(v) : TVarRec::Pointer(nullptr); }
inline TVarRec ToConst(std::string_view v) { return TVarRec::Ansi(std::string(v)); }
inline TVarRec ToConst(const std::string& v) { return TVarRec::Ansi(v); }
inline TVarRec ToConst(const std::u16string& v) { return TVarRec::Wide(v); }
inline TVarRec ToConst(std::nullptr_t) { return TVarRec::Pointer(nullptr); }
inline TVarRec ToConst(const TVarRec& v) { return v; }

template <class... A>
TConstArray Consts(const A&... values) {
    return TConstArray{ToConst(values)...};
}
