/*
 * Runs a script by walking its syntax tree. Expressions give their value through EvalInt,
 * EvalReal, EvalBool or Eval, or the address of their storage through Addr, while statements
 * return a Flow that tells the enclosing blocks and loops whether to go on, break or leave. Nodes
 * whose operand types are settled compute directly, and the others go to DynOp, which decides from
 * the kinds found at run time. A call fills a block of slots, with slot 0 set apart, then the
 * parameters, then the locals. Script errors travel as C++ exceptions, which Escape marks with a
 * position and the try statements intercept.
 */
#include <cmath>
#include <exception>

#include "script/Ast.h"

namespace script {

// Has to be called from within a catch block: it rethrows the current exception to find out its
// type, and with none active the bare throw would end the process. The first position recorded
// wins, so an error passing through outer statements keeps the place where it arose. Standard
// exceptions are turned into ScriptError, the one type TryExcept catches.
void Escape(Stmt* s) {
    try {
        throw;
    } catch (ScriptError& e) {
        if (!e.located) {
            e.located = true;
            e.row = s->row;
            e.col = s->col;
            e.proc = s->proc;
            e.pos = s->pos;
        }
        throw;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to come before the
        // general one to keep its own error class.
        ScriptError e("EOutOfMemory", "Out of memory");
        e.located = true;
        e.row = s->row, e.col = s->col, e.proc = s->proc, e.pos = s->pos;
        throw e;
    } catch (const std::exception& x) {
        ScriptError e("Exception", x.what());
        e.located = true;
        e.row = s->row, e.col = s->col, e.proc = s->proc, e.pos = s->pos;
        throw e;
    }
}

namespace {

[[noreturn]] void DivZero() { RaiseError("EDivByZero", "Division by zero"); }

// Compares byte by byte, so case matters and "B" sorts before "a". The result is reduced to -1, 0
// or 1.
int CompareStrings(const std::string& a, const std::string& b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool CmpResult(Op op, int c) {
    switch (op) {
        case Op::Eq: return c == 0;
        case Op::Ne: return c != 0;
        case Op::Lt: return c < 0;
        case Op::Le: return c <= 0;
        case Op::Gt: return c > 0;
        case Op::Ge: return c >= 0;
        default: return false;
    }
}

bool IsTextKind(VK k) { return k == VK::Str || k == VK::Char; }

// A set without an object counts as empty, and so does a value of another kind. The result refers
// into v or to the shared empty set, so v must outlive it.
const SetObj& SetOf(const Value& v) {
    static const SetObj empty;
    return v.k == VK::Set && v.h ? *v.SetP() : empty;
}

// Shifts as the reference compilers work them: in the left operand's own width (32 bits
// unless it is an Int64), the count taken modulo that width.
std::int64_t Shift(Op op, std::int64_t x, std::int64_t y, IntKind left) {
    if (left == IntKind::I64) {
        const auto u = static_cast<std::uint64_t>(x);
        const auto n = static_cast<unsigned>(y & 63);
        // The shift is done unsigned, so shr brings in zeros even for a negative operand.
        return static_cast<std::int64_t>(op == Op::Shl ? u << n : u >> n);
    }
    const auto u = static_cast<std::uint32_t>(x);
    const auto n = static_cast<unsigned>(y & 31);
    const std::uint32_t r = op == Op::Shl ? u << n : u >> n;
    const bool unsignedLeft = left == IntKind::U32 || left == IntKind::U16 || left == IntKind::U8;
    // The 32-bit result is widened by the left operand's sign: 1 shl 31 is -2147483648 for a
    // signed operand and 2147483648 for an unsigned one. With the count taken modulo 32, 1 shl 33
    // is 2.
    return unsignedLeft ? static_cast<std::int64_t>(r) : static_cast<std::int64_t>(static_cast<std::int32_t>(r));
}

}  // namespace

std::int64_t IntBin::EvalInt(Frame& f) {
    std::int64_t x = a->EvalInt(f);
    std::int64_t y = b->EvalInt(f);
    switch (op) {
        // Worked in unsigned numbers, which wrap modulo 2^64; overflow in signed numbers would be
        // undefined in C++. Subtraction and multiplication do the same.
        case Op::Add: return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y));
        case Op::Sub: return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y));
        case Op::Mul: return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y));
        case Op::IntDiv:
            if (y == 0) DivZero();
            // The smallest Int64 divided by -1 doesn't fit and traps on common processors. The
            // unsigned negation wraps back to the same number instead, and Mod below avoids the
            // division by returning 0.
            if (y == -1) return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(x));
            // Division truncates toward zero and the remainder takes the sign of x: -7 div 2 is -3
            // and -7 mod 2 is -1.
            return x / y;
        case Op::Mod:
            if (y == 0) DivZero();
            if (y == -1) return 0;
            return x % y;
        case Op::And: return x & y;
        case Op::Or: return x | y;
        case Op::Xor: return x ^ y;
        case Op::Shl:
        // The width comes from the left operand's static type; an operand without one is shifted
        // in 64 bits.
        case Op::Shr: return Shift(op, x, y, a->type ? a->type->ik : IntKind::I64);
        default: return 0;
    }
}

