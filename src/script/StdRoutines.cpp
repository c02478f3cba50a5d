// The standard routines: strings, numbers, dates and variants.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "script/Imports.h"
#include "script/Runtime.h"
#include "script/TextFormat.h"

namespace script {

namespace {

// Follows one reference, so that the kind tests below see the value itself. The result refers to
// the argument or its target and must not outlive them.
const Value& D(const Value& v) { return v.k == VK::Ref ? *v.r : v; }
std::string S(const Value& v) { return ToStr(D(v)); }
// The text of a value without copying it when it is a string already.
const std::string& SR(const Value& v, std::string& tmp) {
    // The result refers either to the value's own text or to tmp, so both must outlive it. Two
    // arguments in one call need two buffers, as in Pos.
    const Value& x = D(v);
    if (x.k == VK::Str) return x.S();
    tmp = ToStr(x);
    return tmp;
}
std::int64_t I(const Value& v) { return ToInt(D(v)); }
double R(const Value& v) { return ToReal(D(v)); }
// A whole real as an Int64; one outside its range (or NaN) is an invalid operation, not a wrapped value.
std::int64_t WholeToInt(double d) {
    // The test is written in the negative because each comparison with NaN is false. The upper
    // bound is excluded since 2^63 has an exact double but no Int64; -2^63 is allowed.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) RaiseError("EInvalidOp", "Invalid floating point operation");
    return static_cast<std::int64_t>(d);
}

// Cuts every byte up to the blank, tabs and line breaks included. The unsigned cast keeps bytes
// above 127 from counting as negative and being cut as well. Text of blanks alone ends with b
// equal to e and gives "".
std::string Trim(const std::string& s, bool left, bool right) {
    std::size_t b = 0, e = s.size();
    if (left) while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    if (right) while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// The index counts from 1. One below 1 is moved to 1 without shortening the count, so ("abc", -1,
// 2) gives "ab". A count beyond the end is cut by substr.
std::string CopyText(const std::string& s, std::int64_t index, std::int64_t count) {
    if (index < 1) index = 1;
    if (count <= 0 || index > static_cast<std::int64_t>(s.size())) return {};
    return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

// Both from and the result count from the start of s: looking for "a" in "banana" from 3 gives 4.
// 0 means not found, and is also the answer for an empty sub or a start below 1.
std::int64_t PosOf(const std::string& sub, const std::string& s, std::int64_t from = 1) {
    if (sub.empty() || from < 1) return 0;
    auto p = s.find(sub, static_cast<std::size_t>(from - 1));
    return p == std::string::npos ? 0 : static_cast<std::int64_t>(p) + 1;
}

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to, bool all, bool ignoreCase) {
    // An empty needle would match at p without moving it on, and the loop would not end.
    if (from.empty()) return s;
    // Matches are looked up in the upper-cased copy but the text is cut from s, so the two must
    // agree position by position. Replacing "x" by "-" in "aXbx" without regard to case gives
    // "a-b-".
    std::string hay = ignoreCase ? platform::UpperAscii(s) : s;
    std::string needle = ignoreCase ? platform::UpperAscii(from) : from;
    std::string out;
    std::size_t p = 0;
    while (true) {
        auto q = hay.find(needle, p);
        if (q == std::string::npos) break;
        out += s.substr(p, q - p) + to;
        // The search goes on behind the match in the source and does not look at the inserted
        // text. That is what lets a quote be replaced by two quotes.
        p = q + from.size();
        if (!all) break;
    }
    return out + s.substr(p);
}

Value IntToStrValue(std::int64_t v) { return Value::Str(std::to_string(v)); }

double DateOf(double dt) { return std::floor(dt); }

void AddStringRoutines(ImportSet& s) {
    // Copy(s, index, count); a dynamic array counts from 0, may leave out both numbers, and its
    // copy holds copies of its records.
    s.AddFn("Copy", 2, 3, "variant", [](Runtime&, Value* a, int n) -> Value {
        const Value& src = D(a[0]);
        if (src.k == VK::Arr) {
            auto* out = new ArrObj;
            Value res = Value::Heap(VK::Arr, out);
            // An array value without a heap object counts as empty; its copy is a new array
            // without items.
            if (src.h) {
                auto& items = src.A()->items;
                auto size = static_cast<std::int64_t>(items.size());
                std::int64_t idx = n > 1 ? I(a[1]) : 0, cnt = n > 2 ? I(a[2]) : size;
                if (idx < 0) {  // the part before the first item is counted off
                    // With index -2 and count 5, three items from item 0 on are copied. The
                    // comparison comes before the sum, which could wrap when both numbers are far
                    // below zero.
                    cnt = cnt < INT64_MIN - idx ? 0 : cnt + idx;
                    idx = 0;
                }
                // The distance k - idx is compared, because idx + cnt could overflow for a very
                // large count.
                for (std::int64_t k = idx; k < size && k - idx < cnt; ++k)
                    out->items.push_back(CloneValue(items[static_cast<std::size_t>(k)]));
            }
            return res;
        }
        std::int64_t idx = I(a[1]);
        std::string tmp;
        const std::string& t = SR(src, tmp);
        // Without a count, the rest of the text is copied.
        return Value::Str(CopyText(t, idx, n > 2 ? I(a[2]) : static_cast<std::int64_t>(t.size())));
    });
    // Entries are keyed by the lower-case name. The declared result becomes string, although the
    // body returns an array for an array source.
    s.routines["copy"].result = "string";
    RoutineInfo del;
    del.name = "Delete";
    del.minArgs = del.maxArgs = 3;
    // The first parameter must arrive as a reference: the body goes through a[0].r without testing
    // the kind, and changes the caller's variable in place.
    del.params = {{"", true}, {"integer", false}, {"integer", false}};
    del.fn = [](Runtime&, Value* a, int) -> Value {
        Value& target = *a[0].r;
        std::int64_t idx = I(a[1]), cnt = I(a[2]);
        if (target.k == VK::Arr) {
            if (!target.h) return Value();
            auto& items = target.A()->items;
            // Array items count from 0. An index outside the array or a count below 1 changes
            // nothing, and a count beyond the end is cut: deleting 5 from index 2 of 4 items
            // removes two.
            if (idx >= 0 && idx < static_cast<std::int64_t>(items.size()) && cnt > 0)
                items.erase(items.begin() + idx, items.begin() + std::min<std::int64_t>(idx + cnt, static_cast<std::int64_t>(items.size())));
            return Value();
        }
        std::string& t = target.MutS();
        // Text counts from 1, unlike arrays. The index is tested first because erase throws for a
        // start beyond the end, while it cuts a count that is too large by itself.
        if (idx >= 1 && idx <= static_cast<std::int64_t>(t.size()) && cnt > 0)
            t.erase(static_cast<std::size_t>(idx - 1), static_cast<std::size_t>(cnt));
        return Value();
    };
    s.AddRoutine(del);
    RoutineInfo ins;
    ins.name = "Insert";
    ins.minArgs = ins.maxArgs = 3;
    ins.params = {{"string", false}, {"", true}, {"integer", false}};
    ins.fn = [](Runtime&, Value* a, int) -> Value {
        // The text is copied before the target is opened for writing, so a string can be inserted
        // into itself.
        std::string sub = S(a[0]);
        std::string& t = a[1].r->MutS();
        std::int64_t idx = I(a[2]);
        // The place is clamped, not refused: 0 or less inserts at the front, and 99 on "abc"
        // becomes 4, which appends.
        if (idx < 1) idx = 1;
        if (idx > static_cast<std::int64_t>(t.size())) idx = static_cast<std::int64_t>(t.size()) + 1;
        t.insert(static_cast<std::size_t>(idx - 1), sub);
        return Value();
    };
    s.AddRoutine(ins);
    // One body serves three names; only PosEx is registered with a third argument, and the others
    // search from the first character.
    auto pos = [](Runtime&, Value* a, int n) {
        std::string t1, t2;
        return Value::Int(PosOf(SR(a[0], t1), SR(a[1], t2), n > 2 ? I(a[2]) : 1));
    };
    s.AddFn("Pos", 2, 2, "integer", pos);
    s.AddFn("AnsiPos", 2, 2, "integer", pos);
    s.AddFn("PosEx", 2, 3, "integer", pos);
    s.AddFn("Trim", 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(Trim(S(a[0]), true, true)); });
    s.AddFn("TrimLeft", 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(Trim(S(a[0]), true, false)); });
    s.AddFn("TrimRight", 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(Trim(S(a[0]), false, true)); });
    for (const char* n : {"UpperCase", "AnsiUpperCase"})
        s.AddFn(n, 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(platform::UpperAscii(S(a[0]))); });
    for (const char* n : {"LowerCase", "AnsiLowerCase"})
        s.AddFn(n, 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(platform::LowerAscii(S(a[0]))); });
    s.AddFn("UpCase", 1, 1, "char", [](Runtime&, Value* a, int) {
        std::int64_t c = I(a[0]);
        return Value::Char(static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    });
    s.AddFn("IntToStr", 1, 1, "string", [](Runtime&, Value* a, int) { return IntToStrValue(I(a[0])); });
    s.AddFn("IntToHex", 2, 2, "string", [](Runtime&, Value* a, int) {
        char buf[32];
        std::int64_t v = I(a[0]);
        // A negative value that fits in 32 bits is printed as 32 bits, so -1 gives FFFFFFFF and
        // not sixteen digits. The second argument is the least width, filled with zeros: 10 with
        // width 4 gives 000A.
        std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(I(a[1])),
                      static_cast<unsigned long long>(v < 0 && v >= INT32_MIN ? static_cast<std::uint32_t>(v) : v));
        return Value::Str(buf);
    });
    // The routines below capture this helper by value, because they stay in the import set after
    // this function has returned. The error quotes the text as the script passed it.
    auto strToInt = [](const std::string& t) {
        std::int64_t v;
        if (!ParseInt(t, v)) RaiseError("EConvertError", "'" + t + "' is not a valid integer value");
        return v;
    };
    s.AddFn("StrToInt", 1, 1, "integer", [strToInt](Runtime&, Value* a, int) { return Value::Int(strToInt(S(a[0]))); });
    s.AddFn("StrToInt64", 1, 1, "int64", [strToInt](Runtime&, Value* a, int) { return Value::Int(strToInt(S(a[0]))); });
    for (const char* n : {"StrToIntDef", "StrToInt64Def"})
        s.AddFn(n, 2, 2, "int64", [](Runtime&, Value* a, int) {
            std::int64_t v;
            // The default is converted only when the text is no number, so an unusable default
            // does no harm beside good text.
            return Value::Int(ParseInt(S(a[0]), v) ? v : I(a[1]));
        });
    // The loop declares both names as int64; this narrows the declared type of the first one.
    s.routines["strtointdef"].result = "integer";
    s.AddFn("FloatToStr", 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(RealToStr(R(a[0]))); });
    s.AddFn("StrToFloat", 1, 1, "double", [](Runtime&, Value* a, int) {
        double d;
        std::string t = S(a[0]);
        if (!ParseReal(t, d)) RaiseError("EConvertError", "'" + t + "' is not a valid floating point value");
        return Value::Real(d);
    });
    s.AddFn("StrToFloatDef", 2, 2, "double", [](Runtime&, Value* a, int) {
        double d;
        return Value::Real(ParseReal(S(a[0]), d) ? d : R(a[1]));
    });
    s.AddFn("FormatFloat", 2, 2, "string", [](Runtime&, Value* a, int) { return Value::Str(FormatFloatText(S(a[0]), R(a[1]))); });
    RoutineInfo fmt;
    fmt.name = "Format";
    fmt.minArgs = fmt.maxArgs = 2;
    fmt.params = {{"string", false}, {"array of const", false}};
    fmt.result = "string";
    fmt.fn = [](Runtime&, Value* a, int) { return Value::Str(FormatText(S(a[0]), D(a[1]))); };
    s.AddRoutine(fmt);
    // StringReplace asks for members 0 and 1 of the set, so the order of these two names must not
    // change.
    s.AddEnum("TReplaceFlag", {"rfReplaceAll", "rfIgnoreCase"});
    s.AddFn("StringReplace", 4, 4, "string", [](Runtime&, Value* a, int) {
        const Value& flags = D(a[3]);
        bool all = false, ic = false;
        // A set without a heap object has no members: then only the first match is replaced, and
        // letter case counts.
        if (flags.k == VK::Set && flags.h) {
            all = flags.SetP()->Has(0);
            ic = flags.SetP()->Has(1);
        }
        return Value::Str(ReplaceAll(S(a[0]), S(a[1]), S(a[2]), all, ic));
    });
    s.AddFn("QuotedStr", 1, 1, "string", [](Runtime&, Value* a, int) {
        // Quotes inside are doubled before the outer ones are added: it's becomes 'it''s'.
        return Value::Str("'" + ReplaceAll(S(a[0]), "'", "''", true, false) + "'");
    });
    s.AddFn("AnsiQuotedStr", 2, 2, "string", [](Runtime&, Value* a, int) {
        std::string q = S(a[1]);
        return Value::Str(q + ReplaceAll(S(a[0]), q, q + q, true, false) + q);
    });
    // Only the sign of the result has a meaning; compare promises no particular number.
    s.AddFn("CompareStr", 2, 2, "integer", [](Runtime&, Value* a, int) { return Value::Int(S(a[0]).compare(S(a[1]))); });
    for (const char* n : {"CompareText", "AnsiCompareText"})
        s.AddFn(n, 2, 2, "integer", [](Runtime&, Value* a, int) {
            return Value::Int(platform::UpperAscii(S(a[0])).compare(platform::UpperAscii(S(a[1]))));
        });
    for (const char* n : {"SameText", "AnsiSameText"})
        s.AddFn(n, 2, 2, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(platform::SameTextAscii(S(a[0]), S(a[1]))); });
    s.AddFn("StringOfChar", 2, 2, "string", [](Runtime&, Value* a, int) {
        std::int64_t n = I(a[1]);
        std::string c = S(a[0]);
        // The count is tested before the cast, which would turn a negative one into a huge size.
        return Value::Str(n > 0 && !c.empty() ? std::string(static_cast<std::size_t>(n), c[0]) : "");
    });
    s.AddFn("DupeString", 2, 2, "string", [](Runtime&, Value* a, int) {
        std::string out, t = S(a[0]);
        for (std::int64_t k = 0; k < I(a[1]); ++k) out += t;
        return Value::Str(out);
    });
    s.AddFn("LeftStr", 2, 2, "string", [](Runtime&, Value* a, int) { return Value::Str(CopyText(S(a[0]), 1, I(a[1]))); });
    s.AddFn("RightStr", 2, 2, "string", [](Runtime&, Value* a, int) {
        std::string t = S(a[0]);
        // The count is held to the length, so the subtraction below can't fall under zero: 5
        // characters of "abc" give "abc".
        std::int64_t n = std::min<std::int64_t>(I(a[1]), static_cast<std::int64_t>(t.size()));
        return Value::Str(n > 0 ? t.substr(t.size() - static_cast<std::size_t>(n)) : "");
    });
    s.AddFn("MidStr", 3, 3, "string", [](Runtime&, Value* a, int) { return Value::Str(CopyText(S(a[0]), I(a[1]), I(a[2]))); });
    s.AddFn("ReverseString", 1, 1, "string", [](Runtime&, Value* a, int) {
        std::string t = S(a[0]);
        std::reverse(t.begin(), t.end());
        return Value::Str(t);
    });
    for (const char* n : {"ContainsText", "AnsiContainsText"})
        s.AddFn(n, 2, 2, "boolean", [](Runtime&, Value* a, int) {
            // An empty search text is found in any text here, whereas Pos answers 0 for it.
            return Value::Bool(platform::UpperAscii(S(a[0])).find(platform::UpperAscii(S(a[1]))) != std::string::npos);
        });
    s.AddFn("ContainsStr", 2, 2, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(S(a[0]).find(S(a[1])) != std::string::npos); });
    for (const char* n : {"StartsText", "AnsiStartsText"})
        s.AddFn(n, 2, 2, "boolean", [](Runtime&, Value* a, int) {
            std::string sub = platform::UpperAscii(S(a[0])), t = platform::UpperAscii(S(a[1]));
            // compare cuts the range to the length of t, so a text shorter than sub is simply
            // unequal and needs no size test.
            return Value::Bool(t.compare(0, sub.size(), sub) == 0);
        });
    for (const char* n : {"StartsStr", "AnsiStartsStr"})
        s.AddFn(n, 2, 2, "boolean", [](Runtime&, Value* a, int) {
            std::string sub = S(a[0]), t = S(a[1]);
            return Value::Bool(t.compare(0, sub.size(), sub) == 0);
        });
    for (const char* n : {"EndsText", "AnsiEndsText"})
        s.AddFn(n, 2, 2, "boolean", [](Runtime&, Value* a, int) {
            std::string sub = platform::UpperAscii(S(a[0])), t = platform::UpperAscii(S(a[1]));
            // The size test has to come first: with a longer sub the unsigned difference would
            // wrap and compare would throw.
            return Value::Bool(t.size() >= sub.size() && t.compare(t.size() - sub.size(), sub.size(), sub) == 0);
        });
    s.AddFn("BoolToStr", 1, 2, "string", [](Runtime&, Value* a, int n) {
        bool b = ToBool(D(a[0]));
        // Words are given only when the second argument is there and true; otherwise it is "-1" or
        // "0". StrToBool reads all four forms back.
        if (n > 1 && ToBool(D(a[1]))) return Value::Str(b ? "True" : "False");
        return Value::Str(b ? "-1" : "0");
    });
    // The words as they stand; a number as StrToFloat reads it, zero being False.
    s.AddFn("StrToBool", 1, 1, "boolean", [](Runtime&, Value* a, int) {
        std::string text = S(a[0]), t = platform::LowerAscii(text);
        if (t == "true" || t == "yes") return Value::Bool(true);
        if (t == "false" || t == "no") return Value::Bool(false);
        double d;
        // Reals are tried first and cover plain integers. ParseInt then picks up the hex forms,
        // such as "$1", that ParseReal refuses.
        if (ParseReal(text, d)) return Value::Bool(d != 0);
        std::int64_t v;
        if (ParseInt(text, v)) return Value::Bool(v != 0);
        RaiseError("EConvertError", "'" + text + "' is not a valid boolean value");
    });
}

