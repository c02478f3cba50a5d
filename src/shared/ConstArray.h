#pragma once
// "array of const": a list of tagged values whose tags keep the classic kind numbers.
#include <cstdint>
#include <string>
#include <vector>

enum TVarRecKind : std::uint8_t {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtString = 4,
    vtPointer = 5,
    vtPChar = 6,
    vtObject = 7,
    vtClass = 8,
    vtWideChar = 9,
    vtPWideChar = 10,
    vtAnsiString = 11,
    vtCurrency = 12,
    vtVariant = 13,
    vtInterface = 14,
    vtWideString = 15,
    vtInt64 = 16,
    vtUnicodeString = 17,
};

struct TVarRec {
    TVarRecKind VType = vtPointer;
    std::int64_t VInteger = 0;      // vtInteger, vtInt64, vtBoolean (0/1), vtCurrency (scaled by 10,000)
    double VExtended = 0;           // vtExtended
    std::string VAnsi;              // vtChar, vtString, vtPChar, vtAnsiString (UTF-8)
    std::u16string VWide;           // vtWideChar, vtPWideChar, vtWideString, vtUnicodeString
    const void* VPointer = nullptr; // vtPointer, vtObject, vtClass, vtVariant, vtInterface

    static TVarRec Integer(std::int32_t v) { TVarRec r; r.VType = vtInteger; r.VInteger = v; return r; }
    static TVarRec Int64(std::int64_t v) { TVarRec r; r.VType = vtInt64; r.VInteger = v; return r; }
    static TVarRec Boolean(bool v) { TVarRec r; r.VType = vtBoolean; r.VInteger = v ? 1 : 0; return r; }
    static TVarRec Extended(double v) { TVarRec r; r.VType = vtExtended; r.VExtended = v; return r; }
    static TVarRec CurrencyScaled(std::int64_t scaled) { TVarRec r; r.VType = vtCurrency; r.VInteger = scaled; return r; }
    static TVarRec Ansi(std::string v, TVarRecKind kind = vtAnsiString) { TVarRec r; r.VType = kind; r.VAnsi = std::move(v); return r; }
    static TVarRec Wide(std::u16string v, TVarRecKind kind = vtUnicodeString) { TVarRec r; r.VType = kind; r.VWide = std::move(v); return r; }
    static TVarRec Pointer(const void* p, TVarRecKind kind = vtPointer) { TVarRec r; r.VType = kind; r.VPointer = p; return r; }
};

using TConstArray = std::vector<TVarRec>;