double RealBin::EvalReal(Frame& f) {
    double x = a->EvalReal(f);
    double y = b->EvalReal(f);
    switch (op) {
        case Op::Add: return x + y;
        case Op::Sub: return x - y;
        case Op::Mul: return x * y;
        case Op::Divide:
            // Raises an error the script can catch, where the C++ division would quietly give an
            // infinity or NaN. It also catches negative zero, which compares equal to 0.
            if (y == 0) RaiseError("EZeroDivide", "Floating point division by zero");
            return x / y;
        default: return 0;
    }
}

bool CmpExpr::EvalBool(Frame& f) {
    switch (cls) {
        case Ints: {
            std::int64_t x = a->EvalInt(f), y = b->EvalInt(f);
            return CmpResult(op, x < y ? -1 : x > y ? 1 : 0);
        }
        case Reals: {
            double x = a->EvalReal(f), y = b->EvalReal(f);
            return CmpResult(op, x < y ? -1 : x > y ? 1 : 0);
        }
        case Strings: {
            Value x = a->Eval(f), y = b->Eval(f);
            // Two characters compare by code, without building strings for them.
            if (x.k == VK::Char && y.k == VK::Char) return CmpResult(op, x.i < y.i ? -1 : x.i > y.i ? 1 : 0);
            return CmpResult(op, CompareStrings(ToStr(x), ToStr(y)));
        }
        case Sets: {
            Value x = a->Eval(f), y = b->Eval(f);
            const SetObj &p = SetOf(x), &q = SetOf(y);
            bool eq = true, sub = true, sup = true;
            // One pass settles equality and both inclusions. For [1] against [1, 2] the extra 2
            // clears eq and sup, and sub stays true, so "<=" and "<>" hold.
            for (int w = 0; w < 4; ++w) {
                if (p.bits[w] != q.bits[w]) eq = false;
                if (p.bits[w] & ~q.bits[w]) sub = false;
                if (q.bits[w] & ~p.bits[w]) sup = false;
            }
            if (op == Op::Eq) return eq;
            if (op == Op::Ne) return !eq;
            if (op == Op::Le) return sub;
            if (op == Op::Ge) return sup;
            return false;
        }
        default: {
            Value x = a->Eval(f), y = b->Eval(f);
            Value r = DynOp(op, x, y);
            return r.i != 0;
        }
    }
}

bool LogicExpr::EvalBool(Frame& f) {
    switch (op) {
        // The right side runs only when the left one is true, so a test such as (i <= n) and (a[i]
        // = 0) doesn't index past the end. Or skips its right side in the same way, while the
        // default case needs both.
        case Op::And: return a->EvalBool(f) && b->EvalBool(f);
        case Op::Or: return a->EvalBool(f) || b->EvalBool(f);
        default: return a->EvalBool(f) != b->EvalBool(f);
    }
}

Value NegExpr::Eval(Frame& f) {
    Value v = a->Eval(f);
    if (v.k == VK::Real) return Value::Real(-v.d);
    // A text is negated as a number and gives a Real, even when it holds a whole number.
    if (v.k == VK::Str) return Value::Real(-ToReal(v));
    return Value::Int(-ToInt(v));
}

std::int64_t BitNotExpr::EvalInt(Frame& f) {
    std::int64_t v = a->EvalInt(f);
    // The complement flips all 64 bits, so the result is brought back to the operand's own width.
    return NarrowInt(a->type ? a->type->ik : IntKind::I64, ~v);
}

Value ConcatExpr::Eval(Frame& f) {
    // The parts are appended to one buffer from left to right, which avoids an intermediate string
    // for each plus sign.
    std::string out;
    for (auto& p : parts) {
        Value v = p->Eval(f);
        if (v.k == VK::Str) out += v.S();
        else if (v.k == VK::Char) out += static_cast<char>(v.i);
        else out += ToStr(v);
    }
    return Value::Str(std::move(out));
}

