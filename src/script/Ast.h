#pragma once
// The executable tree: names are resolved to slots by the compiler, so running it does no
// look-ups. Integer, real and boolean paths have their own entry points to avoid boxing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/Classes.h"
#include "script/Runtime.h"
#include "script/Types.h"

namespace script {

struct Expr {
    const TypeDesc* type = nullptr;
    int row = 0, col = 0;
    int depth = 1;  // height of the operator tree below, bounded by the compiler
    virtual ~Expr() = default;
    virtual Value Eval(Frame& f) = 0;
    virtual std::int64_t EvalInt(Frame& f) { return ToInt(Eval(f)); }
    virtual double EvalReal(Frame& f) { return ToReal(Eval(f)); }
    virtual bool EvalBool(Frame& f) { return ToBool(Eval(f)); }
    // The storage of an addressable expression (variables, fields, array elements); null otherwise.
    virtual Value* Addr(Frame& f) { return nullptr; }
    virtual bool Addressable() const { return false; }
    virtual bool IsConst() const { return false; }
};
using ExprP = std::unique_ptr<Expr>;

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct Stmt {
    int row = 0, col = 0, proc = 0, pos = 0;
    virtual ~Stmt() = default;
    virtual Flow Exec(Frame& f) = 0;
};
using StmtP = std::unique_ptr<Stmt>;

// Stamps an escaping error with the statement's position, once (and turns C++ failures into
// script errors); called only on the way out.
[[noreturn]] void Escape(Stmt* s);
// Runs a statement.
inline Flow Run(Stmt* s, Frame& f) {
    try {
        return s->Exec(f);
    } catch (...) {
        Escape(s);
    }
}

struct Routine {
    enum Mode : std::uint8_t { ByValue, ByVar, ByConst };
    struct Param {
        std::string name;
        const TypeDesc* type;
        Mode mode;
        bool hasDefault = false;  // a call may leave it out; it then gets defaultValue
        Value defaultValue;
    };
    std::string name;
    int procNo = 0;
    int depth = 1;
    bool isFunction = false;
    bool defined = false;
    const TypeDesc* result = nullptr;
    std::vector<Param> params;
    std::vector<const TypeDesc*> slotTypes;  // 0 = Result, 1..n = parameters, then locals
    StmtP body;
    int row = 0, col = 0;
    // A DLL routine: "function@library".
    bool isExternal = false;
    std::string extFunction, extLibrary;
    void* extAddress = nullptr;
    // A routine the host registered.
    NativeFn hostFn;
    // Made on the first call: initial values of the result and the locals, and which of them
    // need a fresh object each time (records, static arrays, sets).
    bool prepared = false;
    std::vector<Value> slotInit;
    std::vector<std::uint32_t> freshSlots;
    void Prepare();
    void InitSlots(Value* slots);
};

Value CallRoutine(Routine* r, Frame* staticLink, Runtime& rt, Value* args, int count);

// Runs a script routine's body over slots whose parameters are filled; answers the result.
inline Value RunBody(Routine* r, Value* slots, Frame* staticLink, Runtime& rt) {
    r->InitSlots(slots);
    Frame nf{slots, staticLink, &rt};
    CallDepth depth(rt);
    if (!r->body) RaiseError("Exception", "Routine " + r->name + " has no body");
    Run(r->body.get(), nf);
    return std::move(slots[0]);
}

// ---- expressions -------------------------------------------------------------------------

struct ConstExpr : Expr {
    Value v;
    explicit ConstExpr(Value x) : v(std::move(x)) {}
    Value Eval(Frame&) override { return v; }
    std::int64_t EvalInt(Frame&) override { return v.k == VK::Int || v.k == VK::Bool || v.k == VK::Char ? v.i : ToInt(v); }
    double EvalReal(Frame&) override { return ToReal(v); }
    bool EvalBool(Frame&) override { return ToBool(v); }
    bool IsConst() const override { return true; }
};

inline Frame* Hop(Frame* f, int hops) {
    while (hops-- > 0) f = f->up;
    return f;
}

// A variable: hops < 0 is a global; deref for var parameters.
struct VarExpr : Expr {
    int hops, idx;
    bool deref;
    VarExpr(int h, int i, bool d) : hops(h), idx(i), deref(d) {}
    Value* Addr(Frame& f) override {
        Value* p = hops < 0 ? &f.rt->globals[idx] : &Hop(&f, hops)->slots[idx];
        return deref ? p->r : p;
    }
    bool Addressable() const override { return true; }
    Value Eval(Frame& f) override { return *Addr(f); }
    std::int64_t EvalInt(Frame& f) override {
        Value* p = Addr(f);
        return p->k == VK::Int ? p->i : ToInt(*p);
    }
    double EvalReal(Frame& f) override {
        Value* p = Addr(f);
        return p->k == VK::Real ? p->d : ToReal(*p);
    }
    bool EvalBool(Frame& f) override {
        Value* p = Addr(f);
        return p->k == VK::Bool ? p->i != 0 : ToBool(*p);
    }
};

struct LocalVarExpr : Expr {
    int idx;
    explicit LocalVarExpr(int i) : idx(i) {}
    Value* Addr(Frame& f) override { return &f.slots[idx]; }
    bool Addressable() const override { return true; }
    Value Eval(Frame& f) override { return f.slots[idx]; }
    std::int64_t EvalInt(Frame& f) override {
        Value& v = f.slots[idx];
        return v.k == VK::Int ? v.i : ToInt(v);
    }
    double EvalReal(Frame& f) override {
        Value& v = f.slots[idx];
        return v.k == VK::Real ? v.d : ToReal(v);
    }
    bool EvalBool(Frame& f) override { return f.slots[idx].k == VK::Bool ? f.slots[idx].i != 0 : ToBool(f.slots[idx]); }
};

struct IntExpr : Expr {
    Value Eval(Frame& f) override { return Value::Int(EvalInt(f)); }
    double EvalReal(Frame& f) override { return static_cast<double>(EvalInt(f)); }
    bool EvalBool(Frame& f) override { return EvalInt(f) != 0; }
};
struct RealExpr : Expr {
    Value Eval(Frame& f) override { return Value::Real(EvalReal(f)); }
    std::int64_t EvalInt(Frame& f) override { return ToInt(Value::Real(EvalReal(f))); }
};
struct BoolExpr : Expr {
    Value Eval(Frame& f) override { return Value::Bool(EvalBool(f)); }
    std::int64_t EvalInt(Frame& f) override { return EvalBool(f) ? 1 : 0; }
};

enum class Op : std::uint8_t {
    Add, Sub, Mul, Divide, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge, In
};

struct IntBin : IntExpr {
    Op op;
    ExprP a, b;
    IntBin(Op o, ExprP x, ExprP y) : op(o), a(std::move(x)), b(std::move(y)) {}
    std::int64_t EvalInt(Frame& f) override;
};

// Integer operators without a failure case, made per operator (and with a constant right
// operand) so that the hot paths of loops and recursion do not branch on the operator.
template <Op O>
inline std::int64_t ApplyInt(std::int64_t x, std::int64_t y) {
    if constexpr (O == Op::Add) return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y));
    else if constexpr (O == Op::Sub) return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y));
    else if constexpr (O == Op::Mul) return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y));
    else if constexpr (O == Op::And) return x & y;
    else if constexpr (O == Op::Or) return x | y;
    else return x ^ y;
}

