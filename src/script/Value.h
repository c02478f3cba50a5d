#pragma once
// The tagged value of the run time. Scalars live inline; strings, arrays, records, sets and
// objects live on the heap with an intrusive reference count (strings copy on write).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace script {

struct HeapObj {
    int rc = 0;
    virtual ~HeapObj() = default;
};

enum class VK : std::uint8_t { Empty, Null, Int, Real, Bool, Char, Str, Arr, Rec, Set, Obj, Ref };

inline bool IsHeapKind(VK k) { return k >= VK::Str && k <= VK::Obj; }

class Value;

struct StrObj : HeapObj {
    std::string s;
    explicit StrObj(std::string t) : s(std::move(t)) {}
};

// Their destructors are virtual, so a compiler may make them where the class is defined: they
// are defined below, once Value is complete.
struct ArrObj : HeapObj {
    std::vector<Value> items;
    bool isStatic = false;  // static arrays copy on assignment; dynamic arrays are shared
    ~ArrObj() override;
};

struct RecObj : HeapObj {
    std::vector<Value> fields;
    ~RecObj() override;
};

struct SetObj : HeapObj {
    std::uint64_t bits[4] = {0, 0, 0, 0};
    bool Has(int i) const { return i >= 0 && i < 256 && (bits[i >> 6] >> (i & 63)) & 1; }
    void Add(int i) { if (i >= 0 && i < 256) bits[i >> 6] |= std::uint64_t(1) << (i & 63); }
};

struct ClassInfo;
// An instance of an imported class. Free releases what it holds; the memory goes with the last
// reference, so a freed object is detected instead of touched.
struct NativeObj : HeapObj {
    const ClassInfo* cls = nullptr;
    bool freed = false;
    virtual void Release() {}
};

class Value {
public:
    VK k = VK::Empty;
    union {
        std::int64_t i;
        double d;
        HeapObj* h;
        Value* r;
    };

    Value() : i(0) {}
    ~Value() { Drop(); }
    Value(const Value& o) : k(o.k), i(o.i) { Hold(); }
    Value(Value&& o) noexcept : k(o.k), i(o.i) { o.k = VK::Empty; o.i = 0; }
    Value& operator=(const Value& o) {
        if (this != &o) {
            if (IsHeapKind(o.k) && o.h) o.h->rc++;
            Drop();
            k = o.k;
            i = o.i;
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            Drop();
            k = o.k;
            i = o.i;
            o.k = VK::Empty;
            o.i = 0;
        }
        return *this;
    }

    static Value Int(std::int64_t v) { Value x; x.k = VK::Int; x.i = v; return x; }
    static Value Real(double v) { Value x; x.k = VK::Real; x.d = v; return x; }
    static Value Bool(bool v) { Value x; x.k = VK::Bool; x.i = v ? 1 : 0; return x; }
    static Value Char(unsigned char c) { Value x; x.k = VK::Char; x.i = c; return x; }
    static Value Null() { Value x; x.k = VK::Null; return x; }
    static Value Str(std::string s) {
        Value x;
        x.k = VK::Str;
        x.h = s.empty() ? nullptr : Own(new StrObj(std::move(s)));
        return x;
    }
    static Value Heap(VK kind, HeapObj* o) { Value x; x.k = kind; x.h = o ? Own(o) : nullptr; return x; }
    static Value RefTo(Value* p) { Value x; x.k = VK::Ref; x.r = p; return x; }
    static Value Nil() { Value x; x.k = VK::Obj; x.h = nullptr; return x; }

    const std::string& S() const;  // the text of a Str value ("" for an empty one)
    // The string for writing: unshared first, created when empty.
    std::string& MutS();

    ArrObj* A() const { return static_cast<ArrObj*>(h); }
    RecObj* R() const { return static_cast<RecObj*>(h); }
    SetObj* SetP() const { return static_cast<SetObj*>(h); }
    NativeObj* O() const { return static_cast<NativeObj*>(h); }

private:
    static HeapObj* Own(HeapObj* o) { o->rc = 1; return o; }
    void Hold() const { if (IsHeapKind(k) && h) h->rc++; }
    void Drop() {
        if (IsHeapKind(k) && h && --h->rc == 0) delete h;
    }
};

inline ArrObj::~ArrObj() = default;
inline RecObj::~RecObj() = default;

// A deep copy of records and static arrays (value types); everything else is returned as is.
Value CloneValue(const Value& v);

}  // namespace script