// Picks the operation from the operands' run-time kinds, after following one level of reference on
// each side. The flags set the precedence: a Real or a text makes arithmetic real, two Booleans
// make and, or and xor logical, and the rest works on integers. Both operands have been evaluated
// by the caller, so nothing is short-circuited here.
Value DynOp(Op op, const Value& x0, const Value& y0) {
    const Value& x = x0.k == VK::Ref ? *x0.r : x0;
    const Value& y = y0.k == VK::Ref ? *y0.r : y0;
    bool text = IsTextKind(x.k) || IsTextKind(y.k);
    bool real = x.k == VK::Real || y.k == VK::Real;
    bool boolean = x.k == VK::Bool && y.k == VK::Bool;
    switch (op) {
        case Op::Add:
            // Texts are joined when neither side is an Int or a Real: '1' + '2' is '12', while 1 +
            // '2' goes on to the numeric branch and gives 3.
            if (text && x.k != VK::Int && y.k != VK::Int && x.k != VK::Real && y.k != VK::Real)
                return Value::Str(ToStr(x) + ToStr(y));
            if (text) {  // a number and a text: numeric, as variants do
                double a = ToReal(x), b = ToReal(y);
                double s = a + b;
                // A whole sum becomes an Int again unless an operand was Real: 1 + '2' is the Int
                // 3, 1 + '2.5' the Real 3.5. The bound lies below 2^53, up to which a double holds
                // whole numbers exactly.
                if (!real && s == std::floor(s) && std::fabs(s) < 9e15) return Value::Int(static_cast<std::int64_t>(s));
                return Value::Real(s);
            }
            [[fallthrough]];
        case Op::Sub:
        case Op::Mul:
            // Unlike Add, a text here makes the result Real even when it is whole: '6' * '7' is
            // the Real 42.
            if (real || text) {
                double a = ToReal(x), b = ToReal(y);
                return Value::Real(op == Op::Add ? a + b : op == Op::Sub ? a - b : a * b);
            } else {
                std::int64_t a = ToInt(x), b = ToInt(y);
                return Value::Int(op == Op::Add ? a + b : op == Op::Sub ? a - b : a * b);
            }
        case Op::Divide: {
            double b = ToReal(y);
            if (b == 0) RaiseError("EZeroDivide", "Floating point division by zero");
            return Value::Real(ToReal(x) / b);
        }
        case Op::IntDiv:
        case Op::Mod: {
            std::int64_t a = ToInt(x), b = ToInt(y);
            if (b == 0) DivZero();
            if (b == -1) return Value::Int(op == Op::IntDiv ? -a : 0);
            return Value::Int(op == Op::IntDiv ? a / b : a % b);
        }
        case Op::And:
        case Op::Or:
        case Op::Xor:
            // Logical only if both sides are Boolean; otherwise the bits are combined, so 6 and 3
            // is 2.
            if (boolean) {
                bool a = x.i != 0, b = y.i != 0;
                return Value::Bool(op == Op::And ? a && b : op == Op::Or ? a || b : a != b);
            } else {
                std::int64_t a = ToInt(x), b = ToInt(y);
                return Value::Int(op == Op::And ? a & b : op == Op::Or ? a | b : a ^ b);
            }
        case Op::Shl: return Value::Int(ToInt(x) << (ToInt(y) & 63));
        // Unlike Shift, this uses 64 bits whatever the operand, because a run-time value has no
        // declared width. Going through unsigned brings in zeros from the left.
        case Op::Shr: return Value::Int(static_cast<std::int64_t>(static_cast<std::uint64_t>(ToInt(x)) >> (ToInt(y) & 63)));
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge: {
            int c;
            if ((x.k == VK::Obj || x.k == VK::Empty || x.k == VK::Null) && (y.k == VK::Obj || y.k == VK::Empty || y.k == VK::Null) &&
                (x.k == VK::Obj || y.k == VK::Obj))
                c = (x.k == VK::Obj ? x.h : nullptr) == (y.k == VK::Obj ? y.h : nullptr) ? 0 : 1;
            else if (text && (IsTextKind(x.k) && IsTextKind(y.k)))
                c = CompareStrings(ToStr(x), ToStr(y));
            else if (real || text) {
                // A number against a text compares as numbers, so '10' > 9 holds; two texts were
                // compared as strings above, where '10' sorts before '9'.
                double a = ToReal(x), b = ToReal(y);
                c = a < b ? -1 : a > b ? 1 : 0;
            } else {
                std::int64_t a = ToInt(x), b = ToInt(y);
                c = a < b ? -1 : a > b ? 1 : 0;
            }
            return Value::Bool(CmpResult(op, c));
        }
        default: RaiseError("EVariantError", "Invalid variant operation");
    }
}

Value DynBin::Eval(Frame& f) {
    Value x = a->Eval(f);
    Value y = b->Eval(f);
    return DynOp(op, x, y);
}

Value SetBin::Eval(Frame& f) {
    Value x = a->Eval(f), y = b->Eval(f);
    const SetObj &p = SetOf(x), &q = SetOf(y);
    // The result is a new set, so neither operand changes even if other variables share it. Add
    // unites, Sub removes and the remaining operator intersects: [1, 2] - [2, 3] is [1].
    auto* r = new SetObj;
    for (int w = 0; w < 4; ++w)
        r->bits[w] = op == Op::Add ? (p.bits[w] | q.bits[w]) : op == Op::Sub ? (p.bits[w] & ~q.bits[w]) : (p.bits[w] & q.bits[w]);
    return Value::Heap(VK::Set, r);
}

bool InExpr::EvalBool(Frame& f) {
    std::int64_t e = a->EvalInt(f);
    Value s = b->Eval(f);
    return SetOf(s).Has(static_cast<int>(e));
}