template <Op O>
struct IntOp : IntExpr {
    ExprP a, b;
    std::int64_t EvalInt(Frame& f) override {
        std::int64_t x = a->EvalInt(f);
        return ApplyInt<O>(x, b->EvalInt(f));
    }
};

template <Op O>
struct IntOpK : IntExpr {
    ExprP a;
    std::int64_t c;
    std::int64_t EvalInt(Frame& f) override { return ApplyInt<O>(a->EvalInt(f), c); }
};

template <Op O>
inline bool ApplyCmp(std::int64_t x, std::int64_t y) {
    if constexpr (O == Op::Eq) return x == y;
    else if constexpr (O == Op::Ne) return x != y;
    else if constexpr (O == Op::Lt) return x < y;
    else if constexpr (O == Op::Le) return x <= y;
    else if constexpr (O == Op::Gt) return x > y;
    else return x >= y;
}

template <Op O>
struct IntCmp : BoolExpr {
    ExprP a, b;
    bool EvalBool(Frame& f) override {
        std::int64_t x = a->EvalInt(f);
        return ApplyCmp<O>(x, b->EvalInt(f));
    }
};

template <Op O>
struct IntCmpK : BoolExpr {
    ExprP a;
    std::int64_t c;
    bool EvalBool(Frame& f) override { return ApplyCmp<O>(a->EvalInt(f), c); }
};