void AddMathRoutines(ImportSet& s) {
    // A real stays real, and everything else goes through ToInt: the text "-5" gives the integer
    // 5.
    s.AddFn("Abs", 1, 1, "variant", [](Runtime&, Value* a, int) {
        const Value& v = D(a[0]);
        if (v.k == VK::Real) return Value::Real(std::fabs(v.d));
        std::int64_t i = ToInt(v);
        return Value::Int(i < 0 ? -i : i);
    });
    // nearbyint takes halves to the even neighbour in the default rounding mode: 2.5 gives 2 and
    // 3.5 gives 4, while ToInt would give 3 for the first. As with the three routines after it, a
    // result such as 1E19 raises EInvalidOp in WholeToInt.
    s.AddFn("Round", 1, 1, "int64", [](Runtime&, Value* a, int) { return Value::Int(WholeToInt(std::nearbyint(R(a[0])))); });
    s.AddFn("Trunc", 1, 1, "int64", [](Runtime&, Value* a, int) { return Value::Int(WholeToInt(std::trunc(R(a[0])))); });
    s.AddFn("Ceil", 1, 1, "int64", [](Runtime&, Value* a, int) { return Value::Int(WholeToInt(std::ceil(R(a[0])))); });
    s.AddFn("Floor", 1, 1, "int64", [](Runtime&, Value* a, int) { return Value::Int(WholeToInt(std::floor(R(a[0])))); });
    // The sign is kept: -2.25 gives -0.25.
    s.AddFn("Frac", 1, 1, "double", [](Runtime&, Value* a, int) { double d = R(a[0]); return Value::Real(d - std::trunc(d)); });
    s.AddFn("Int", 1, 1, "double", [](Runtime&, Value* a, int) { return Value::Real(std::trunc(R(a[0]))); });
    s.AddFn("Sqr", 1, 1, "variant", [](Runtime&, Value* a, int) {
        const Value& v = D(a[0]);
        if (v.k == VK::Real) return Value::Real(v.d * v.d);
        return Value::Int(ToInt(v) * ToInt(v));
    });
    s.AddFn("Sqrt", 1, 1, "double", [](Runtime&, Value* a, int) {
        double d = R(a[0]);
        // sqrt would return NaN here and the script would go on with it; the error stops it at the
        // cause. Ln does the same for zero and below.
        if (d < 0) RaiseError("EInvalidOp", "Invalid floating point operation");
        return Value::Real(std::sqrt(d));
    });
    s.AddFn("Power", 2, 2, "double", [](Runtime&, Value* a, int) { return Value::Real(std::pow(R(a[0]), R(a[1]))); });
    s.AddFn("Exp", 1, 1, "double", [](Runtime&, Value* a, int) { return Value::Real(std::exp(R(a[0]))); });
    s.AddFn("Ln", 1, 1, "double", [](Runtime&, Value* a, int) {
        double d = R(a[0]);
        if (d <= 0) RaiseError("EInvalidOp", "Invalid floating point operation");
        return Value::Real(std::log(d));
    });
    s.AddFn("Sin", 1, 1, "double", [](Runtime&, Value* a, int) { return Value::Real(std::sin(R(a[0]))); });
    s.AddFn("Cos", 1, 1, "double", [](Runtime&, Value* a, int) { return Value::Real(std::cos(R(a[0]))); });
    s.AddFn("ArcTan", 1, 1, "double", [](Runtime&, Value* a, int) { return Value::Real(std::atan(R(a[0]))); });
    s.AddFn("Pi", 0, 0, "double", [](Runtime&, Value*, int) { return Value::Real(M_PI); });
    // The lowest bit also answers for negative numbers, where a remainder would be -1.
    s.AddFn("Odd", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(I(a[0]) & 1); });
    s.AddFn("Random", 0, 1, "variant", [](Runtime& rt, Value* a, int n) {
        // Without an argument the result is a real from 0 up to but not including 1.
        if (n == 0) return Value::Real(std::uniform_real_distribution<double>(0.0, 1.0)(rt.random));
        std::int64_t range = I(a[0]);
        // The distribution needs its lower bound to be no higher than its upper one, so an empty
        // range is answered before it. Random(6) gives 0 to 5.
        if (range <= 0) return Value::Int(0);
        return Value::Int(std::uniform_int_distribution<std::int64_t>(0, range - 1)(rt.random));
    });
    s.AddFn("RandomRange", 2, 2, "integer", [](Runtime& rt, Value* a, int) {
        std::int64_t lo = I(a[0]), hi = I(a[1]);
        // The upper end is left out: 1 and 7 give 1 to 6. An empty or reversed range gives the
        // lower end and draws no number.
        if (hi <= lo) return Value::Int(lo);
        return Value::Int(std::uniform_int_distribution<std::int64_t>(lo, hi - 1)(rt.random));
    });
    s.AddFn("Randomize", 0, 0, "", [](Runtime& rt, Value*, int) {
        // The Runtime constructor already seeds from the same source, so a script gets changing
        // numbers without this call as well.
        rt.random.seed(std::random_device{}());
        return Value();
    });
    for (const char* n : {"Min", "Max"}) {
        // The choice is made once, at registration, and captured by value, so one body serves both
        // names.
        bool isMax = std::string(n) == "Max";
        s.AddFn(n, 2, 2, "variant", [isMax](Runtime&, Value* a, int) {
            const Value &x = D(a[0]), &y = D(a[1]);
            // One real makes the whole comparison real, so Max(3, 2.5) gives the real 3. Two
            // integers are compared as integers and stay exact beyond 2^53.
            if (x.k == VK::Real || y.k == VK::Real) {
                double p = ToReal(x), q = ToReal(y);
                return Value::Real(isMax ? std::max(p, q) : std::min(p, q));
            }
            std::int64_t p = ToInt(x), q = ToInt(y);
            return Value::Int(isMax ? std::max(p, q) : std::min(p, q));
        });
    }
    s.AddConst("MaxInt", Value::Int(INT32_MAX), "integer");
    s.AddConst("MaxLongInt", Value::Int(INT32_MAX), "integer");
}