Value SetLiteral::Eval(Frame& f) {
    auto* s = new SetObj;
    // Wrapped in a Value at once, so the set has an owner if evaluating an element raises.
    Value out = Value::Heap(VK::Set, s);
    for (auto& it : items) {
        std::int64_t lo = it.first->EvalInt(f);
        std::int64_t hi = it.second ? it.second->EvalInt(f) : lo;
        // Checked before the loop, so a huge range fails at once instead of running. A reversed
        // range such as 5..3 passes the check and adds nothing.
        if (lo < 0 || hi > 255) RaiseError("ERangeError", "Set element out of range");
        for (std::int64_t n = lo; n <= hi; ++n) s->Add(static_cast<int>(n));
    }
    return out;
}

Value ArrayLiteral::Eval(Frame& f) {
    auto* a = new ArrObj;
    // As in SetLiteral, the Value owns the array before any element expression can raise.
    Value out = Value::Heap(VK::Arr, a);
    a->items.reserve(items.size());
    for (auto& e : items) a->items.push_back(CloneValue(e->Eval(f)));
    return out;
}

Value Convert::Eval(Frame& f) {
    switch (to) {
        case ToRealK: return Value::Real(a->EvalReal(f));
        case ToIntK: return Value::Int(a->EvalInt(f));
        case ToBoolK: return Value::Bool(a->EvalBool(f));
        case ToCharK: {
            Value v = a->Eval(f);
            if (v.k == VK::Char) return v;
            if (v.k == VK::Str) {
                // Exactly one byte is required: an empty text raises, and so does a letter that
                // takes two bytes in UTF-8.
                if (v.S().size() != 1) RaiseError("EConvertError", "Invalid character value");
                return Value::Char(static_cast<unsigned char>(v.S()[0]));
            }
            // Keeps the low eight bits, so 321 becomes character 65.
            return Value::Char(static_cast<unsigned char>(ToInt(v)));
        }
        case ToStrK: {
            Value v = a->Eval(f);
            if (v.k == VK::Str) return v;
            return Value::Str(ToStr(v));
        }
        default: {
            Value v = a->Eval(f);
            // Hands back the value referred to, so the result doesn't depend on the variable's
            // storage.
            if (v.k == VK::Ref) return *v.r;
            return v;
        }
    }
}

namespace {
// Turns a script index into a position by taking off the lower bound: with lo = 5, index 7 is
// position 2. An array without an object is treated as empty, so it raises the same error as a bad
// index. The returned pointer holds only until the array is resized or released.
Value* Element(Value* arr, std::int64_t i, std::int64_t lo) {
    if (arr->k != VK::Arr || !arr->h) RaiseError("ERangeError", "Index out of bounds (" + std::to_string(i) + ")");
    auto& items = arr->A()->items;
    std::int64_t k = i - lo;
    if (k < 0 || k >= static_cast<std::int64_t>(items.size()))
        RaiseError("ERangeError", "Index out of bounds (" + std::to_string(i) + ")");
    return &items[static_cast<std::size_t>(k)];
}
}  // namespace

Value* IndexExpr::Addr(Frame& f) {
    if (base->Addressable()) {
        Value* arr = base->Addr(f);
        if (arr->k == VK::Ref) arr = arr->r;
        // The index is evaluated before Element looks at the items, so if it changes the array's
        // length, the new length is what gets checked.
        return Element(arr, index->EvalInt(f), lo);
    }
    // A temporary array (a function's result): the element lives as long as the array's owner.
    Value arr = base->Eval(f);
    return Element(&arr, index->EvalInt(f), lo);
}

Value IndexExpr::Eval(Frame& f) {
    if (base->Addressable()) return *Addr(f);
    Value arr = base->Eval(f);
    // The element is copied out before the temporary array goes away at the end of the method.
    return *Element(&arr, index->EvalInt(f), lo);
}

std::int64_t IndexExpr::EvalInt(Frame& f) {
    if (base->Addressable()) {
        Value* p = Addr(f);
        // Reads the number in place, which spares copying the whole Value in the most frequent
        // case of an integer array.
        return p->k == VK::Int ? p->i : ToInt(*p);
    }
    return ToInt(Eval(f));
}

namespace {
unsigned char CharAt(const Value& s, std::int64_t i) {
    const std::string& t = s.S();
    if (s.k == VK::Char && i == 1) return static_cast<unsigned char>(s.i);
    // String positions run from 1 to the length, so position 3 of 'abc' is byte 2 of the C++
    // string. Position 0 raises.
    if (i < 1 || i > static_cast<std::int64_t>(t.size()))
        RaiseError("ERangeError", "Index out of bounds (" + std::to_string(i) + ")");
    return static_cast<unsigned char>(t[static_cast<std::size_t>(i - 1)]);
}
}  // namespace

Value StrIndexExpr::Eval(Frame& f) { return Value::Char(static_cast<unsigned char>(EvalInt(f))); }

std::int64_t StrIndexExpr::EvalInt(Frame& f) {
    if (base->Addressable()) {
        Value* p = base->Addr(f);
        return CharAt(*p, index->EvalInt(f));
    }
    Value s = base->Eval(f);
    return CharAt(s, index->EvalInt(f));
}