struct RealBin : RealExpr {
    Op op;
    ExprP a, b;
    RealBin(Op o, ExprP x, ExprP y) : op(o), a(std::move(x)), b(std::move(y)) {}
    double EvalReal(Frame& f) override;
};

// Comparison with a fixed operand class.
struct CmpExpr : BoolExpr {
    enum Cls : std::uint8_t { Ints, Reals, Strings, Sets, Any };
    Op op;
    Cls cls;
    ExprP a, b;
    CmpExpr(Op o, Cls c, ExprP x, ExprP y) : op(o), cls(c), a(std::move(x)), b(std::move(y)) {}
    bool EvalBool(Frame& f) override;
};

struct LogicExpr : BoolExpr {  // short-circuit and/or, xor
    Op op;
    ExprP a, b;
    LogicExpr(Op o, ExprP x, ExprP y) : op(o), a(std::move(x)), b(std::move(y)) {}
    bool EvalBool(Frame& f) override;
};

struct NotExpr : BoolExpr {
    ExprP a;
    explicit NotExpr(ExprP x) : a(std::move(x)) {}
    bool EvalBool(Frame& f) override { return !a->EvalBool(f); }
};

struct NegExpr : Expr {
    ExprP a;
    explicit NegExpr(ExprP x) : a(std::move(x)) {}
    Value Eval(Frame& f) override;
    std::int64_t EvalInt(Frame& f) override { return -a->EvalInt(f); }
    double EvalReal(Frame& f) override { return -a->EvalReal(f); }
};

struct BitNotExpr : IntExpr {
    ExprP a;
    explicit BitNotExpr(ExprP x) : a(std::move(x)) {}
    std::int64_t EvalInt(Frame& f) override;
};

// String concatenation of any number of parts.
struct ConcatExpr : Expr {
    std::vector<ExprP> parts;
    Value Eval(Frame& f) override;
};

// Operators on values whose types are known only at run time (Variant).
struct DynBin : Expr {
    Op op;
    ExprP a, b;
    DynBin(Op o, ExprP x, ExprP y) : op(o), a(std::move(x)), b(std::move(y)) {}
    Value Eval(Frame& f) override;
};
Value DynOp(Op op, const Value& x, const Value& y);

struct SetBin : Expr {  // + - * on sets
    Op op;
    ExprP a, b;
    SetBin(Op o, ExprP x, ExprP y) : op(o), a(std::move(x)), b(std::move(y)) {}
    Value Eval(Frame& f) override;
};

struct InExpr : BoolExpr {
    ExprP a, b;
    InExpr(ExprP x, ExprP y) : a(std::move(x)), b(std::move(y)) {}
    bool EvalBool(Frame& f) override;
};

struct SetLiteral : Expr {
    std::vector<std::pair<ExprP, ExprP>> items;  // second may be null (single element)
    Value Eval(Frame& f) override;
};

struct ArrayLiteral : Expr {
    std::vector<ExprP> items;
    Value Eval(Frame& f) override;
};

// Conversions the compiler inserts.
struct Convert : Expr {
    enum To : std::uint8_t { ToRealK, ToStrK, ToIntK, ToBoolK, ToCharK, ToVariantK };
    To to;
    ExprP a;
    Convert(To t, ExprP x) : to(t), a(std::move(x)) {}
    Value Eval(Frame& f) override;
    std::int64_t EvalInt(Frame& f) override { return a->EvalInt(f); }
    double EvalReal(Frame& f) override { return a->EvalReal(f); }
    bool EvalBool(Frame& f) override { return a->EvalBool(f); }
};

