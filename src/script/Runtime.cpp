/*
 * Hands out value-stack blocks when the inline Push runs out of room, guards the machine stack,
 * and converts script values and text to one another. The conversions switch on the kind of a
 * value, follow a reference by calling themselves on its target, and end in RaiseError when no
 * reading fits. RaiseError throws ScriptError, so CallSlots and CallDepth give back slots and
 * depth as the error passes through them. ResetStackBase has to run on the thread that executes
 * the script, because the limit it stores belongs to the calling thread's stack.
 */
#include "script/Runtime.h"

#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/CodePage.h"

namespace script {

Runtime::Runtime() : random(std::random_device{}()) {
    output = [](const std::string& s) { std::cout << s << std::flush; };
    ResetStackBase();
}

Runtime::~Runtime() = default;

// The lowest stack address plus a margin becomes the limit that EnterCall compares with the
// address of a local variable. If the thread's attributes can't be read, the limit is 0 and only
// the count of 100000 nested calls stops a recursion.
void Runtime::ResetStackBase() {
    pthread_attr_t attr;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
    }
    // Keep a margin for the routines a script calls and for error handling.
    std::size_t margin = size > (1u << 20) ? 512u * 1024 : size / 2;
    // An 8 MiB stack keeps 512 KiB back, a 256 KiB stack keeps half of itself, 128 KiB.
    stackLimit_ = addr ? reinterpret_cast<std::uintptr_t>(addr) + margin : 0;
}

// Chunks are added but not resized or moved, so slots handed out earlier keep their addresses
// while the stack grows. A block has to be contiguous, which is why more than kChunk slots are
// refused at once.
Value* Runtime::PushSlow(std::size_t n) {
    if (n > kChunk) RaiseError("EStackOverflow", "Stack overflow");
    if (chunks_.empty()) chunks_.push_back(std::make_unique<Value[]>(kChunk));
    // The tail of the old chunk stays unused: with offset 32760 and n = 20 the block starts at 0
    // in the next chunk. That chunk may remain from an earlier, deeper call and is then used
    // again. Pop returns to the old place through the mark.
    if (offset_ + n > kChunk) {
        ++chunk_;
        offset_ = 0;
        if (chunk_ >= chunks_.size()) chunks_.push_back(std::make_unique<Value[]>(kChunk));
    }
    Value* p = chunks_[chunk_].get() + offset_;
    offset_ += n;
    return p;
}

// EnterCall has already counted this level, and the destructor of CallDepth does not run when its
// constructor throws, so the level is taken back here.
void Runtime::StackOverflow() {
    --depth_;
    RaiseError("EStackOverflow", "Stack overflow");
}

void Runtime::Write(const std::string& text) {
    if (output) output(text);
}

void RaiseError(const std::string& cls, const std::string& msg) { throw ScriptError(cls, msg); }

// Takes a sign and then decimal digits, or hex digits after "$" or "0x": "-$10" gives -16. out is
// written only on success.
bool ParseInt(const std::string& text, std::int64_t& out) {
    // Blanks may lead, as in the run-time library; anything after the digits makes it no number.
    std::string s = text;
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    s = s.substr(b);
    if (s.empty()) return false;
    bool neg = false;
    std::size_t p = 0;
    if (s[p] == '-' || s[p] == '+') { neg = s[p] == '-'; ++p; }
    int base = 10;
    if (p < s.size() && s[p] == '$') { base = 16; ++p; }
    else if (p + 1 < s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) { base = 16; p += 2; }
    // A lone sign or prefix, such as "-" or "$", has no digits and is refused.
    if (p >= s.size()) return false;
    std::uint64_t v = 0;
    for (; p < s.size(); ++p) {
        int dgt;
        char c = s[p];
        if (c >= '0' && c <= '9') dgt = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') dgt = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') dgt = c - 'A' + 10;
        else return false;
        // Beyond 2^63 is no Int64 (checked before the step, which could wrap around).
        if (v > ((std::uint64_t(1) << 63) - static_cast<std::uint64_t>(dgt)) / static_cast<std::uint64_t>(base)) return false;
        v = v * base + dgt;
    }
    if (!neg && v > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = static_cast<std::int64_t>(neg ? 0 - v : v);  // 2^63 negated is the lowest Int64
    return true;
}