// Yields the field's own storage, so that assignments and var parameters change the record itself.
// The base must be addressable; Eval below handles a temporary record. field must be a valid
// position in the record, as it isn't checked here.
Value* FieldExpr::Addr(Frame& f) {
    Value* r = base->Addr(f);
    if (r->k == VK::Ref) r = r->r;
    if (r->k != VK::Rec || !r->h) RaiseError("EAccessViolation", "Access violation");
    return &r->R()->fields[static_cast<std::size_t>(field)];
}

Value FieldExpr::Eval(Frame& f) {
    if (base->Addressable()) return *Addr(f);
    Value r = base->Eval(f);
    if (r.k != VK::Rec || !r.h) RaiseError("EAccessViolation", "Access violation");
    return r.R()->fields[static_cast<std::size_t>(field)];
}

Value CallRoutine(Routine* r, Frame* link, Runtime& rt, Value* args, int count);

// Builds a template of start values, one per slot, which InitSlots copies at each call. Records,
// static arrays and sets are left out and listed in freshSlots, because an object in the template
// would be shared by the calls. It starts by clearing both lists, so running it again rebuilds
// them.
void Routine::Prepare() {
    slotInit.clear();
    freshSlots.clear();
    for (std::size_t k = 0; k < slotTypes.size(); ++k) {
        const TypeDesc* t = slotTypes[k];
        bool fresh = t && (t->kind == TK::Record || t->kind == TK::StaticArray || t->kind == TK::Set);
        if (fresh) freshSlots.push_back(static_cast<std::uint32_t>(k));
        // Empty strings and dynamic arrays need no object of their own.
        if (t && (t->kind == TK::DynArray || t->kind == TK::OpenArray || t->kind == TK::ArrayOfConst))
            slotInit.push_back(Value::Heap(VK::Arr, nullptr));
        else slotInit.push_back(fresh ? Value() : DefaultValue(t));
    }
    prepared = true;
}

// The slots are fresh (empty), so scalar initial values are stored without the usual release.
static inline void InitSlot(Value& slot, const Value& init) {
    // Heap values go through the normal assignment, which keeps their ownership right; for the
    // rest the kind and the number are enough.
    if (IsHeapKind(init.k)) slot = init;
    else {
        slot.k = init.k;
        slot.i = init.i;
    }
}

// Sets slot 0 and the locals but leaves the parameters alone, since CallExpr has already filled
// them. With two parameters, slots 1 and 2 are skipped and the locals start at 3. The second loop
// makes new records, static arrays and sets under the same rule.
void Routine::InitSlots(Value* slots) {
    if (!prepared) Prepare();
    InitSlot(slots[0], slotInit[0]);
    for (std::size_t k = params.size() + 1; k < slotInit.size(); ++k) InitSlot(slots[k], slotInit[k]);
    for (auto k : freshSlots)
        if (k == 0 || k > params.size()) slots[k] = DefaultValue(slotTypes[k]);
}

Value CallExpr::Eval(Frame& f) {
    Routine* r = routine;
    Runtime& rt = *f.rt;
    // Arguments first, into a fresh block; the caller's frame stays valid meanwhile.
    CallSlots block(rt, r->slotTypes.size());
    Value* slots = block.data();
    // Worked out on the first run and kept in the node: 2 passes an address, 1 is an integer by
    // value, 0 is any other value. The routine's parameter list must therefore be complete before
    // the first call and stay as it is.
    if (argKind.size() != args.size()) {
        argKind.resize(args.size());
        for (std::size_t k = 0; k < args.size(); ++k)
            argKind[k] = r->params[k].mode == Routine::ByVar ? 2 : r->params[k].type->kind == TK::Integer ? 1 : 0;
    }
    for (std::size_t k = 0; k < args.size(); ++k) {
        switch (argKind[k]) {
            case 1:
                // Integers are written straight into the slot, cut to the parameter's width. The
                // offset of 1 leaves slot 0 free.
                slots[k + 1].i = NarrowInt(r->params[k].type->ik, args[k]->EvalInt(f));
                slots[k + 1].k = VK::Int;
                break;
            // The slot refers to the caller's variable, so what the routine writes to the
            // parameter lands there.
            case 2: slots[k + 1] = Value::RefTo(args[k]->Addr(f)); break;
            default: slots[k + 1] = CloneValue(args[k]->Eval(f)); break;
        }
    }
    if (r->hostFn || r->isExternal) {
        // Host and external routines get the arguments alone, without slot 0 or locals. References
        // are copied as references and still reach the caller's variables.
        std::vector<Value> argv(slots + 1, slots + 1 + args.size());
        return CallRoutine(r, nullptr, rt, argv.data(), static_cast<int>(argv.size()));
    }
    // Finds the frame of the routine that encloses r. From depth 2, calling a routine nested in
    // the caller (depth 3) takes 2 - 2 = 0 hops, the caller's own frame; calling a sibling (depth
    // 2) takes 1 hop to the shared parent. Depth 1 or less has no enclosing frame.
    Frame* link = r->depth <= 1 ? nullptr : Hop(&f, callerDepth - (r->depth - 1));
    return RunBody(r, slots, link, rt);
}