struct IndexExpr : Expr {  // array element
    ExprP base, index;
    std::int64_t lo = 0;
    Value* Addr(Frame& f) override;
    bool Addressable() const override { return true; }
    Value Eval(Frame& f) override;
    std::int64_t EvalInt(Frame& f) override;
};

struct StrIndexExpr : Expr {  // s[i], a Char
    ExprP base, index;
    Value Eval(Frame& f) override;
    std::int64_t EvalInt(Frame& f) override;
};

struct FieldExpr : Expr {
    ExprP base;
    int field;
    FieldExpr(ExprP b, int i) : base(std::move(b)), field(i) {}
    Value* Addr(Frame& f) override;
    bool Addressable() const override { return base->Addressable(); }
    Value Eval(Frame& f) override;
};

struct CallExpr : Expr {  // a routine of the script
    Routine* routine;
    int callerDepth;
    std::vector<ExprP> args;
    std::vector<std::uint8_t> argKind;  // 0 any value, 1 integer, 2 by reference
    Value Eval(Frame& f) override;
    std::int64_t EvalInt(Frame& f) override {
        Value v = Eval(f);
        return v.k == VK::Int ? v.i : ToInt(v);
    }
    bool EvalBool(Frame& f) override {
        Value v = Eval(f);
        return v.k == VK::Bool ? v.i != 0 : ToBool(v);
    }
};

struct NativeCallExpr : Expr {  // a routine of an import
    const RoutineInfo* info;
    std::vector<ExprP> args;
    std::vector<bool> byRef;
    Value Eval(Frame& f) override;
};

struct MethodCallExpr : Expr {
    ExprP object;  // null for constructors
    const MethodInfo* method;
    std::vector<ExprP> args;
    std::vector<bool> byRef;
    Value Eval(Frame& f) override;
};

struct PropGetExpr : Expr {
    ExprP object;
    const PropInfo* prop;
    std::vector<ExprP> indexes;
    Value Eval(Frame& f) override;
};

struct IsExpr : BoolExpr {
    ExprP object;
    const ClassInfo* cls;
    bool EvalBool(Frame& f) override;
};

struct AsExpr : Expr {
    ExprP object;
    const ClassInfo* cls;
    Value Eval(Frame& f) override;
};

// The compile-time-typed standard routines.
struct LengthExpr : IntExpr {
    ExprP a;
    std::int64_t EvalInt(Frame& f) override;
};
struct HighExpr : IntExpr {  // dynamic arrays and strings
    ExprP a;
    bool str = false;
    std::int64_t EvalInt(Frame& f) override;
};
struct OrdExpr : IntExpr {
    ExprP a;
    std::int64_t EvalInt(Frame& f) override { return a->EvalInt(f); }
};
struct ChrExpr : Expr {
    ExprP a;
    Value Eval(Frame& f) override { return Value::Char(static_cast<unsigned char>(a->EvalInt(f))); }
    std::int64_t EvalInt(Frame& f) override { return static_cast<unsigned char>(a->EvalInt(f)); }
};
struct OrdCast : Expr {  // Integer(x), Char(x), TEnum(x), Boolean(x), Succ/Pred
    ExprP a;
    std::int64_t delta = 0;
    VK kind = VK::Int;
    IntKind ik = IntKind::I64;
    Value Eval(Frame& f) override;
    std::int64_t EvalInt(Frame& f) override { return NarrowInt(ik, a->EvalInt(f) + delta); }
};
struct AssignedExpr : BoolExpr {
    ExprP a;
    bool EvalBool(Frame& f) override;
};

// ---- statements --------------------------------------------------------------------------

struct ExprStmt : Stmt {
    ExprP e;
    Flow Exec(Frame& f) override { e->Eval(f); return Flow::Normal; }
};