void AddDateRoutines(ImportSet& s) {
    s.AddFn("Now", 0, 0, "tdatetime", [](Runtime&, Value*, int) { return Value::Real(NowValue()); });
    s.AddFn("Date", 0, 0, "tdatetime", [](Runtime&, Value*, int) { return Value::Real(DateOf(NowValue())); });
    // The clock is read once, so that both terms belong to the same moment; a second reading could
    // fall after midnight.
    s.AddFn("Time", 0, 0, "tdatetime", [](Runtime&, Value*, int) { double n = NowValue(); return Value::Real(n - std::floor(n)); });
    s.AddFn("FormatDateTime", 2, 2, "string", [](Runtime&, Value* a, int) { return Value::Str(FormatDateTimeText(S(a[0]), R(a[1]))); });
    s.AddFn("DateToStr", 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(FormatDateTimeText("yyyy-mm-dd", R(a[0]))); });
    // Minutes are written nn because mm stands for the month, as in DateToStr.
    s.AddFn("TimeToStr", 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(FormatDateTimeText("hh:nn:ss", R(a[0]))); });
    s.AddFn("DateTimeToStr", 1, 1, "string", [](Runtime&, Value* a, int) {
        double d = R(a[0]);
        // A value without a fraction prints as a date alone, which includes a moment exactly at
        // midnight.
        return Value::Str(FormatDateTimeText(d == std::floor(d) ? "yyyy-mm-dd" : "yyyy-mm-dd hh:nn:ss", d));
    });
    s.AddFn("EncodeDate", 3, 3, "tdatetime", [](Runtime&, Value* a, int) {
        return Value::Real(EncodeDateValue(static_cast<int>(I(a[0])), static_cast<int>(I(a[1])), static_cast<int>(I(a[2]))));
    });
    // Gives the time as a fraction of a day, which can be added to a date: 6:00 is 21600000 of
    // 86400000 milliseconds, or 0.25. Hour 24 is refused, so the result stays below 1.
    auto encodeTime = [](std::int64_t h, std::int64_t m, std::int64_t sec, std::int64_t ms) {
        if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59 || ms < 0 || ms > 999)
            RaiseError("EConvertError", "Invalid argument to time encode");
        return (h * 3600000.0 + m * 60000.0 + sec * 1000.0 + static_cast<double>(ms)) / 86400000.0;
    };
    s.AddFn("EncodeTime", 4, 4, "tdatetime", [encodeTime](Runtime&, Value* a, int) { return Value::Real(encodeTime(I(a[0]), I(a[1]), I(a[2]), I(a[3]))); });
    s.AddFn("EncodeDateTime", 7, 7, "tdatetime", [encodeTime](Runtime&, Value* a, int) {
        return Value::Real(EncodeDateValue(static_cast<int>(I(a[0])), static_cast<int>(I(a[1])), static_cast<int>(I(a[2]))) +
                           encodeTime(I(a[3]), I(a[4]), I(a[5]), I(a[6])));
    });
    RoutineInfo dd;
    dd.name = "DecodeDate";
    dd.minArgs = dd.maxArgs = 4;
    dd.params = {{"double", false}, {"", true}, {"", true}, {"", true}};
    // The date is read before anything is written, so one variable may serve as input and output.
    // The targets are replaced as whole values and hold integers afterwards, whatever they held
    // before.
    dd.fn = [](Runtime&, Value* a, int) -> Value {
        int y, m, d;
        DecodeDateValue(R(a[0]), y, m, d);
        *a[1].r = Value::Int(y);
        *a[2].r = Value::Int(m);
        *a[3].r = Value::Int(d);
        return Value();
    };
    s.AddRoutine(dd);
    RoutineInfo dt;
    dt.name = "DecodeTime";
    dt.minArgs = dt.maxArgs = 5;
    dt.params = {{"double", false}, {"", true}, {"", true}, {"", true}, {"", true}};
    dt.fn = [](Runtime&, Value* a, int) -> Value {
        int h, m, sec, ms;
        DecodeTimeValue(R(a[0]), h, m, sec, ms);
        *a[1].r = Value::Int(h);
        *a[2].r = Value::Int(m);
        *a[3].r = Value::Int(sec);
        *a[4].r = Value::Int(ms);
        return Value();
    };
    s.AddRoutine(dt);
    // Makes one routine for each part of a date value. The number picks from the parts array, so
    // its order and that of partNames must match: 5 is the second in both.
    auto part = [](int which) {
        return [which](Runtime&, Value* a, int) {
            int y, m, d, h, mi, sec, ms;
            double v = R(a[0]);
            DecodeDateValue(v, y, m, d);
            DecodeTimeValue(v, h, mi, sec, ms);
            int parts[] = {y, m, d, h, mi, sec, ms};
            return Value::Int(parts[which]);
        };
    };
    const char* partNames[] = {"YearOf", "MonthOf", "DayOf", "HourOf", "MinuteOf", "SecondOf", "MilliSecondOf"};
    for (int k = 0; k < 7; ++k) s.AddFn(partNames[k], 1, 1, "integer", part(k));
    s.AddFn("DayOfWeek", 1, 1, "integer", [](Runtime&, Value* a, int) {
        long days = static_cast<long>(std::floor(R(a[0])));
        // Day 1 is a Sunday. The remainder keeps the sign of the dividend, so earlier days need
        // the correction: day 0 gives -1, then 6, and returns 7 for Saturday.
        long w = (days - 1) % 7;
        if (w < 0) w += 7;
        return Value::Int(w + 1);  // 1 = Sunday
    });
    // The unit is a fraction of a day and the count is a real: IncHour with 1.5 adds ninety
    // minutes, and a negative count goes back. A missing count means one unit.
    auto inc = [](double unit) {
        return [unit](Runtime&, Value* a, int n) { return Value::Real(R(a[0]) + (n > 1 ? R(a[1]) : 1.0) * unit); };
    };
    s.AddFn("IncDay", 1, 2, "tdatetime", inc(1.0));
    s.AddFn("IncHour", 1, 2, "tdatetime", inc(1.0 / 24));
    s.AddFn("IncMinute", 1, 2, "tdatetime", inc(1.0 / 1440));
    s.AddFn("IncSecond", 1, 2, "tdatetime", inc(1.0 / 86400));
    s.AddFn("IncMonth", 1, 2, "tdatetime", [](Runtime&, Value* a, int n) {
        double v = R(a[0]);
        int y, m, d;
        DecodeDateValue(v, y, m, d);
        // Months are counted through from year 0 with January as 0, so that division carries into
        // the next year. One month after January 2024 is 24288 + 1, which gives year 2024 and
        // remainder 1, February.
        std::int64_t total = static_cast<std::int64_t>(y) * 12 + (m - 1) + (n > 1 ? I(a[1]) : 1);
        int ny = static_cast<int>(total / 12), nm = static_cast<int>(total % 12) + 1;
        static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (ny % 4 == 0 && ny % 100 != 0) || ny % 400 == 0;
        // The day is held to the length of the new month, so January 31 in a leap year moves to
        // February 29 and not into March. The time of day is added back unchanged.
        int maxd = dim[nm - 1] + (nm == 2 && leap ? 1 : 0);
        return Value::Real(EncodeDateValue(ny, nm, std::min(d, maxd)) + (v - std::floor(v)));
    });
    auto between = [](double unit) {
        return [unit](Runtime&, Value* a, int) {
            // Counts whole units between two moments in either order. The small addend makes up
            // for fractions that binary reals can't hold exactly: 2.9999999999 units count as 3,
            // not 2.
            return Value::Int(WholeToInt(std::trunc(std::fabs(R(a[0]) - R(a[1])) / unit + 1e-9)));
        };
    };
    s.AddFn("DaysBetween", 2, 2, "integer", between(1.0));
    s.AddFn("HoursBetween", 2, 2, "int64", between(1.0 / 24));
    s.AddFn("MinutesBetween", 2, 2, "int64", between(1.0 / 1440));
    s.AddFn("SecondsBetween", 2, 2, "int64", between(1.0 / 86400));
    s.AddFn("StartOfTheDay", 1, 1, "tdatetime", [](Runtime&, Value* a, int) { return Value::Real(std::floor(R(a[0]))); });
    // The last millisecond of the day, 23:59:59.999.
    s.AddFn("EndOfTheDay", 1, 1, "tdatetime", [](Runtime&, Value* a, int) { return Value::Real(std::floor(R(a[0])) + 86399999.0 / 86400000.0); });
    s.AddFn("IsLeapYear", 1, 1, "boolean", [](Runtime&, Value* a, int) {
        std::int64_t y = I(a[0]);
        // Takes the number of a year, not a date: 1900 is no leap year, 2000 is one.
        return Value::Bool((y % 4 == 0 && y % 100 != 0) || y % 400 == 0);
    });
    s.AddFn("DaysInMonth", 1, 1, "integer", [](Runtime&, Value* a, int) {
        int y, m, d;
        // The argument is a date, and year and month are taken from it.
        DecodeDateValue(R(a[0]), y, m, d);
        static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return Value::Int(dim[m - 1] + (m == 2 && leap ? 1 : 0));
    });
    // A date, then with StrToDateTime a time; blanks may follow, nothing else.
    auto parseDate = [](const std::string& t, bool withTime) {
        // sscanf stores %n only after everything before it has matched, so a value still at -1
        // shows that the format failed, and otherwise it tells where the date ends.
        int y = 0, m = 0, d = 0, h = 0, mi = 0, sec = 0, used = -1;
        std::sscanf(t.c_str(), "%d-%d-%d%n", &y, &m, &d, &used);
        if (used < 0) std::sscanf(t.c_str(), "%d/%d/%d%n", &y, &m, &d, &used);
        if (used < 0) RaiseError("EConvertError", "'" + t + "' is not a valid date");
        std::string rest(platform::TrimChars(std::string_view(t).substr(static_cast<std::size_t>(used)), " "));
        if (!rest.empty()) {
            if (!withTime) RaiseError("EConvertError", "'" + t + "' is not a valid date");
            int timeUsed = -1;
            std::sscanf(rest.c_str(), "%d:%d:%d%n", &h, &mi, &sec, &timeUsed);
            // Seconds may be left out: "10:30" stops the first format at the second colon, leaves
            // timeUsed at -1, and is then read by the shorter one.
            if (timeUsed < 0) {
                sec = 0;
                std::sscanf(rest.c_str(), "%d:%d%n", &h, &mi, &timeUsed);
            }
            // The match must reach the end of the text. That refuses "10:30x", and also a time
            // neither format could read, since -1 is no length.
            if (timeUsed != static_cast<int>(rest.size())) RaiseError("EConvertError", "'" + t + "' is not a valid date and time");
        }
        // sscanf takes any integers, so the ranges are tested here. For a date alone the zeros set
        // above pass. 12:00 then adds 0.5 to the date.
        if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) RaiseError("EConvertError", "'" + t + "' is not a valid date and time");
        return EncodeDateValue(y, m, d) + (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
    };
    s.AddFn("StrToDate", 1, 1, "tdatetime", [parseDate](Runtime&, Value* a, int) { return Value::Real(parseDate(S(a[0]), false)); });
    s.AddFn("StrToDateTime", 1, 1, "tdatetime", [parseDate](Runtime&, Value* a, int) { return Value::Real(parseDate(S(a[0]), true)); });
    s.AddFn("GetTickCount", 0, 0, "cardinal", [](Runtime&, Value*, int) {
        // Cut to 32 bits, so the count starts again from 0 after 2^32 ticks.
        return Value::Int(static_cast<std::uint32_t>(platform::GetClock().TickMs()));
    });
    s.AddFn("Sleep", 1, 1, "", [](Runtime&, Value* a, int) {
        std::int64_t ms = I(a[0]);
        if (ms > 0) platform::GetClock().SleepMs(ms);
        return Value();
    });
}