Value NativeCallExpr::Eval(Frame& f) {
    // Up to 16 arguments stay on the stack, and more than that move to the vector. p points to
    // whichever is in use.
    Value argv[16];
    std::size_t n = args.size();
    std::vector<Value> big;
    Value* p = argv;
    if (n > 16) {
        big.resize(n);
        p = big.data();
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (byRef[k]) p[k] = Value::RefTo(args[k]->Addr(f));
        else p[k] = args[k]->Eval(f);
    }
    return info->fn(*f.rt, p, static_cast<int>(n));
}

Value MethodCallExpr::Eval(Frame& f) {
    Value self;
    NativeObj* obj = nullptr;
    // The object is worked out and passed to Alive before any argument is evaluated. Without an
    // object expression the method receives a null object.
    if (object) {
        self = object->Eval(f);
        if (self.k == VK::Ref) self = *self.r;
        obj = Alive(self.k == VK::Obj ? self.O() : nullptr);
    }
    Value argv[16];
    std::size_t n = args.size() > 16 ? 16 : args.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (byRef[k]) argv[k] = Value::RefTo(args[k]->Addr(f));
        else argv[k] = args[k]->Eval(f);
    }
    return method->fn(*f.rt, obj, argv, static_cast<int>(n));
}

Value PropGetExpr::Eval(Frame& f) {
    Value self = object->Eval(f);
    NativeObj* obj = Alive(self.k == VK::Obj ? self.O() : nullptr);
    Value argv[4];
    std::size_t n = indexes.size() > 4 ? 4 : indexes.size();
    for (std::size_t k = 0; k < n; ++k) argv[k] = indexes[k]->Eval(f);
    // The index expressions have already run, so their side effects happen even if the property
    // can't be read.
    if (!prop->get) RaiseError("Exception", "Property " + prop->name + " cannot be read");
    return prop->get(*f.rt, obj, argv, static_cast<int>(n));
}

bool IsExpr::EvalBool(Frame& f) {
    Value v = object->Eval(f);
    // Nil is an instance of no class, so it gives False.
    return v.k == VK::Obj && v.h && v.O()->cls && v.O()->cls->InheritsFrom(cls);
}

Value AsExpr::Eval(Frame& f) {
    Value v = object->Eval(f);
    // Nil passes the cast unchanged; an existing object of another class raises.
    if (v.k == VK::Obj && v.h && !(v.O()->cls && v.O()->cls->InheritsFrom(cls)))
        RaiseError("EInvalidCast", "Invalid class typecast");
    return v;
}

std::int64_t LengthExpr::EvalInt(Frame& f) {
    Value v = a->Eval(f);
    if (v.k == VK::Ref) v = *v.r;
    if (v.k == VK::Str) return static_cast<std::int64_t>(v.S().size());
    if (v.k == VK::Char) return 1;
    // An array without an object has no elements, so its length is 0.
    if (v.k == VK::Arr) return v.h ? static_cast<std::int64_t>(v.A()->items.size()) : 0;
    if (v.k == VK::Empty || v.k == VK::Null) return 0;
    // Other kinds are measured by their text, so the number 123 has length 3.
    return static_cast<std::int64_t>(ToStr(v).size());
}

std::int64_t HighExpr::EvalInt(Frame& f) {
    Value v = a->Eval(f);
    if (v.k == VK::Ref) v = *v.r;
    // Strings count from 1, so their highest position equals their length. Arrays here count from
    // 0 and give the length less one; an empty one gives -1, and a loop from 0 to High doesn't
    // run.
    if (v.k == VK::Str || str) return static_cast<std::int64_t>(v.S().size());
    if (v.k == VK::Arr) return v.h ? static_cast<std::int64_t>(v.A()->items.size()) - 1 : -1;
    return -1;
}

Value OrdCast::Eval(Frame& f) {
    std::int64_t v = EvalInt(f);
    if (kind == VK::Char) return Value::Char(static_cast<unsigned char>(v));
    if (kind == VK::Bool) return Value::Bool(v != 0);
    return Value::Int(v);
}

bool AssignedExpr::EvalBool(Frame& f) {
    Value v = a->Eval(f);
    if (v.k == VK::Obj) return v.h != nullptr;
    // An array counts as assigned only when it has elements, so one cut to length 0 gives False.
    if (v.k == VK::Arr) return v.h && !v.A()->items.empty();
    if (v.k == VK::Int) return v.i != 0;
    return v.k != VK::Empty && v.k != VK::Null;
}

// ---- statements --------------------------------------------------------------------------

Flow AssignStmt::Exec(Frame& f) {
    // The value comes before the target's address, because evaluating it may run script code that
    // resizes an array and leaves an earlier address dangling.
    Value v = value->Eval(f);
    if (narrow) v.i = NarrowInt(ik, v.i);
    if (clone) v = CloneValue(v);
    Value* p = target->Addr(f);
    *p = std::move(v);
    return Flow::Normal;
}