struct AssignStmt : Stmt {
    ExprP target, value;
    bool clone = false;      // records, static arrays and sets are values
    bool narrow = false;
    IntKind ik = IntKind::I64;
    Flow Exec(Frame& f) override;
};

struct LocalIntAssign : Stmt {  // integer local := integer expression
    int idx;
    IntKind ik;
    ExprP value;
    Flow Exec(Frame& f) override {
        f.slots[idx].i = NarrowInt(ik, value->EvalInt(f));
        return Flow::Normal;
    }
};

struct IntAssign : Stmt {  // integer variable, element or field := integer expression
    ExprP target, value;
    IntKind ik;
    Flow Exec(Frame& f) override {
        std::int64_t v = NarrowInt(ik, value->EvalInt(f));
        Value* p = target->Addr(f);
        if (p->k == VK::Int) p->i = v;
        else *p = Value::Int(v);
        return Flow::Normal;
    }
};

struct AppendStmt : Stmt {  // s := s + a + b ... appends in place
    ExprP target;
    std::vector<ExprP> parts;
    Flow Exec(Frame& f) override;
};

struct StrCharAssign : Stmt {
    ExprP target, index, value;
    Flow Exec(Frame& f) override;
};

struct PropSetStmt : Stmt {
    ExprP object;
    const PropInfo* prop;
    std::vector<ExprP> indexes;
    ExprP value;
    Flow Exec(Frame& f) override;
};

struct IncStmt : Stmt {  // Inc/Dec
    ExprP target, amount;
    IntKind ik = IntKind::I64;
    bool isChar = false;
    Flow Exec(Frame& f) override;
};

struct SetLengthStmt : Stmt {
    ExprP target, length;
    const TypeDesc* elem = nullptr;  // null: a string
    Flow Exec(Frame& f) override;
};

struct Compound : Stmt {
    std::vector<StmtP> list;
    Flow Exec(Frame& f) override;
};

struct IfStmt : Stmt {
    ExprP cond;
    StmtP then, otherwise;
    Flow Exec(Frame& f) override;
};

struct WhileStmt : Stmt {
    ExprP cond;
    StmtP body;
    Flow Exec(Frame& f) override;
};

struct RepeatStmt : Stmt {
    ExprP cond;
    Compound body;
    Flow Exec(Frame& f) override;
};

struct ForStmt : Stmt {
    ExprP var, from, to;
    bool down = false;
    VK kind = VK::Int;
    StmtP body;
    Flow Exec(Frame& f) override;
};

struct CaseStmt : Stmt {
    struct Label {
        Value lo, hi;
    };
    struct Branch {
        std::vector<Label> labels;
        StmtP body;
    };
    ExprP selector;
    bool strings = false;
    std::vector<Branch> branches;
    StmtP otherwise;
    Flow Exec(Frame& f) override;
};

struct FlowStmt : Stmt {  // break, continue, exit
    Flow flow;
    explicit FlowStmt(Flow x) : flow(x) {}
    Flow Exec(Frame&) override { return flow; }
};

struct TryExcept : Stmt {
    struct Handler {
        const ClassInfo* cls;  // null: any
        ExprP var;             // the `on E:` variable, may be null
        StmtP body;
    };
    Compound body;
    std::vector<Handler> handlers;
    StmtP otherwise;  // plain except part, or else of the handlers
    bool hasHandlers = false;
    Flow Exec(Frame& f) override;
};

struct TryFinally : Stmt {
    Compound body, final;
    Flow Exec(Frame& f) override;
};

struct RaiseStmt : Stmt {
    ExprP object;  // null: raise again
    Flow Exec(Frame& f) override;
};

struct EmptyStmt : Stmt {
    Flow Exec(Frame&) override { return Flow::Normal; }
};

// The exception classes every script knows (Exception and its kin).
const ImportSet& ExceptionClasses();
const ClassInfo* FindExceptionClass(const std::string& name);
struct ExceptionObj : NativeObj {
    std::string message;
};
// The exception object of an error, made when the script first asks for it.
Value ExceptionObject(ScriptError& e);

}  // namespace script