void AddVariantRoutines(ImportSet& s) {
    // Null and Unassigned are different kinds: VarIsNull is true only for the first, VarIsEmpty
    // and VarIsClear only for the second. The conversions treat both as 0, False or "".
    s.AddConst("Null", Value::Null(), "variant");
    s.AddConst("Unassigned", Value(), "variant");
    // VarType returns these numbers and VarAsType switches on them as literals, so a change here
    // has to be made there too.
    s.AddConst("varEmpty", Value::Int(0), "integer");
    s.AddConst("varNull", Value::Int(1), "integer");
    s.AddConst("varInteger", Value::Int(3), "integer");
    s.AddConst("varDouble", Value::Int(5), "integer");
    s.AddConst("varBoolean", Value::Int(11), "integer");
    s.AddConst("varString", Value::Int(0x100), "integer");
    s.AddConst("varInt64", Value::Int(0x14), "integer");
    s.AddFn("VarIsNull", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(D(a[0]).k == VK::Null); });
    s.AddFn("VarIsEmpty", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(D(a[0]).k == VK::Empty); });
    s.AddFn("VarIsClear", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(D(a[0]).k == VK::Empty); });
    s.AddFn("VarToStr", 1, 1, "string", [](Runtime&, Value* a, int) { return Value::Str(ToStr(D(a[0]))); });
    s.AddFn("VarToStrDef", 2, 2, "string", [](Runtime&, Value* a, int) {
        const Value& v = D(a[0]);
        // The default stands in for both kinds of missing value; an empty string is a value and is
        // returned as it is.
        return Value::Str(v.k == VK::Null || v.k == VK::Empty ? S(a[1]) : ToStr(v));
    });
    s.AddFn("VarType", 1, 1, "integer", [](Runtime&, Value* a, int) {
        switch (D(a[0]).k) {
            case VK::Empty: return Value::Int(0);
            case VK::Null: return Value::Int(1);
            // Integers are held in 64 bits whatever their declared type, so the answer goes by
            // size: 2147483647 reports 3, and 2147483648 reports 0x14.
            case VK::Int: return Value::Int(D(a[0]).i >= INT32_MIN && D(a[0]).i <= INT32_MAX ? 3 : 0x14);
            case VK::Real: return Value::Int(5);
            case VK::Bool: return Value::Int(11);
            case VK::Str:
            case VK::Char: return Value::Int(0x100);
            case VK::Arr: return Value::Int(0x200C);
            default: return Value::Int(9);
        }
    });
    s.AddFn("VarIsStr", 1, 1, "boolean", [](Runtime&, Value* a, int) { return Value::Bool(D(a[0]).k == VK::Str || D(a[0]).k == VK::Char); });
    s.AddFn("VarIsNumeric", 1, 1, "boolean", [](Runtime&, Value* a, int) {
        // Goes by kind, not by content: a boolean or the text "5" is not numeric.
        VK k = D(a[0]).k;
        return Value::Bool(k == VK::Int || k == VK::Real);
    });
    s.AddFn("VarArrayOf", 1, 1, "variant", [](Runtime&, Value* a, int) { return D(a[0]); });
    // The list is built as an array before the call, so the body above only hands its argument
    // back. The parameter type is set afterwards by the lower-case key.
    s.routines["vararrayof"].params = {{"array of const", false}};
    s.AddFn("VarAsType", 2, 2, "variant", [](Runtime&, Value* a, int) {
        const Value& v = D(a[0]);
        // The same codes as the constants, with 8 as a second one for text. A value that can't be
        // converted raises in ToInt, ToReal, ToBool or ToStr, while an unknown code returns it
        // unchanged.
        switch (I(a[1])) {
            case 3:
            case 0x14: return Value::Int(ToInt(v));
            case 5: return Value::Real(ToReal(v));
            case 11: return Value::Bool(ToBool(v));
            case 0x100:
            case 8: return Value::Str(ToStr(v));
            default: return v;
        }
    });
}

ImportSet* MakeStandard() {
    auto* s = new ImportSet;
    AddStringRoutines(*s);
    AddMathRoutines(*s);
    AddDateRoutines(*s);
    AddVariantRoutines(*s);
    s->AddConst("True", Value::Bool(true), "boolean");
    s->AddConst("False", Value::Bool(false), "boolean");
    s->AddConst("sLineBreak", Value::Str("\r\n"), "string");
    s->AddConst("CRLF", Value::Str("\r\n"), "string");
    s->units = {"System", "SysUtils", "DateUtils", "Math", "StrUtils", "Variants"};
    return s;
}

}  // namespace

const ImportSet& StandardRoutines() {
    // Built at the first call and only once, even if several threads arrive together. The set is
    // held by pointer and not deleted, so references to it stay good until the process ends.
    static const ImportSet* s = MakeStandard();
    return *s;
}

}  // namespace script