Flow AppendStmt::Exec(Frame& f) {
    // Evaluate first, so that a part reading the target sees its old value.
    if (parts.size() == 1) {
        Value v = parts[0]->Eval(f);
        Value* p = target->Addr(f);
        if (v.k == VK::Char) p->MutS() += static_cast<char>(v.i);
        else if (v.k == VK::Str) {
            // In s := s + s the value and the target share one string object. The text is copied
            // out and the extra handle dropped before appending, so the string isn't read while
            // its own buffer grows: 'ab' becomes 'abab'.
            if (v.h == p->h && v.h) {
                std::string copy = v.S();
                v = Value();
                p->MutS() += copy;
            } else {
                p->MutS() += v.S();
            }
        } else p->MutS() += ToStr(v);
        return Flow::Normal;
    }
    // The parts are gathered first and the target is changed once at the end, so in s := s + 'x' +
    // s the last part still reads the old s.
    std::string tail;
    for (auto& part : parts) {
        Value v = part->Eval(f);
        if (v.k == VK::Char) tail += static_cast<char>(v.i);
        else tail += ToStr(v);
    }
    target->Addr(f)->MutS() += tail;
    return Flow::Normal;
}

Flow StrCharAssign::Exec(Frame& f) {
    std::int64_t i = index->EvalInt(f);
    std::int64_t c = value->EvalInt(f);
    // Taken after the index and the value, whose evaluation may change where the target lives.
    Value* p = target->Addr(f);
    if (p->k == VK::Ref) p = p->r;
    std::int64_t len = static_cast<std::int64_t>(p->S().size());
    // Replaces existing characters only: a string of length 3 accepts 1 to 3, and appending
    // through an index raises.
    if (i < 1 || i > len) RaiseError("ERangeError", "Index out of bounds (" + std::to_string(i) + ")");
    p->MutS()[static_cast<std::size_t>(i - 1)] = static_cast<char>(c);
    return Flow::Normal;
}

Flow PropSetStmt::Exec(Frame& f) {
    Value self = object->Eval(f);
    NativeObj* obj = Alive(self.k == VK::Obj ? self.O() : nullptr);
    Value argv[5];
    std::size_t n = indexes.size() > 4 ? 4 : indexes.size();
    for (std::size_t k = 0; k < n; ++k) argv[k] = indexes[k]->Eval(f);
    // The new value follows the indexes, so P[i, j] := v hands over i, j, v and a count of 3. That
    // is why argv has room for five, four indexes and the value.
    argv[n] = value->Eval(f);
    if (!prop->set) RaiseError("Exception", "Property " + prop->name + " is read-only");
    prop->set(*f.rt, obj, argv, static_cast<int>(n + 1));
    return Flow::Normal;
}

Flow IncStmt::Exec(Frame& f) {
    std::int64_t d = amount ? amount->EvalInt(f) : 1;
    Value* p = target->Addr(f);
    if (p->k == VK::Ref) p = p->r;
    // The sum is cut to eight bits, so raising character 255 by 1 gives character 0.
    if (isChar) *p = Value::Char(static_cast<unsigned char>(p->i + d));
    else if (p->k == VK::Int) p->i = NarrowInt(ik, p->i + d);
    else *p = Value::Int(NarrowInt(ik, ToInt(*p) + d));
    return Flow::Normal;
}

Flow SetLengthStmt::Exec(Frame& f) {
    std::int64_t n = length->EvalInt(f);
    // A negative length is treated as 0 and empties the target.
    if (n < 0) n = 0;
    // Refuses lengths over 2^31 before anything is allocated, so the target is still unchanged
    // when this raises.
    if (n > (1ll << 31)) RaiseError("EOutOfMemory", "Out of memory");
    Value* p = target->Addr(f);
    if (p->k == VK::Ref) p = p->r;
    if (!elem) {
        // Without an element type the target is a string. Growing fills it with blanks, and
        // shrinking cuts its end.
        p->MutS().resize(static_cast<std::size_t>(n), ' ');
        return Flow::Normal;
    }
    // A dynamic array shared by several variables is copied first, as assignment does not.
    if (p->k != VK::Arr || !p->h) *p = Value::Heap(VK::Arr, new ArrObj);
    else if (p->h->rc > 1) {
        // The other variables keep the old array with its old length, and just this one moves to
        // the copy.
        auto* copy = new ArrObj;
        copy->items = p->A()->items;
        *p = Value::Heap(VK::Arr, copy);
    }
    auto& items = p->A()->items;
    std::size_t old = items.size();
    items.resize(static_cast<std::size_t>(n));
    // resize leaves the new places as empty Values, so they get the element type's default.
    // Elements below the old length are kept.
    for (std::size_t k = old; k < items.size(); ++k) items[k] = DefaultValue(elem);
    return Flow::Normal;
}

Flow Compound::Exec(Frame& f) {
    for (auto& s : list) {
        Flow fl = Run(s.get(), f);
        // The first statement that doesn't end normally stops the list, and its Flow goes up to
        // the loop or routine that handles it.
        if (fl != Flow::Normal) return fl;
    }
    return Flow::Normal;
}