bool ParseReal(const std::string& text, double& out) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    s = s.substr(b);
    if (s.empty()) return false;
    // strtod would also take "inf", "nan" and hex text, so other characters are refused first.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    // strtod sets errno on a range error but does not clear it, so an old value would spoil the
    // test below. "1E999" fails by errno, "1.2.3" by the text left at end.
    errno = 0;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0 && errno == 0;
}

std::string RealToStr(double d) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    char buf[64];
    // %G turns to an exponent from 1E15 upwards and below 0.0001.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    std::string s = buf;
    // An exponent is written "1E20": no "+" and no leading zeros.
    auto e = s.find('E');
    if (e != std::string::npos) {
        // "1.5E-07" is split into "1.5" and "-07" and put together again as "1.5E-7".
        std::string mant = s.substr(0, e), ex = s.substr(e + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex = ex.substr(1);
        while (ex.size() > 1 && ex[0] == '0') ex = ex.substr(1);
        s = mant + "E" + (neg ? "-" : "") + ex;
    }
    return s;
}

std::int64_t ToInt(const Value& v) {
    switch (v.k) {
        case VK::Int:
        case VK::Bool:
        case VK::Char: return v.i;
        // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
        case VK::Real: return static_cast<std::int64_t>(std::llround(v.d));
        case VK::Empty:
        case VK::Null: return 0;
        case VK::Str: {
            // A variant's text may carry blanks at either end.
            std::int64_t x;
            // The integer reading comes first because a double would lose digits beyond 2^53. Text
            // such as "2.5" falls through to the real reading and is rounded to 3.
            if (ParseInt(std::string(platform::TrimChars(v.S(), " ")), x)) return x;
            double d;
            if (ParseReal(v.S(), d)) return static_cast<std::int64_t>(std::llround(d));
            RaiseError("EVariantError", "Could not convert variant of type (String) into type (Integer)");
        }
        case VK::Ref: return ToInt(*v.r);
        default: RaiseError("EVariantError", "Invalid variant type conversion");
    }
}

double ToReal(const Value& v) {
    switch (v.k) {
        case VK::Real: return v.d;
        case VK::Int:
        case VK::Bool:
        case VK::Char: return static_cast<double>(v.i);
        case VK::Empty:
        case VK::Null: return 0;
        case VK::Str: {
            double d;
            if (ParseReal(v.S(), d)) return d;
            RaiseError("EVariantError", "Could not convert variant of type (String) into type (Double)");
        }
        case VK::Ref: return ToReal(*v.r);
        default: RaiseError("EVariantError", "Invalid variant type conversion");
    }
}

bool ToBool(const Value& v) {
    switch (v.k) {
        case VK::Bool:
        case VK::Int:
        case VK::Char: return v.i != 0;
        case VK::Real: return v.d != 0;
        case VK::Empty:
        case VK::Null: return false;
        case VK::Str: {
            // The words match in any letter case but without blanks around them; a number may have
            // blanks.
            auto l = platform::LowerAscii(v.S());
            if (l == "true") return true;
            if (l == "false") return false;
            std::int64_t x;
            if (ParseInt(std::string(platform::TrimChars(l, " ")), x)) return x != 0;
            RaiseError("EVariantError", "Could not convert variant of type (String) into type (Boolean)");
        }
        case VK::Ref: return ToBool(*v.r);
        default: RaiseError("EVariantError", "Invalid variant type conversion");
    }
}

std::string ToStr(const Value& v) {
    switch (v.k) {
        case VK::Str: return v.S();
        case VK::Char: return std::string(1, static_cast<char>(v.i));
        case VK::Int: return std::to_string(v.i);
        case VK::Real: return RealToStr(v.d);
        case VK::Bool: return v.i ? "True" : "False";
        case VK::Empty:
        case VK::Null: return "";
        case VK::Ref: return ToStr(*v.r);
        default: RaiseError("EVariantError", "Invalid variant type conversion");
    }
}

}  // namespace script
