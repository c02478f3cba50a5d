#pragma once
// The run time of one compiled program: its value stack, globals, output, and the errors it raises.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "script/Value.h"

namespace script {

// A runtime error or a script exception on its way out. The position is that of the innermost
// statement it passed through.
struct ScriptError {
    std::string className;  // the exception's class ("Exception", "EDivByZero", ...)
    std::string message;
    Value object;           // the exception object, once one exists
    bool located = false;
    int row = 0, col = 0, proc = 0, pos = 0;
    ScriptError(std::string cls, std::string msg) : className(std::move(cls)), message(std::move(msg)) {}
};

class Runtime;

struct Frame {
    Value* slots;
    Frame* up;  // the frame of the enclosing routine (static link)
    Runtime* rt;
};

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    std::vector<Value> globals;
    std::function<void(const std::string&)> output;  // Write/WriteLn; default: stdout
    std::mt19937_64 random;
    void* host = nullptr;  // what the embedding program hands to its routines

    // A block of n fresh (empty) slots for a call; released in reverse order.
    struct Mark { std::size_t chunk, offset; };
    Value* Push(std::size_t n, Mark& mark) {
        mark = {chunk_, offset_};
        if (chunks_.empty() || offset_ + n > kChunk) return PushSlow(n);
        Value* p = chunks_[chunk_].get() + offset_;
        offset_ += n;
        return p;
    }
    void Pop(std::size_t n, const Mark& mark) {
        Value* p = chunks_[chunk_].get() + offset_ - n;
        for (std::size_t k = 0; k < n; ++k) {
            if (IsHeapKind(p[k].k)) p[k] = Value();
            else p[k].k = VK::Empty;
        }
        chunk_ = mark.chunk;
        offset_ = mark.offset;
    }

    // Depth guard: refuses a call when the machine stack runs low.
    void EnterCall() {
        char probe;
        if (++depth_ > 100000 || reinterpret_cast<std::uintptr_t>(&probe) < stackLimit_) StackOverflow();
    }
    void LeaveCall() { --depth_; }
    [[noreturn]] void StackOverflow();
    void ResetStackBase();
    void Write(const std::string& text);

    // Folders DLL names are looked up in when they hold no absolute path.
    std::vector<std::string> libraryFolders;

private:
    Value* PushSlow(std::size_t n);
    static constexpr std::size_t kChunk = 1 << 15;
    std::vector<std::unique_ptr<Value[]>> chunks_;
    std::size_t chunk_ = 0, offset_ = 0;
    int depth_ = 0;
    std::uintptr_t stackLimit_ = 0;
};

// The slots of one call, taken from the value stack and given back when the call ends, also when
// it ends by an exception.
class CallSlots {
public:
    CallSlots(Runtime& rt, std::size_t n) : rt_(rt), n_(n) { slots_ = rt.Push(n, mark_); }
    ~CallSlots() { rt_.Pop(n_, mark_); }
    CallSlots(const CallSlots&) = delete;
    CallSlots& operator=(const CallSlots&) = delete;
    Value* data() const { return slots_; }

private:
    Runtime& rt_;
    std::size_t n_;
    Runtime::Mark mark_;
    Value* slots_;
};

// One level of call depth for as long as a routine body runs.
class CallDepth {
public:
    explicit CallDepth(Runtime& rt) : rt_(rt) { rt.EnterCall(); }
    ~CallDepth() { rt_.LeaveCall(); }
    CallDepth(const CallDepth&) = delete;
    CallDepth& operator=(const CallDepth&) = delete;

private:
    Runtime& rt_;
};

// Conversions the operators and routines share.
std::int64_t ToInt(const Value& v);
double ToReal(const Value& v);
bool ToBool(const Value& v);
std::string ToStr(const Value& v);
// Text of a real as FloatToStr writes it (up to 15 significant digits, no exponent for ordinary values).
std::string RealToStr(double d);
// Strict parsing for StrToInt / StrToFloat; false when the text is no number. Blanks may lead;
// after an integer's digits nothing may follow, after a real's only blanks.
bool ParseInt(const std::string& s, std::int64_t& out);
bool ParseReal(const std::string& s, double& out);

[[noreturn]] void RaiseError(const std::string& cls, const std::string& msg);

}  // namespace script