Flow IfStmt::Exec(Frame& f) {
    if (cond->EvalBool(f)) return then ? Run(then.get(), f) : Flow::Normal;
    return otherwise ? Run(otherwise.get(), f) : Flow::Normal;
}

Flow WhileStmt::Exec(Frame& f) {
    while (cond->EvalBool(f)) {
        // Without a body the condition is still evaluated again, since it may have effects of its
        // own.
        if (!body) continue;
        Flow fl = Run(body.get(), f);
        // Break ends here and the caller sees Normal, while Exit is passed up. Other outcomes go
        // on to the next test of the condition.
        if (fl == Flow::Break) break;
        if (fl == Flow::Exit) return fl;
    }
    return Flow::Normal;
}

Flow RepeatStmt::Exec(Frame& f) {
    do {
        // The body runs before the first test, so it executes at least once. After an outcome
        // other than Break or Exit the condition is still tested.
        Flow fl = body.Exec(f);
        if (fl == Flow::Break) break;
        if (fl == Flow::Exit) return fl;
    } while (!cond->EvalBool(f));
    return Flow::Normal;
}

Flow ForStmt::Exec(Frame& f) {
    // Both bounds are evaluated once, so changes the body makes to them don't alter the number of
    // rounds.
    std::int64_t a = from->EvalInt(f), b = to->EvalInt(f);
    // Copies the private counter to the script's variable at the start of each round. A body that
    // assigns to the variable doesn't affect the count. When the range is empty, as in 5 to 3,
    // nothing is stored and the variable keeps its old value.
    auto store = [&](std::int64_t i) {
        Value* p = var->Addr(f);
        if (kind == VK::Int && p->k == VK::Int) p->i = i;
        else if (kind == VK::Char) *p = Value::Char(static_cast<unsigned char>(i));
        else if (kind == VK::Bool) *p = Value::Bool(i != 0);
        else *p = Value::Int(i);
    };
    if (!down) {
        for (std::int64_t i = a; i <= b; ++i) {
            store(i);
            if (body) {
                Flow fl = Run(body.get(), f);
                if (fl == Flow::Break) break;
                if (fl == Flow::Exit) return fl;
            }
        }
    } else {
        for (std::int64_t i = a; i >= b; --i) {
            store(i);
            if (body) {
                Flow fl = Run(body.get(), f);
                if (fl == Flow::Break) break;
                if (fl == Flow::Exit) return fl;
            }
        }
    }
    return Flow::Normal;
}

Flow CaseStmt::Exec(Frame& f) {
    if (strings) {
        std::string s = ToStr(selector->Eval(f));
        // Branches are tried in order and the first match wins, with case significant. A label
        // whose lo is Empty matches any text.
        for (auto& br : branches)
            for (auto& l : br.labels)
                if (l.lo.k == VK::Empty || ToStr(l.lo) == s) return br.body ? Run(br.body.get(), f) : Flow::Normal;
    } else {
        std::int64_t v = selector->EvalInt(f);
        // Labels are ranges with both ends included, and where they overlap the earlier branch is
        // taken.
        for (auto& br : branches)
            for (auto& l : br.labels)
                if (v >= l.lo.i && v <= l.hi.i) return br.body ? Run(br.body.get(), f) : Flow::Normal;
    }
    return otherwise ? Run(otherwise.get(), f) : Flow::Normal;
}

Flow TryExcept::Exec(Frame& f) {
    try {
        return body.Exec(f);
    } catch (ScriptError& e) {
        Value obj = ExceptionObject(e);
        // A plain except block takes any script error; with no statements in it the error is
        // simply swallowed.
        if (!hasHandlers) return otherwise ? Run(otherwise.get(), f) : Flow::Normal;
        const ClassInfo* ec = obj.O()->cls;
        // The first handler that fits is used, so one for a base class hides later ones for its
        // descendants. A handler without a class fits any error. Errors raised within a handler
        // leave this statement, since they arise outside its try block.
        for (auto& h : handlers) {
            if (!h.cls || (ec && ec->InheritsFrom(h.cls))) {
                if (h.var) *h.var->Addr(f) = obj;
                return h.body ? Run(h.body.get(), f) : Flow::Normal;
            }
        }
        if (otherwise) return Run(otherwise.get(), f);
        // Rethrows the original error, whose recorded position is kept for the outer handlers.
        throw;
    }
}

Flow TryFinally::Exec(Frame& f) {
    Flow fl;
    try {
        fl = body.Exec(f);
    } catch (...) {
        // Runs for any C++ exception, not just script errors. The Flow it returns is dropped and
        // the exception goes on, unless the final block raises one of its own, which then takes
        // its place.
        final.Exec(f);
        throw;
    }
    Flow g = final.Exec(f);
    // A Break or Exit in the final block overrides the body's outcome. Otherwise an Exit from the
    // body, held back while the final block ran, takes effect now.
    return g != Flow::Normal ? g : fl;
}

}  // namespace script
