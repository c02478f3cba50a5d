#pragma once
// A variant as the packed-argument writer sees it: the classic type number and its value.
#include <cstdint>
#include <string>
#include <vector>

enum TVarType : std::uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varDecimal = 0x000E,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varString = 0x0100,
    varUString = 0x0102,
    varArray = 0x2000,
    varByRef = 0x4000,
};

struct TVariantValue {
    std::uint16_t VType = varEmpty;
    std::int64_t VInteger = 0;  // integer kinds, boolean (0/1), currency (scaled by 10,000)
    double VDouble = 0;         // single, double, date (day number)
    std::string VText;          // varString, varUString, varOleStr (UTF-8)

    static TVariantValue Of(std::uint16_t type) { TVariantValue v; v.VType = type; return v; }
    static TVariantValue Int(std::int64_t i, std::uint16_t type = varInteger) { auto v = Of(type); v.VInteger = i; return v; }
    static TVariantValue Real(double d, std::uint16_t type = varDouble) { auto v = Of(type); v.VDouble = d; return v; }
    static TVariantValue Bool(bool b) { auto v = Of(varBoolean); v.VInteger = b ? 1 : 0; return v; }
    static TVariantValue Text(std::string s, std::uint16_t type = varUString) { auto v = Of(type); v.VText = std::move(s); return v; }
};
