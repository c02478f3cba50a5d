// One pass from tokens to the executable tree: Pascal declares before use, so every name is
// resolved to its slot, constant or routine as it is read.
#include <cmath>
#include <set>

#include "platform/CodePage.h"
#include "script/Lexer.h"
#include "script/Program.h"

namespace script {

// Names are indexed in lower case, so the name is folded the same way before the search. Only
// routines declared at depth 0 and host procedures are entered; a routine nested in another is not
// found here. Null means no such name, and the pointer still belongs to Program::routines.
Routine* Program::FindRoutine(const std::string& name) const {
    auto it = routineIndex.find(platform::LowerAscii(name));
    return it == routineIndex.end() ? nullptr : it->second;
}

// Answers the position of the variable in globalTypes, which is its slot number, or -1. The hidden
// global slots that with statements and exception handlers take have a type but no entry in the
// index, so no name leads to them.
int Program::FindGlobal(const std::string& name) const {
    auto it = globalIndex.find(platform::LowerAscii(name));
    return it == globalIndex.end() ? -1 : it->second;
}

namespace {

// What a declared name stands for. The kind decides which fields count: depth, idx and byRef for a
// variable, val for a constant, routine for a procedure or function, and type for a variable, a
// constant or a type name.
struct Sym {
    enum K { Var, Const, Type, Proc, ClassRefK } k = Var;
    const TypeDesc* type = nullptr;
    int depth = 0, idx = 0;
    // True for a var or out parameter: its slot holds a reference to the caller's variable, so
    // VarRef must build a node that follows it.
    bool byRef = false;
    Value val;
    Routine* routine = nullptr;
};

// An open with item. Its record reference or object sits in a hidden slot (depth, idx), and Lookup
// tries the members of type before the names of the scope that holds the entry.
struct WithEntry {
    int depth, idx;
    const TypeDesc* type;
};

// The names of one block. depth is the nesting level of the routine, 0 for the main program, and
// not the position in scopes_: the scope of an exception handler has the same depth and routine as
// the one around it, because it shares that frame.
struct Scope {
    std::map<std::string, Sym> syms;
    int depth = 0;
    Routine* routine = nullptr;
    // Innermost item last, so Lookup walks it backwards. ParseWith removes as many entries as it
    // added once the body is read.
    std::vector<WithEntry> withs;
};

// Write/WriteLn with optional widths.
struct WriteExpr : Expr {
    struct Item {
        ExprP e, width, decimals;
        bool boolean = false;  // a Boolean (not a Variant holding one) is written in capitals
    };
    std::vector<Item> items;
    bool newline = false;
    // The text of all items is gathered first and handed over in a single call, so if evaluating a
    // later item raises an exception nothing of the line has been written.
    Value Eval(Frame& f) override {
        std::string out;
        for (auto& it : items) {
            Value v = it.e->Eval(f);
            std::string s;
            // The second width sets a fixed number of decimals, and integers are widened to reals
            // for it: Write(5:0:2) gives 5.00. Items of other kinds ignore the decimals and fall
            // through to their usual text.
            if (it.decimals && (v.k == VK::Real || v.k == VK::Int)) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(it.decimals->EvalInt(f)), ToReal(v));
                s = buf;
            } else if (v.k == VK::Real && !it.decimals) {
                s = RealToStr(v.d);
            } else if (it.boolean) {
                s = ToBool(v) ? "TRUE" : "FALSE";
            } else {
                s = ToStr(v);
            }
            // The width is a minimum and pads on the left; longer text is kept whole.
            // Write(3.14159:8:2) first makes 3.14, four characters, then puts four blanks before
            // it.
            if (it.width) {
                std::int64_t w = it.width->EvalInt(f);
                if (static_cast<std::int64_t>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
            }
            out += s;
        }
        if (newline) out += "\n";
        f.rt->Write(out);
        return Value();
    }
};

// A member of a value whose type is known only at run time (a COM object).
struct LateBoundExpr : Expr {
    std::string name;
    Value Eval(Frame&) override {
        RaiseError("EOleError", "Late-bound call of '" + name + "' needs a COM object, which this system does not provide");
    }
};

class Parser {
public:
    Parser(std::vector<Token> toks, const std::vector<const ImportSet*>& imports, Program& prog)
        : t_(std::move(toks)), imports_(imports), prog_(prog), tt_(prog.types) {
        // The exception classes go in front of the caller's sets. Both Lookup and LookupTypeName
        // take the first set that knows a name, so a class of the same name in a later set stays
        // hidden.
        imports_.insert(imports_.begin(), &ExceptionClasses());
    }

    void ParseAll(const HostDecls& host) {
        // The main program is routine 0 at depth 0. The raw pointer in main_ stays good while
        // routines are added, because the vector moves the unique_ptrs and not the Routine
        // objects.
        auto main = std::make_unique<Routine>();
        main->name = "main";
        main->depth = 0;
        main->procNo = 0;
        main_ = main.get();
        prog_.routines.push_back(std::move(main));
        scopes_.push_back(Scope{});
        scopes_.back().depth = 0;
        scopes_.back().routine = main_;
        // Host variables are declared before the source is read, so they take the first global
        // slots in the order the host lists them. A type name that cannot be resolved makes the
        // variable a Variant. The script shares this scope, so declaring the same name again there
        // is a duplicate identifier.
        for (auto& v : host.vars) {
            const TypeDesc* type = LookupTypeName(platform::LowerAscii(v.type));
            if (!type) type = tt_.Variant();
            DeclareVar(v.name, type, 0, 0);
        }
        for (auto& p : host.procs) DeclareHostProc(p);
        if (IsKw("program")) {
            Next();
            ExpectIdent();
            Expect(";");
        }
        if (IsKw("uses")) ParseUses();
        auto body = ParseBlock();
        if (!IsSym(".")) Fail("'.' expected");
        main_->body = std::move(body);
        // Set before the loop below, which would otherwise report the main program itself as an
        // unsatisfied forward declaration.
        main_->defined = true;
        // This can be judged only now, as the body of a forward routine may come anywhere later in
        // its block. The error points to the place of the forward header.
        for (auto& r : prog_.routines)
            if (!r->defined && !r->isExternal && !r->hostFn)
                throw CompileError{r->row, r->col, "Unsatisfied forward declaration of '" + r->name + "'"};
    }

private:
    // DeclareHostProc swaps this list for the tokens of a host declaration and back, together with
    // p_. Otherwise it is unchanged while parsing, so a reference to a token stays valid after
    // Next.
    std::vector<Token> t_;
    std::size_t p_ = 0;
    // Borrowed pointers. Call nodes keep pointers to the RoutineInfo, MethodInfo and PropInfo
    // found through these sets, so the sets must live as long as the compiled program.
    std::vector<const ImportSet*> imports_;
    Program& prog_;
    // The table belongs to the Program and not to the parser, so the type pointers stored in nodes
    // and slots outlive the parser.
    TypeTable& tt_;
    std::vector<Scope> scopes_;
    Routine* main_ = nullptr;
    // One counter for the whole program, shared by all routines, so the number that Stamp gives a
    // statement is unique across them.
    int stmtCounter_ = 0;
    // Nesting of parentheses, calls, statements and types: bounded, so that no source text can
    // exhaust the machine stack of the compiler or of the run time.
    int nesting_ = 0;
    static constexpr int kMaxNesting = 200;
    // Chains such as a + b + c are built by a loop and not by recursion, so nesting_ does not see
    // them. Their tree still grows one level with each operator, and evaluation goes down it, so
    // MakeBinary holds it to this depth.
    static constexpr int kMaxExprDepth = 1000;
    struct Nest {
        Parser& p;
        // Counts a level on entry and gives it back on leaving, also when an error is thrown in
        // between. If the limit is passed the constructor itself throws; the destructor does not
        // run then, so the count is taken back by hand.
        explicit Nest(Parser& x) : p(x) {
            if (++p.nesting_ > kMaxNesting) {
                --p.nesting_;
                p.Fail("Nesting too deep");
            }
        }
        ~Nest() { --p.nesting_; }
    };

    // ---- tokens ----
    Token& Cur() { return t_[p_]; }
    // Looking past the end gives the last token, so callers may look ahead without checking how
    // many tokens are left.
    Token& Peek(int k = 1) { return t_[std::min(p_ + k, t_.size() - 1)]; }
    // Stays on the last token, so Cur is valid however often this is called. Loops that skip
    // tokens must therefore test for Tok::End themselves or they would not stop.
    void Next() { if (p_ + 1 < t_.size()) ++p_; }
    bool IsSym(const char* s) { return Cur().kind == Tok::Symbol && Cur().text == s; }
    bool IsKw(const char* s) { return Cur().kind == Tok::Keyword && Cur().text == s; }
    bool IsIdent(const char* s) { return Cur().kind == Tok::Ident && Cur().text == s; }
    // Reports at the current token. Where tokens have been read since the faulty one, use FailAt
    // with a row and column saved beforehand.
    [[noreturn]] void Fail(const std::string& msg) { throw CompileError{Cur().row, Cur().col, msg}; }
    [[noreturn]] void FailAt(int row, int col, const std::string& msg) { throw CompileError{row, col, msg}; }
    void Expect(const char* s) {
        if (!IsSym(s)) Fail(std::string("'") + s + "' expected");
        Next();
    }
    void ExpectKw(const char* s) {
        if (!IsKw(s)) Fail(std::string("'") + platform::UpperAscii(s) + "' expected");
        Next();
    }
    std::string ExpectIdent() {
        if (Cur().kind != Tok::Ident) Fail("Identifier expected");
        std::string s = Cur().text;
        Next();
        return s;
    }

    Scope& Top() { return scopes_.back(); }
    int Depth() { return Top().depth; }
    Routine* CurRoutine() { return Top().routine; }

    // ---- declarations ----
    void ParseUses() {
        // The clause checks names and nothing more: a unit passes if it is in the fixed list or
        // named by an import set. It does not decide what is visible, since Lookup searches all
        // import sets whatever the script lists here.
        Next();
        static const std::set<std::string> known = {"sysutils", "classes", "comobj", "controls", "dateutils", "db",
                                                    "stdctrls", "forms", "dialogs", "mask", "registry", "windows",
                                                    "variants", "math", "strutils", "system", "graphics", "extctrls",
                                                    "messages", "shellapi", "inifiles"};
        while (true) {
            int row = Cur().row, col = Cur().col;
            std::string u = ExpectIdent();
            // A dotted name is one unit: its parts are joined again with dots before the
            // comparison.
            while (IsSym(".")) { Next(); u += "." + ExpectIdent(); }
            bool ok = known.count(u) > 0;
            for (auto* s : imports_)
                for (auto& n : s->units)
                    if (platform::LowerAscii(n) == u) ok = true;
            if (!ok) FailAt(row, col, "Unknown unit '" + u + "'");
            if (IsSym(",")) { Next(); continue; }
            break;
        }
        Expect(";");
    }

    void ParseDeclarations() {
        // Sections may come in any order and repeat. Labels are read over up to the semicolon and
        // declare nothing. The first other token ends the loop, and ParseBlock then demands BEGIN.
        while (true) {
            if (IsKw("const")) { Next(); ParseConsts(); }
            else if (IsKw("type")) { Next(); ParseTypes(); }
            else if (IsKw("var")) { Next(); ParseVars(); }
            else if (IsKw("procedure") || IsKw("function")) ParseRoutine();
            else if (IsKw("label")) {
                while (!IsSym(";")) {
                    if (Cur().kind == Tok::End) Fail("';' expected");
                    Next();
                }
                Next();
            }
            else break;
        }
    }

    void ParseConsts() {
        while (Cur().kind == Tok::Ident) {
            int row = Cur().row, col = Cur().col;
            std::string name = ExpectIdent();
            const TypeDesc* declared = nullptr;
            if (IsSym(":")) { Next(); declared = ParseType(); }
            Expect("=");
            // Simple types go on to become true constants whose value is copied into each use. A
            // structured type gets a variable with a slot, filled by an assignment that TakeInits
            // places at the start of the block.
            if (declared && declared->kind != TK::Integer && declared->kind != TK::Real && declared->kind != TK::String &&
                declared->kind != TK::Boolean && declared->kind != TK::Char) {
                // A typed constant of a structured type: an initialised variable.
                ExprP init = ParseTypedConst(declared);
                Expect(";");
                DeclareInitialisedVar(name, declared, std::move(init), row, col);
                continue;
            }
            ExprP e = ParseExpr();
            // Converting before the check lets the constant carry its declared type: const X: Real
            // = 1 is stored as a real number, because Conv folds the conversion of a constant.
            if (declared) e = Coerce(std::move(e), declared, row, col);
            if (!e->IsConst()) FailAt(row, col, "Constant expression expected");
            Sym s;
            s.k = Sym::Const;
            s.type = e->type;
            // Constant expressions need no variables or run time, so a frame of null pointers will
            // do. The IsConst test must come first: a node that reads a slot would follow those
            // pointers.
            Frame dummy{nullptr, nullptr, nullptr};
            s.val = e->Eval(dummy);
            Declare(name, s, row, col);
            Expect(";");
        }
    }

    // Reads an initial value along the shape of its type: parentheses for static arrays and
    // records, nested as deep as the type is, and an ordinary expression for the rest. Arrays and
    // records both come back as an ArrayLiteral; ToRecordValue later makes the right kind of value
    // from it.
    ExprP ParseTypedConst(const TypeDesc* t) {
        if (t->kind == TK::StaticArray && IsSym("(")) {
            Next();
            auto lit = std::make_unique<ArrayLiteral>();
            lit->type = t;
            while (true) {
                lit->items.push_back(ParseTypedConst(t->elem));
                if (IsSym(",")) { Next(); continue; }
                break;
            }
            Expect(")");
            // The count must match the bounds exactly: array[1..3] needs 3 - 1 + 1 = 3 values, so
            // (1, 2) is refused.
            if (static_cast<std::int64_t>(lit->items.size()) != t->hi - t->lo + 1) Fail("Number of elements differs from declaration");
            return lit;
        }
        if (t->kind == TK::Record && IsSym("(")) {
            Next();
            auto lit = std::make_unique<ArrayLiteral>();
            // One place per field in declaration order. The source may name the fields in another
            // order; RecordFromList copies the list straight into the record, so position must
            // equal field number.
            std::vector<ExprP> vals(t->fields.size());
            while (Cur().kind == Tok::Ident) {
                std::string fn = ExpectIdent();
                int idx = t->FieldIndex(fn);
                if (idx < 0) Fail("Unknown field '" + fn + "'");
                Expect(":");
                vals[static_cast<std::size_t>(idx)] = ParseTypedConst(t->fields[static_cast<std::size_t>(idx)].second);
                if (IsSym(";")) Next();
            }
            Expect(")");
            // Fields the source left out get the default value of their type, so no empty pointer
            // remains in the list.
            for (std::size_t n = 0; n < vals.size(); ++n)
                if (!vals[n]) vals[n] = std::make_unique<ConstExpr>(DefaultValue(t->fields[n].second));
            lit->items = std::move(vals);
            lit->type = t;
            return lit;
        }
        int row = Cur().row, col = Cur().col;
        return Coerce(ParseExpr(), t, row, col);
    }

    void DeclareInitialisedVar(const std::string& name, const TypeDesc* t, ExprP init, int row, int col) {
        // The name is declared after its initial value has been read, so the value cannot refer to
        // the variable itself.
        int idx = DeclareVar(name, t, row, col);
        // Initialised when the routine's frame is made: globals at start, the rest by a first statement.
        pendingInits_.push_back({Depth(), idx, t, std::move(init)});
    }

    struct PendingInit {
        // Depth of the block that declares the variable. Routines nested in that block are parsed
        // before its begin, and their TakeInits must leave this entry alone.
        int depth, idx;
        const TypeDesc* type;
        ExprP init;
    };
    std::vector<PendingInit> pendingInits_;

    // Turns the waiting initial values of the current depth into assignments, in declaration
    // order. With a global table followed by a procedure, the procedure's block runs this at depth
    // 1 and passes over the depth 0 entry, which the main block then takes. Null means there was
    // nothing to do.
    StmtP TakeInits() {
        auto c = std::make_unique<Compound>();
        for (auto it = pendingInits_.begin(); it != pendingInits_.end();) {
            if (it->depth != Depth()) { ++it; continue; }
            auto a = std::make_unique<AssignStmt>();
            a->target = VarRef(it->depth, it->idx, false);
            a->value = ToRecordValue(std::move(it->init), it->type);
            // The variable gets a copy of its own, so changing it does not reach the value the
            // initialiser produced.
            a->clone = true;
            c->list.push_back(std::move(a));
            it = pendingInits_.erase(it);
        }
        if (c->list.empty()) return nullptr;
        return c;
    }

    // Array literals for records become record values.
    struct RecordFromList : Expr {
        ExprP list;
        // Builds a new record at each evaluation. For a variable of a routine that is once per
        // call, so a change made in one call is not seen by the next.
        Value Eval(Frame& f) override {
            Value v = list->Eval(f);
            auto* r = new RecObj;
            r->fields = v.A()->items;
            return Value::Heap(VK::Rec, r);
        }
    };
    struct StaticFromList : Expr {
        ExprP list;
        Value Eval(Frame& f) override {
            Value v = list->Eval(f);
            auto* a = new ArrObj;
            a->isStatic = true;
            a->items = v.A()->items;
            return Value::Heap(VK::Arr, a);
        }
    };
    // Rebuilds a literal from the inside out: the items are converted first, each by its field or
    // element type, then the literal is wrapped as a record or array. For array[1..2] of a record
    // type, the two inner lists become records before the outer one becomes an array. Other
    // expressions pass unchanged.
    ExprP ToRecordValue(ExprP e, const TypeDesc* t) {
        auto* lit = dynamic_cast<ArrayLiteral*>(e.get());
        if (!lit) return e;
        for (std::size_t n = 0; n < lit->items.size(); ++n) {
            const TypeDesc* et = t->kind == TK::Record ? t->fields[n].second : t->elem;
            lit->items[n] = ToRecordValue(std::move(lit->items[n]), et);
        }
        if (t->kind == TK::Record) {
            auto r = std::make_unique<RecordFromList>();
            r->list = std::move(e);
            r->type = t;
            return r;
        }
        auto s = std::make_unique<StaticFromList>();
        s->list = std::move(e);
        s->type = t;
        return s;
    }

    void ParseTypes() {
        while (Cur().kind == Tok::Ident) {
            int row = Cur().row, col = Cur().col;
            std::string name = ExpectIdent();
            Expect("=");
            // The name is declared after its type has been read, so a type cannot mention itself.
            // ParseType gets the name for the descriptor it may create.
            const TypeDesc* t = ParseType(name);
            Sym s;
            s.k = Sym::Type;
            s.type = t;
            Declare(name, s, row, col);
            Expect(";");
        }
    }

    void ParseVars() {
        while (Cur().kind == Tok::Ident) {
            // The type stands after the list of names, so the names wait here with their
            // positions, and a duplicate is reported where it was written.
            std::vector<std::pair<std::string, std::pair<int, int>>> names;
            while (true) {
                int row = Cur().row, col = Cur().col;
                names.push_back({ExpectIdent(), {row, col}});
                if (IsSym(",")) { Next(); continue; }
                break;
            }
            Expect(":");
            const TypeDesc* t = ParseType();
            if (IsSym("=")) {
                Next();
                ExprP init = ParseTypedConst(t);
                DeclareInitialisedVar(names[0].first, t, std::move(init), names[0].second.first, names[0].second.second);
            } else {
                for (auto& n : names) DeclareVar(n.first, t, n.second.first, n.second.second);
            }
            Expect(";");
        }
    }

    // Only the innermost scope is checked: a local name may hide an outer one, but a block cannot
    // declare the same name twice. Names must arrive in lower case, as Lookup compares them
    // exactly.
    void Declare(const std::string& name, Sym s, int row, int col) {
        auto& syms = Top().syms;
        if (syms.count(name)) FailAt(row, col, "Duplicate identifier '" + name + "'");
        syms[name] = std::move(s);
    }

    // Adds a slot to the frame of the current routine, or to the globals at depth 0, and answers
    // its number. It declares no name, which is how with statements and handlers get hidden slots.
    // In a routine the slots of result and parameters come first, so locals follow them.
    int NewSlot(const TypeDesc* t) {
        if (Depth() == 0) {
            prog_.globalTypes.push_back(t);
            return static_cast<int>(prog_.globalTypes.size()) - 1;
        }
        CurRoutine()->slotTypes.push_back(t);
        return static_cast<int>(CurRoutine()->slotTypes.size()) - 1;
    }

    int DeclareVar(const std::string& rawName, const TypeDesc* t, int row, int col) {
        // Host names may come in mixed case, while names from the source are already in the lower
        // case that the rest of the parser compares against.
        std::string name = platform::LowerAscii(rawName);
        Sym s;
        s.k = Sym::Var;
        s.type = t;
        s.depth = Depth();
        s.idx = NewSlot(t);
        Declare(name, s, row, col);
        if (Depth() == 0) prog_.globalIndex[name] = s.idx;
        return s.idx;
    }

    // ---- types ----
    const TypeDesc* LookupTypeName(const std::string& n) {
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            auto f = it->syms.find(n);
            if (f != it->syms.end() && f->second.k == Sym::Type) return f->second.type;
        }
        auto b = tt_.Named().find(n);
        if (b != tt_.Named().end()) return b->second;
        for (auto* s : imports_) {
            if (auto* c = s->FindClass(n)) return tt_.ClassType(c);
            auto a = s->aliases.find(n);
            // An alias leads to another name, which is looked up from the start again.
            if (a != s->aliases.end()) return LookupTypeName(a->second);
            auto e = s->enums.find(n);
            if (e != s->enums.end()) {
                // The descriptor for an imported enumeration is made on first use and registered
                // under its name. The next lookup finds it among the named types, so its uses
                // share one descriptor.
                auto* t = tt_.Make(TK::Enum, n);
                t->enumNames = e->second;
                t->lo = 0;
                t->hi = static_cast<std::int64_t>(e->second.size()) - 1;
                tt_.Name(n, t);
                return t;
            }
        }
        return nullptr;
    }

    // Reads a type and answers its descriptor. newName is the name being declared, if there is
    // one. A structured type makes a new descriptor, while a plain name gives the existing one, so
    // a type declared as equal to another is the same type.
    const TypeDesc* ParseType(const std::string& newName = {}) {
        Nest nest(*this);
        int row = Cur().row, col = Cur().col;
        if (IsKw("array")) {
            Next();
            if (IsSym("[")) {
                Next();
                std::vector<const TypeDesc*> idx;
                while (true) {
                    idx.push_back(ParseOrdinalRange());
                    if (IsSym(",")) { Next(); continue; }
                    break;
                }
                Expect("]");
                ExpectKw("of");
                const TypeDesc* elem = ParseType();
                // Several indexes mean arrays of arrays, built from the last index outwards:
                // array[1..2, 1..3] of T first makes array[1..3] of T, then array[1..2] of that.
                // ParsePostfix applies the indexes of a[i, j] in the matching order.
                for (auto it = idx.rbegin(); it != idx.rend(); ++it) {
                    auto* t = tt_.Make(TK::StaticArray, newName);
                    t->lo = (*it)->lo;
                    t->hi = (*it)->hi;
                    t->index = *it;
                    t->elem = elem;
                    // The limit is on hi - lo, so a dimension has at most 10000001 elements. It
                    // also stops a whole integer type from being used as an index.
                    if (t->hi - t->lo > 10000000) FailAt(row, col, "Array too large");
                    elem = t;
                }
                return elem;
            }
            ExpectKw("of");
            if (IsKw("const")) { Next(); return tt_.ArrayOfConst(); }
            auto* t = tt_.Make(TK::DynArray, newName);
            t->elem = ParseType();
            return t;
        }
        if (IsKw("record")) {
            Next();
            auto* t = tt_.Make(TK::Record, newName);
            while (!IsKw("end")) {
                std::vector<std::string> names;
                while (true) {
                    names.push_back(ExpectIdent());
                    if (IsSym(",")) { Next(); continue; }
                    break;
                }
                Expect(":");
                const TypeDesc* ft = ParseType();
                for (auto& n : names) {
                    // Checked before adding, so a name given twice in one list, as in a, a:
                    // Integer, is caught as well.
                    if (t->FieldIndex(n) >= 0) Fail("Duplicate identifier '" + n + "'");
                    t->fields.push_back({n, ft});
                }
                // The semicolon may be left out before END, but not between two fields.
                if (IsSym(";")) Next();
                else if (!IsKw("end")) Fail("';' expected");
            }
            Next();
            return t;
        }
        if (IsKw("set")) {
            Next();
            ExpectKw("of");
            const TypeDesc* e = ParseOrdinalRange();
            if (e->lo < 0 || e->hi > 255) FailAt(row, col, "Sets may have at most 256 elements");
            auto* t = tt_.Make(TK::Set, newName);
            t->elem = e;
            return t;
        }
        if (IsSym("(")) {
            Next();
            auto* t = tt_.Make(TK::Enum, newName);
            std::int64_t n = 0;
            while (true) {
                int r = Cur().row, c = Cur().col;
                std::string nm = ExpectIdent();
                t->enumNames.push_back(nm);
                // The names of an enumeration are constants of the scope around it, numbered from
                // 0: (Red, Green, Blue) declares three constants 0, 1 and 2 and gives the type the
                // range 0..2. A name already used in that scope is therefore a duplicate.
                Sym s;
                s.k = Sym::Const;
                s.type = t;
                s.val = Value::Int(n++);
                Declare(nm, s, r, c);
                if (IsSym(",")) { Next(); continue; }
                break;
            }
            Expect(")");
            t->lo = 0;
            t->hi = n - 1;
            return t;
        }
        if (IsSym("^")) {
            Next();
            // The target type is read to step over it and must already be known; the answer is the
            // general pointer type whatever the target is.
            ParseType();
            return tt_.Pointer();
        }
        // Only class references, class of T, can be written. Classes themselves come from the
        // import sets, so a class body fails at the missing OF.
        if (IsKw("class")) {
            Next();
            ExpectKw("of");
            const TypeDesc* c = ParseType();
            auto* t = tt_.Make(TK::ClassRef, newName);
            t->cls = c->cls;
            return t;
        }
        if (IsKw("procedure") || IsKw("function")) FailAt(row, col, "Procedural types are not supported");
        // A name followed by two dots is the lower bound of a subrange and not a type. An unknown
        // name also falls through to the range, as it may begin a constant expression such as N +
        // 1..10.
        if (Cur().kind == Tok::Ident && !(Peek().kind == Tok::Symbol && Peek().text == "..")) {
            std::string n = Cur().text;
            const TypeDesc* t = LookupTypeName(n);
            if (t) {
                Next();
                if ((n == "string" || n == "shortstring") && IsSym("[")) {  // string[n]
                    Next();
                    ParseExpr();
                    Expect("]");
                }
                return t;
            }
        }
        return ParseOrdinalRange();
    }

    // An ordinal type: a named ordinal type or a subrange lo..hi of constants.
    const TypeDesc* ParseOrdinalRange() {
        int row = Cur().row, col = Cur().col;
        if (Cur().kind == Tok::Ident && !(Peek().kind == Tok::Symbol && Peek().text == "..")) {
            const TypeDesc* t = LookupTypeName(Cur().text);
            if (t) {
                if (!t->IsOrdinal()) FailAt(row, col, "Ordinal type expected");
                Next();
                return t;
            }
        }
        if (IsSym("(")) return ParseType();
        // The bounds are read without relational operators. In var x: 1..5 = 3 the equals sign
        // begins the initial value, and ParseExpr would take it as a comparison with the upper
        // bound.
        ExprP lo = ParseSimple();
        Expect("..");
        ExprP hi = ParseSimple();
        if (!lo->IsConst() || !hi->IsConst()) FailAt(row, col, "Constant expression expected");
        Frame dummy{nullptr, nullptr, nullptr};
        // The lower bound decides the kind. 'a'..'z' is a Char type from 97 to 122; for the days
        // Mon to Sun numbered 0 to 6, Mon..Fri is an enumeration from 0 to 4.
        auto* t = tt_.Make(lo->type->kind == TK::Char ? TK::Char : lo->type->kind == TK::Enum ? TK::Enum : TK::Integer);
        if (t->kind == TK::Integer) t->ik = IntKind::I64;
        // The names of the full enumeration are kept, because CheckAssignable compares them: that
        // is what makes a subrange and its base type assignable to each other.
        if (t->kind == TK::Enum) t->enumNames = lo->type->enumNames;
        t->lo = lo->EvalInt(dummy);
        t->hi = hi->EvalInt(dummy);
        if (t->hi < t->lo) FailAt(row, col, "Invalid range");
        return t;
    }

    // ---- routines ----
    void ParseParams(Routine* r) {
        if (!IsSym("(")) return;
        Next();
        while (!IsSym(")")) {
            Routine::Mode mode = Routine::ByValue;
            if (IsKw("var") || IsKw("out")) { mode = Routine::ByVar; Next(); }
            else if (IsKw("const")) { mode = Routine::ByConst; Next(); }
            std::vector<std::string> names;
            int nameRow = 0, nameCol = 0;
            while (true) {
                nameRow = Cur().row;
                nameCol = Cur().col;
                names.push_back(ExpectIdent());
                if (IsSym(",")) { Next(); continue; }
                break;
            }
            const TypeDesc* t = tt_.Variant();
            if (IsSym(":")) {
                Next();
                if (IsKw("array")) {
                    Next();
                    ExpectKw("of");
                    if (IsKw("const")) { Next(); t = tt_.ArrayOfConst(); }
                    else {
                        // In a parameter, array of T is an open array and not a dynamic array
                        // type, so ParseType is not used for the outer array. CheckAssignable then
                        // accepts static, dynamic and open arrays for it.
                        auto* oa = tt_.Make(TK::OpenArray);
                        oa->elem = ParseType();
                        t = oa;
                    }
                } else {
                    t = ParseType();
                }
            }
            Routine::Param param{"", t, mode, false, Value()};
            if (IsSym("=")) {
                Next();
                int row = Cur().row, col = Cur().col;
                if (names.size() > 1) FailAt(row, col, "Default value can only be assigned to one parameter");
                if (mode == Routine::ByVar) FailAt(row, col, "Default values can only be specified for value and const parameters");
                ExprP e = Coerce(ParseExpr(), t, row, col);
                if (!e->IsConst()) FailAt(row, col, "Constant expression expected");
                Frame dummy{nullptr, nullptr, nullptr};
                // The default is worked out once, now. CallUser puts the stored value into calls
                // that leave the argument out.
                param.defaultValue = e->Eval(dummy);
                param.hasDefault = true;
            } else if (!r->params.empty() && r->params.back().hasDefault) {
                FailAt(nameRow, nameCol, "Default parameter required for '" + names.back() + "'");
            }
            for (auto& n : names) {
                param.name = n;
                r->params.push_back(param);
            }
            if (IsSym(";")) Next();
            else if (!IsSym(")")) Fail("')' expected");
        }
        Next();
    }

    // Reads the name, parameters and result, then adds the routine to the program, where it stays
    // unless ParseRoutine finds it completes a forward declaration. It does not declare the name;
    // the callers do that after looking at what follows.
    Routine* ParseHeader(bool isFunction, std::string& name, int& row, int& col) {
        row = Cur().row;
        col = Cur().col;
        name = ExpectIdent();
        auto r = std::make_unique<Routine>();
        r->name = name;
        r->isFunction = isFunction;
        r->row = row;
        r->col = col;
        ParseParams(r.get());
        if (isFunction) {
            Expect(":");
            r->result = ParseType();
        } else {
            r->result = nullptr;
        }
        Expect(";");
        // Taken before the routine is added, so procNo is its position in routines; main has 0 and
        // the first header gets 1. Stamp writes this number into statements.
        r->procNo = static_cast<int>(prog_.routines.size());
        // A routine lives one level below the block that declares it, so routines of the main
        // program have depth 1. VarRef works out how many frames to go up from these depths.
        r->depth = Depth() + 1;
        prog_.routines.push_back(std::move(r));
        return prog_.routines.back().get();
    }

    // Reads a host declaration with the same header parser as the script's own routines. The
    // semicolon is added because ParseHeader demands one.
    void DeclareHostProc(const HostDecls::Proc& p) {
        auto toks = Tokenize(p.declaration + ";");
        // The parser works on the small token list for a moment; the old list waits in toks. List
        // and position must be put back together, as p_ means nothing in the other list.
        std::swap(t_, toks);
        std::size_t save = p_;
        p_ = 0;
        bool fn = IsKw("function");
        Next();
        std::string name;
        int row, col;
        Routine* r = ParseHeader(fn, name, row, col);
        r->hostFn = p.fn;
        // There is no body to wait for, so the routine counts as defined. A script routine of the
        // same name is then a duplicate and not the completion of a forward declaration.
        r->defined = true;
        SetupSlots(r);
        Sym s;
        s.k = Sym::Proc;
        s.routine = r;
        Declare(name, s, 0, 0);
        prog_.routineIndex[name] = r;
        std::swap(t_, toks);
        p_ = save;
    }

    // Fixes the start of each frame: slot 0 is the result and parameter n, counted from 0, is slot
    // n + 1. A procedure has slot 0 too, with no type, so the numbering is the same for both.
    // Locals are added behind by NewSlot.
    void SetupSlots(Routine* r) {
        r->slotTypes.clear();
        r->slotTypes.push_back(r->result);
        for (auto& pr : r->params) r->slotTypes.push_back(pr.type);
    }

    void ParseRoutine() {
        bool isFunction = IsKw("function");
        Next();
        std::string name;
        int row, col;
        Routine* r = ParseHeader(isFunction, name, row, col);
        // Directives.
        bool forward = false;
        // Directives may follow in any number and order. Calling conventions and overload are read
        // over and change nothing, so a second routine of the same name is still a duplicate.
        while (true) {
            if (IsKw("forward")) { Next(); Expect(";"); forward = true; continue; }
            if (Cur().kind == Tok::Ident &&
                (Cur().text == "stdcall" || Cur().text == "cdecl" || Cur().text == "register" ||
                 Cur().text == "pascal" || Cur().text == "overload" || Cur().text == "safecall")) {
                Next();
                Expect(";");
                continue;
            }
            break;
        }
        bool external = false;
        if (IsKw("external")) {
            Next();
            if (Cur().kind != Tok::Str) Fail("String constant expected");
            std::string target = Cur().text;
            Next();
            // The target is split at the first @: 'foo@bar' calls foo in the library bar.
            auto at = target.find('@');
            if (at == std::string::npos) FailAt(row, col, "External declaration must be 'function@library'");
            r->extFunction = target.substr(0, at);
            r->extLibrary = target.substr(at + 1);
            // Further words of the declaration ("stdcall", "cdecl", "delayload") select nothing here.
            while (Cur().kind == Tok::Ident) Next();
            Expect(";");
            r->isExternal = true;
            r->defined = true;
            external = true;
            CheckExternalSignature(r, row, col);
        }
        // A forward declaration made earlier in this scope?
        auto it = Top().syms.find(name);
        if (it != Top().syms.end() && it->second.k == Sym::Proc && !it->second.routine->defined && !external) {
            Routine* fwd = it->second.routine;
            if (!forward) {
                // The completing header may leave out the parameter list; it is then taken from
                // the forward declaration.
                if (r->params.empty() && fwd->params.size()) r->params = fwd->params;
                if (!r->result) r->result = fwd->result;
                r->isFunction = fwd->isFunction;
                // A copy, because pop_back below destroys r together with its parameters.
                std::vector<Routine::Param> params = r->params;
                // The defaults may stand only in the forward declaration.
                for (std::size_t n = 0; n < params.size() && n < fwd->params.size(); ++n)
                    if (!params[n].hasDefault && fwd->params[n].hasDefault) {
                        params[n].hasDefault = true;
                        params[n].defaultValue = fwd->params[n].defaultValue;
                    }
                // The second header is dropped and the body goes to the first Routine object,
                // which earlier calls already point to. r is the last entry here, since directives
                // add no routines, so the numbers of the others stay right.
                prog_.routines.pop_back();
                ParseBody(fwd, params);
                return;
            }
            FailAt(row, col, "Duplicate identifier '" + name + "'");
        }
        Sym s;
        s.k = Sym::Proc;
        s.routine = r;
        // Declared before the body is parsed, so the routine can call itself.
        Declare(name, s, row, col);
        if (Depth() == 0) prog_.routineIndex[name] = r;
        SetupSlots(r);
        if (forward || external) return;
        ParseBody(r, r->params);
    }

    // Refuses signatures a library call cannot carry. Whole numbers, strings, pointers and var
    // parameters count as one group and reals as another, each with its own limit: six integers
    // with eight reals pass, seven integers do not. The count also includes parameters passed by
    // value with a default.
    void CheckExternalSignature(Routine* r, int row, int col) {
        int ints = 0, reals = 0;
        for (auto& pr : r->params) {
            // A var parameter counts as one of the integer group whatever its type is, so the type
            // test below does not apply to it.
            if (pr.mode == Routine::ByVar) { ++ints; continue; }
            if (pr.type->kind == TK::Real) ++reals;
            else if (pr.type->kind == TK::Integer || pr.type->kind == TK::Boolean || pr.type->kind == TK::Char ||
                     pr.type->kind == TK::String || pr.type->kind == TK::Pointer || pr.type->kind == TK::Enum)
                ++ints;
            else FailAt(row, col, "Parameter type of '" + pr.name + "' cannot be passed to a library");
        }
        if (ints > 6 || reals > 8) FailAt(row, col, "Too many parameters for a library call");
        if (r->result && !(r->result->kind == TK::Real || r->result->kind == TK::Integer || r->result->kind == TK::Boolean ||
                           r->result->kind == TK::String || r->result->kind == TK::Pointer || r->result->kind == TK::Char))
            FailAt(row, col, "Result type cannot be returned by a library");
    }

    // Opens the scope of the routine, declares result and parameters on the slots fixed by
    // SetupSlots, and parses the block. For a completed forward routine the parameters are those
    // merged by ParseRoutine.
    void ParseBody(Routine* r, const std::vector<Routine::Param>& params) {
        r->params = params;
        SetupSlots(r);
        Scope sc;
        sc.depth = r->depth;
        sc.routine = r;
        scopes_.push_back(std::move(sc));
        if (r->isFunction) {
            Sym res;
            res.k = Sym::Var;
            res.type = r->result;
            res.depth = r->depth;
            res.idx = 0;
            // Entered before the parameters, so in a function a parameter named result is reported
            // as a duplicate identifier.
            Top().syms["result"] = res;
        }
        for (std::size_t n = 0; n < r->params.size(); ++n) {
            Sym s;
            s.k = Sym::Var;
            s.type = r->params[n].type;
            s.depth = r->depth;
            s.idx = static_cast<int>(n + 1);
            s.byRef = r->params[n].mode == Routine::ByVar;
            Declare(r->params[n].name, s, r->row, r->col);
        }
        auto body = ParseBlock();
        Expect(";");
        // A body of one statement runs that statement directly.
        if (body->list.size() == 1) r->body = std::move(body->list[0]);
        else r->body = std::move(body);
        r->defined = true;
        scopes_.pop_back();
    }

    // ---- names ----
    ExprP VarRef(int depth, int idx, bool byRef) {
        if (depth == 0) return std::make_unique<VarExpr>(-1, idx, byRef);
        int hops = Depth() - depth;
        // Variables of the current frame that are not references get a simpler node. MakeAssign
        // and VarCopy recognise it by its class.
        if (hops == 0 && !byRef) return std::make_unique<LocalVarExpr>(idx);
        return std::make_unique<VarExpr>(hops, idx, byRef);
    }

    // The answer of Lookup. k tells which of the pointers is set; they point into the scopes or
    // the import sets and are not owned.
    struct Found {
        enum K { None, SymK, WithField, WithMember, ImportConst, ImportRoutine, ImportClass, Builtin } k = None;
        Sym* sym = nullptr;
        const WithEntry* with = nullptr;
        int field = -1;
        const ConstInfo* cst = nullptr;
        const RoutineInfo* routine = nullptr;
        const ClassInfo* cls = nullptr;
    };

    // Finds what a name means in an expression. Scopes go from the inside out, and within one
    // scope the open with items, latest first, come before its declared names. Then come the
    // import sets in order, each asked for constants, routines and classes. The built-in routines
    // are last, so a script may reuse a name such as Length.
    Found Lookup(const std::string& n) {
        Found f;
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            for (auto w = it->withs.rbegin(); w != it->withs.rend(); ++w) {
                if (w->type->kind == TK::Record) {
                    int fi = w->type->FieldIndex(n);
                    if (fi >= 0) { f.k = Found::WithField; f.with = &*w; f.field = fi; return f; }
                } else if (w->type->cls && (w->type->cls->FindProp(n) || w->type->cls->FindMethod(n))) {
                    f.k = Found::WithMember; f.with = &*w; return f;
                }
            }
            auto s = it->syms.find(n);
            if (s != it->syms.end()) { f.k = Found::SymK; f.sym = &s->second; return f; }
        }
        for (auto* s : imports_) {
            if (auto* c = s->FindConst(n)) { f.k = Found::ImportConst; f.cst = c; return f; }
            if (auto* r = s->FindRoutine(n)) { f.k = Found::ImportRoutine; f.routine = r; return f; }
            if (auto* c = s->FindClass(n)) { f.k = Found::ImportClass; f.cls = c; return f; }
        }
        if (IsSpecialBuiltin(n)) { f.k = Found::Builtin; return f; }
        return f;
    }

    // Turns a type name from an import set into a descriptor. An empty name means no result, and
    // an unknown one becomes Variant, so the value is then converted at run time and not checked
    // here.
    const TypeDesc* TypeFromName(const std::string& n) {
        if (n.empty()) return tt_.Void();
        const TypeDesc* t = LookupTypeName(platform::LowerAscii(n));
        return t ? t : tt_.Variant();
    }

    // ---- expressions ----
    static bool IsRelOp(const Token& t) {
        return t.kind == Tok::Symbol && (t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" ||
                                         t.text == "<=" || t.text == ">=");
    }

    // Relational operators bind weakest, while and binds like multiplication. So x > 0 and y > 0
    // groups as x > (0 and y) > 0, and scripts must put comparisons in parentheses. IS is taken
    // apart here because its right side is a type and not an expression.
    ExprP ParseExpr() {
        ExprP a = ParseSimple();
        while (IsRelOp(Cur()) || IsKw("in") || IsKw("is")) {
            int row = Cur().row, col = Cur().col;
            std::string op = Cur().text;
            Next();
            if (op == "is") {
                const TypeDesc* t = ParseType();
                if (!t->cls) FailAt(row, col, "Class type expected");
                auto e = std::make_unique<IsExpr>();
                e->object = std::move(a);
                e->cls = t->cls;
                e->type = tt_.Boolean();
                a = std::move(e);
                continue;
            }
            ExprP b = ParseSimple();
            a = MakeBinary(op, std::move(a), std::move(b), row, col);
        }
        return a;
    }

    ExprP ParseSimple() {
        ExprP a;
        int row = Cur().row, col = Cur().col;
        if (IsSym("-") || IsSym("+")) {
            bool neg = IsSym("-");
            Next();
            // A leading sign covers the whole first term: -a * b is -(a * b). ParseFactor knows no
            // sign, so 2 * -3 is an error and needs parentheses.
            ExprP x = ParseTerm();
            if (!x->type->IsNumeric() && x->type->kind != TK::Variant) FailAt(row, col, "Type mismatch");
            if (neg) {
                auto n = std::make_unique<NegExpr>(std::move(x));
                // The negative of an integer is typed Int64, as the lowest 32-bit value,
                // -2147483648, has no positive counterpart in 32 bits.
                n->type = n->a->type->kind == TK::Integer ? tt_.Int64() : n->a->type;
                a = Fold(std::move(n));
            } else a = std::move(x);
        } else {
            a = ParseTerm();
        }
        while (IsSym("+") || IsSym("-") || IsKw("or") || IsKw("xor")) {
            int r = Cur().row, c = Cur().col;
            std::string op = Cur().text;
            Next();
            ExprP b = ParseTerm();
            a = MakeBinary(op, std::move(a), std::move(b), r, c);
        }
        return a;
    }

    ExprP ParseTerm() {
        ExprP a = ParseFactor();
        while (IsSym("*") || IsSym("/") || IsKw("div") || IsKw("mod") || IsKw("and") || IsKw("shl") || IsKw("shr") ||
               IsKw("as")) {
            int r = Cur().row, c = Cur().col;
            std::string op = Cur().text;
            Next();
            // AS takes a type on its right, so it cannot go through MakeBinary. The result has
            // that class as its type, and a member may follow once it is in parentheses.
            if (op == "as") {
                const TypeDesc* t = ParseType();
                if (!t->cls) FailAt(r, c, "Class type expected");
                auto e = std::make_unique<AsExpr>();
                e->object = std::move(a);
                e->cls = t->cls;
                e->type = t;
                a = std::move(e);
                continue;
            }
            ExprP b = ParseFactor();
            a = MakeBinary(op, std::move(a), std::move(b), r, c);
        }
        return a;
    }

    // Replaces a listed operator node by its value if its operands are constants. Position and
    // type must be set on the node before the call, since they are copied to the constant. Node
    // types not listed come back as they are.
    ExprP Fold(ExprP e) {
        // Operators over constants are worked out now, unless they fail (they fail at run time then).
        bool allConst = true;
        if (auto* b = dynamic_cast<IntBin*>(e.get())) allConst = b->a->IsConst() && b->b->IsConst();
        else if (auto* rb = dynamic_cast<RealBin*>(e.get())) allConst = rb->a->IsConst() && rb->b->IsConst();
        else if (auto* c = dynamic_cast<CmpExpr*>(e.get())) allConst = c->a->IsConst() && c->b->IsConst();
        else if (auto* cc = dynamic_cast<ConcatExpr*>(e.get())) {
            for (auto& p : cc->parts) allConst = allConst && p->IsConst();
        } else if (auto* n = dynamic_cast<NegExpr*>(e.get())) allConst = n->a->IsConst();
        else if (auto* l = dynamic_cast<LogicExpr*>(e.get())) allConst = l->a->IsConst() && l->b->IsConst();
        else if (auto* nt = dynamic_cast<NotExpr*>(e.get())) allConst = nt->a->IsConst();
        else if (auto* cv = dynamic_cast<Convert*>(e.get())) allConst = cv->a->IsConst();
        else allConst = false;
        if (!allConst) return e;
        try {
            Frame dummy{nullptr, nullptr, nullptr};
            auto c = std::make_unique<ConstExpr>(e->Eval(dummy));
            c->type = e->type;
            c->row = e->row;
            c->col = e->col;
            return c;
        } catch (const ScriptError&) {
            return e;
        }
    }

    // Builds the node for one integer operator. A constant on the right is stored as a plain
    // number in the second node type, so x + 1 holds 1 directly. A constant on the left gets no
    // such form: 1 + x is the general node.
    template <template <Op> class T2, template <Op> class TK_, Op O>
    ExprP MakeSpecial(ExprP a, ExprP b, const TypeDesc* type, int row, int col) {
        ExprP e;
        if (auto* k = dynamic_cast<ConstExpr*>(b.get()); k && (k->v.k == VK::Int || k->v.k == VK::Char || k->v.k == VK::Bool)) {
            auto n = std::make_unique<TK_<O>>();
            n->a = std::move(a);
            n->c = k->v.i;
            e = std::move(n);
        } else {
            auto n = std::make_unique<T2<O>>();
            n->a = std::move(a);
            n->b = std::move(b);
            e = std::move(n);
        }
        e->type = type;
        e->row = row;
        e->col = col;
        return e;
    }

    // Integer operators and comparisons get nodes of their own operator.
    ExprP Specialise(ExprP e) {
        if (auto* b = dynamic_cast<IntBin*>(e.get())) {
            // Fold has already tried two constants, so this node is one whose evaluation failed.
            // It is kept as it is to raise its error at run time.
            if (b->a->IsConst() && b->b->IsConst()) return e;
            const TypeDesc* t = e->type;
            switch (b->op) {
                // The operands are moved out of the old node, but e itself stays alive until the
                // return, so its type and position can still be read. Operators without a case,
                // such as div, mod and the shifts, keep the general node.
                case Op::Add: return MakeSpecial<IntOp, IntOpK, Op::Add>(std::move(b->a), std::move(b->b), t, e->row, e->col);
                case Op::Sub: return MakeSpecial<IntOp, IntOpK, Op::Sub>(std::move(b->a), std::move(b->b), t, e->row, e->col);
                case Op::Mul: return MakeSpecial<IntOp, IntOpK, Op::Mul>(std::move(b->a), std::move(b->b), t, e->row, e->col);
                case Op::And: return MakeSpecial<IntOp, IntOpK, Op::And>(std::move(b->a), std::move(b->b), t, e->row, e->col);
                case Op::Or: return MakeSpecial<IntOp, IntOpK, Op::Or>(std::move(b->a), std::move(b->b), t, e->row, e->col);
                case Op::Xor: return MakeSpecial<IntOp, IntOpK, Op::Xor>(std::move(b->a), std::move(b->b), t, e->row, e->col);
                default: return e;
            }
        }
        if (auto* c = dynamic_cast<CmpExpr*>(e.get()); c && c->cls == CmpExpr::Ints) {
            if (c->a->IsConst() && c->b->IsConst()) return e;
            const TypeDesc* t = e->type;
            switch (c->op) {
                case Op::Eq: return MakeSpecial<IntCmp, IntCmpK, Op::Eq>(std::move(c->a), std::move(c->b), t, e->row, e->col);
                case Op::Ne: return MakeSpecial<IntCmp, IntCmpK, Op::Ne>(std::move(c->a), std::move(c->b), t, e->row, e->col);
                case Op::Lt: return MakeSpecial<IntCmp, IntCmpK, Op::Lt>(std::move(c->a), std::move(c->b), t, e->row, e->col);
                case Op::Le: return MakeSpecial<IntCmp, IntCmpK, Op::Le>(std::move(c->a), std::move(c->b), t, e->row, e->col);
                case Op::Gt: return MakeSpecial<IntCmp, IntCmpK, Op::Gt>(std::move(c->a), std::move(c->b), t, e->row, e->col);
                case Op::Ge: return MakeSpecial<IntCmp, IntCmpK, Op::Ge>(std::move(c->a), std::move(c->b), t, e->row, e->col);
                default: return e;
            }
        }
        return e;
    }

    // Chooses how two values are compared. The order matters: a Variant on either side leaves the
    // choice to run time. Two Chars compare as integers, but a Char with a String as text; an
    // Integer with a Real compares as reals. Other ordinals must be of the same kind, so a Boolean
    // cannot be compared with an enumeration.
    CmpExpr::Cls CmpClass(const TypeDesc* a, const TypeDesc* b, int row, int col) {
        if (a->kind == TK::Variant || b->kind == TK::Variant) return CmpExpr::Any;
        if (a->kind == TK::Set || b->kind == TK::Set) return CmpExpr::Sets;
        if (a->IsStringLike() && b->IsStringLike()) return a->kind == TK::Char && b->kind == TK::Char ? CmpExpr::Ints : CmpExpr::Strings;
        if (a->IsNumeric() && b->IsNumeric())
            return a->kind == TK::Real || b->kind == TK::Real ? CmpExpr::Reals : CmpExpr::Ints;
        if (a->IsOrdinal() && b->IsOrdinal() && (a->kind == b->kind)) return CmpExpr::Ints;
        auto isRef = [](const TypeDesc* t) { return t->kind == TK::Class || t->kind == TK::Nil || t->kind == TK::ClassRef || t->kind == TK::Pointer; };
        if (isRef(a) && isRef(b)) return CmpExpr::Any;
        FailAt(row, col, "Type mismatch");
    }

    ExprP MakeBinary(const std::string& op, ExprP a, ExprP b, int row, int col) {
        // The depth is worked out before the operands are moved away, and set on the finished node
        // even if folding has replaced it by a constant. A long chain of constants is therefore
        // limited as well.
        int depth = 1 + std::max(a->depth, b->depth);
        if (depth > kMaxExprDepth) FailAt(row, col, "Expression too complex");
        ExprP e = MakeBinaryNode(op, std::move(a), std::move(b), row, col);
        e->depth = depth;
        return e;
    }

    // Checks the operand types, picks the node and gives it the result type. The tests go from
    // special to general: in, comparisons, Variants, sets, strings, logic, and last plain
    // arithmetic.
    ExprP MakeBinaryNode(const std::string& op, ExprP a, ExprP b, int row, int col) {
        // Read here because a and b are moved into the new node further down, after which their
        // types could not be reached through them.
        const TypeDesc* ta = a->type;
        const TypeDesc* tb = b->type;
        bool variant = ta->kind == TK::Variant || tb->kind == TK::Variant;
        // Type and position come first, then Fold, then Specialise: folding copies them to the
        // constant and looks for the general node types, which Specialise would have replaced.
        auto setType = [&](ExprP e, const TypeDesc* t) {
            e->type = t;
            e->row = row;
            e->col = col;
            return Specialise(Fold(std::move(e)));
        };
        static const std::map<std::string, Op> ops = {
            {"+", Op::Add}, {"-", Op::Sub}, {"*", Op::Mul}, {"/", Op::Divide}, {"div", Op::IntDiv}, {"mod", Op::Mod},
            {"and", Op::And}, {"or", Op::Or}, {"xor", Op::Xor}, {"shl", Op::Shl}, {"shr", Op::Shr}, {"=", Op::Eq},
            {"<>", Op::Ne}, {"<", Op::Lt}, {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}, {"in", Op::In}};
        Op o = ops.at(op);
        if (o == Op::In) {
            if (auto* lit = dynamic_cast<SetLiteral*>(b.get()); lit && !tb->elem) (void)lit;
            if (tb->kind != TK::Set && !variant) FailAt(row, col, "Set expected");
            if (!ta->IsOrdinal() && !variant) FailAt(row, col, "Ordinal expected");
            return setType(std::make_unique<InExpr>(std::move(a), std::move(b)), tt_.Boolean());
        }
        // Relies on the order of Op: the comparisons stand behind the arithmetic operators, and In
        // has been dealt with above. A new arithmetic operator must go before Eq.
        if (o >= Op::Eq) {
            auto cls = CmpClass(ta, tb, row, col);
            return setType(std::make_unique<CmpExpr>(o, cls, std::move(a), std::move(b)), tt_.Boolean());
        }
        // With a Variant the operand types are known only at run time, so the work is left to the
        // dynamic node and the result is a Variant again. The type checks below do not apply to
        // it.
        if (variant) return setType(std::make_unique<DynBin>(o, std::move(a), std::move(b)), tt_.Variant());
        // For sets + is union, - difference and * intersection. The literal [] has no element
        // type, so [] + s takes the type of s.
        if (ta->kind == TK::Set && tb->kind == TK::Set && (o == Op::Add || o == Op::Sub || o == Op::Mul))
            return setType(std::make_unique<SetBin>(o, std::move(a), std::move(b)), ta->elem ? ta : tb);
        if (o == Op::Add && (ta->IsStringLike() || tb->IsStringLike())) {
            if (!ta->IsStringLike() || !tb->IsStringLike()) FailAt(row, col, "Type mismatch");
            auto c = std::make_unique<ConcatExpr>();
            // Joins are flattened: a + b + c is one node with three parts and not two nested ones.
            // MakeAssign relies on this when it looks for the target in the first part.
            for (ExprP* side : {&a, &b}) {
                if (auto* inner = dynamic_cast<ConcatExpr*>(side->get())) {
                    for (auto& p : inner->parts) c->parts.push_back(std::move(p));
                } else c->parts.push_back(std::move(*side));
            }
            return setType(std::move(c), tt_.String());
        }
        if (o == Op::And || o == Op::Or || o == Op::Xor) {
            if (ta->kind == TK::Boolean && tb->kind == TK::Boolean)
                return setType(std::make_unique<LogicExpr>(o, std::move(a), std::move(b)), tt_.Boolean());
            if (ta->kind == TK::Integer && tb->kind == TK::Integer)
                return setType(std::make_unique<IntBin>(o, std::move(a), std::move(b)), WiderInt(ta, tb));
            FailAt(row, col, "Type mismatch");
        }
        if (!ta->IsNumeric() || !tb->IsNumeric()) FailAt(row, col, "Type mismatch");
        // The slash gives a Real even for two integers, so 6 / 3 cannot be assigned to an Integer.
        // One Real operand makes the whole operation real, and div, mod and the shifts then have
        // no meaning.
        if (o == Op::Divide || ta->kind == TK::Real || tb->kind == TK::Real) {
            if (o == Op::IntDiv || o == Op::Mod || o == Op::Shl || o == Op::Shr) FailAt(row, col, "Type mismatch");
            return setType(std::make_unique<RealBin>(o, std::move(a), std::move(b)), tt_.Real());
        }
        // A shift works in its left operand's width; constants are 64-bit numbers, as the
        // reference compiler folds them.
        if ((o == Op::Shl || o == Op::Shr) && a->IsConst() && b->IsConst()) ta = a->type = tt_.Int64();
        return setType(std::make_unique<IntBin>(o, std::move(a), std::move(b)), WiderInt(ta, tb));
    }

    // The type of an integer result. Small types are worked out as Integer, so Byte + Byte is an
    // Integer. An unsigned 32-bit operand leads to Int64, as its range together with negative
    // numbers does not fit 32 bits.
    const TypeDesc* WiderInt(const TypeDesc* a, const TypeDesc* b) {
        if (a->ik == IntKind::I64 || b->ik == IntKind::I64 || a->ik == IntKind::U32 || b->ik == IntKind::U32) return tt_.Int64();
        return tt_.Integer();
    }

    ExprP Const(Value v, const TypeDesc* t) {
        auto c = std::make_unique<ConstExpr>(std::move(v));
        c->type = t;
        return c;
    }

    // Reads one operand: a literal, nil, NOT with its operand, a bracket, or a name with what
    // follows it. Nested parentheses and repeated NOT both come through here, so this is where the
    // nesting of expressions is counted.
    ExprP ParseFactor() {
        Nest nest(*this);
        Token& t = Cur();
        int row = t.row, col = t.col;
        switch (t.kind) {
            case Tok::Int: {
                std::int64_t v = t.ival;
                Next();
                // 2147483647 is still an Integer; 2147483648 is an Int64, which makes the
                // arithmetic around it 64 bits wide.
                return Const(Value::Int(v), v > INT32_MAX ? tt_.Int64() : tt_.Integer());
            }
            case Tok::Real: {
                double v = t.rval;
                Next();
                return Const(Value::Real(v), tt_.Real());
            }
            case Tok::Str: {
                std::string s = t.text;
                Next();
                // A literal of one character is a Char, which lets it serve as a set element or a
                // case label. Where a string is wanted, Coerce turns it into one.
                if (s.size() == 1) return Const(Value::Char(static_cast<unsigned char>(s[0])), tt_.Char());
                return Const(Value::Str(s), tt_.String());
            }
            case Tok::Keyword:
                if (t.text == "not") {
                    Next();
                    // NOT takes just the next factor: not a = b means (not a) = b. On an integer
                    // it flips the bits, on a Boolean or Variant it is logical.
                    ExprP x = ParseFactor();
                    if (x->type->kind == TK::Boolean) {
                        auto n = std::make_unique<NotExpr>(std::move(x));
                        n->type = tt_.Boolean();
                        return Fold(std::move(n));
                    }
                    if (x->type->kind == TK::Integer) {
                        auto n = std::make_unique<BitNotExpr>(std::move(x));
                        n->type = n->a->type;
                        return n;
                    }
                    if (x->type->kind == TK::Variant) {
                        auto n = std::make_unique<NotExpr>(std::move(x));
                        n->type = tt_.Boolean();
                        return n;
                    }
                    FailAt(row, col, "Type mismatch");
                }
                if (t.text == "nil") {
                    Next();
                    return Const(Value::Nil(), tt_.NilType());
                }
                Fail("Expression expected");
            case Tok::Symbol:
                if (t.text == "(") {
                    Next();
                    ExprP e = ParseExpr();
                    Expect(")");
                    return ParsePostfix(std::move(e));
                }
                if (t.text == "[") return ParseBracket();
                if (t.text == "@") {
                    Next();
                    ParseFactor();
                    FailAt(row, col, "Addresses of routines and variables are not supported");
                }
                Fail("Expression expected");
            case Tok::Ident: return ParseDesignator(false);
            default: Fail("Expression expected");
        }
    }

    // Brackets are read as a set, though the source may mean an array: both look the same here.
    // Coerce changes the literal into an array when the target type asks for one.
    ExprP ParseBracket() {
        int row = Cur().row, col = Cur().col;
        Next();
        auto s = std::make_unique<SetLiteral>();
        s->row = row;
        s->col = col;
        const TypeDesc* elem = nullptr;
        while (!IsSym("]")) {
            ExprP lo = ParseExpr(), hi;
            if (IsSym("..")) { Next(); hi = ParseExpr(); }
            // The first item gives the element type of the set; for [] it stays null, and the code
            // that handles sets must allow for that.
            if (!elem) elem = lo->type;
            s->items.push_back({std::move(lo), std::move(hi)});
            if (IsSym(",")) { Next(); continue; }
            if (!IsSym("]")) Fail("']' expected");
        }
        Next();
        auto* st = tt_.Make(TK::Set);
        st->elem = elem;  // null for []
        st->name = "set literal";
        s->type = st;
        return s;
    }

    // Argument list in parentheses (already at "(").
    std::vector<ExprP> ParseArgs() {
        std::vector<ExprP> args;
        if (!IsSym("(")) return args;
        Next();
        while (!IsSym(")")) {
            int row = Cur().row, col = Cur().col;
            args.push_back(ParseExpr());
            // Each argument gets the place where it starts, so that CallUser can point at the
            // argument and not at the call.
            args.back()->row = row;
            args.back()->col = col;
            if (IsSym(",")) { Next(); continue; }
            if (!IsSym(")")) Fail("')' expected");
        }
        Next();
        return args;
    }

    // Builds a call of a script or host routine: fills in defaults, checks the count, then fits
    // each argument to its parameter. With P(a: Integer; b: Integer = 5), P(1) is completed to two
    // arguments. P() stops at a, which has no default, and is reported.
    ExprP CallUser(Routine* r, std::vector<ExprP> args, int row, int col) {
        // Parameters left out at the end take their default values.
        for (std::size_t n = args.size(); n < r->params.size() && r->params[n].hasDefault; ++n)
            args.push_back(Const(r->params[n].defaultValue, r->params[n].type));
        if (args.size() != r->params.size())
            FailAt(row, col, "Invalid number of parameters in call of '" + r->name + "'");
        for (std::size_t n = 0; n < args.size(); ++n) {
            auto& pr = r->params[n];
            // A var argument must be a place in memory and is checked but not converted: a
            // conversion would make a new value, and the routine would change that one and not the
            // caller's variable.
            if (pr.mode == Routine::ByVar) {
                if (!args[n]->Addressable()) FailAt(args[n]->row ? args[n]->row : row, args[n]->col ? args[n]->col : col, "Variable expected");
                CheckAssignable(pr.type, args[n]->type, row, col);
            } else {
                args[n] = Coerce(std::move(args[n]), pr.type, row, col);
            }
        }
        auto c = std::make_unique<CallExpr>();
        c->routine = r;
        c->callerDepth = Depth();
        c->args = std::move(args);
        c->type = r->isFunction ? r->result : tt_.Void();
        c->row = row;
        c->col = col;
        return c;
    }

    // A negative maxArgs means there is no upper limit.
    void CheckArgCount(int n, int minArgs, int maxArgs, const std::string& name, int row, int col) {
        if (n < minArgs || (maxArgs >= 0 && n > maxArgs))
            FailAt(row, col, "Invalid number of parameters in call of '" + name + "'");
    }

    // Fits the arguments to the declared parameters of an imported routine and answers which ones
    // go by reference, one flag per argument. Arguments beyond the declared list, or whose
    // parameter has no type name, are passed as they are.
    std::vector<bool> NativeArgs(std::vector<ExprP>& args, const std::vector<ParamDecl>& params, int row, int col) {
        std::vector<bool> byRef(args.size(), false);
        for (std::size_t n = 0; n < args.size(); ++n) {
            if (n < params.size() && params[n].byRef) {
                if (!args[n]->Addressable()) FailAt(row, col, "Variable expected");
                byRef[n] = true;
            } else if (n < params.size() && !params[n].type.empty()) {
                args[n] = Coerce(std::move(args[n]), TypeFromName(params[n].type), row, col);
            } else if (auto* lit = dynamic_cast<SetLiteral*>(args[n].get()); lit && n < params.size()) {
                (void)lit;
            }
        }
        return byRef;
    }

    ExprP CallNative(const RoutineInfo* r, std::vector<ExprP> args, int row, int col) {
        // Copy of a dynamic array answers an array of the same type; only strings need the index.
        bool arrayCopy = r->name == "Copy" && !args.empty() && args[0]->type->kind == TK::DynArray;
        CheckArgCount(static_cast<int>(args.size()), arrayCopy ? 1 : r->minArgs, r->maxArgs, r->name, row, col);
        // Done before NativeArgs, which works by type names. In a call such as Format('%d', [n])
        // the bracket was read as a set literal, and this is the step that makes it an array.
        for (std::size_t n = 0; n < args.size(); ++n)
            if (n < r->params.size() && r->params[n].type == "array of const")
                args[n] = Coerce(std::move(args[n]), tt_.ArrayOfConst(), row, col);
        auto c = std::make_unique<NativeCallExpr>();
        c->byRef = NativeArgs(args, r->params, row, col);
        c->info = r;
        // The type of the first argument must be read before the arguments are moved into the node
        // in the next line.
        c->type = arrayCopy ? args[0]->type : TypeFromName(r->result);
        c->args = std::move(args);
        c->row = row;
        c->col = col;
        return c;
    }

    // Like CallNative, for a method of an imported class. For a constructor obj is null, and the
    // result is the class the script named and not the type the method declares, so a constructor
    // inherited from a base class still gives the derived type.
    ExprP CallMethod(ExprP obj, const MethodInfo* m, std::vector<ExprP> args, int row, int col, const ClassInfo* cls) {
        CheckArgCount(static_cast<int>(args.size()), m->minArgs, m->maxArgs, m->name, row, col);
        for (std::size_t n = 0; n < args.size(); ++n)
            if (n < m->params.size() && m->params[n].type == "array of const")
                args[n] = Coerce(std::move(args[n]), tt_.ArrayOfConst(), row, col);
        auto c = std::make_unique<MethodCallExpr>();
        c->byRef = NativeArgs(args, m->params, row, col);
        c->object = std::move(obj);
        c->method = m;
        c->args = std::move(args);
        c->type = m->isConstructor ? tt_.ClassType(cls) : TypeFromName(m->result);
        c->row = row;
        c->col = col;
        return c;
    }

    // Member access, indexing and calls after a value.
    ExprP ParsePostfix(ExprP e) {
        while (true) {
            int row = Cur().row, col = Cur().col;
            if (IsSym(".")) {
                Next();
                int mrow = Cur().row, mcol = Cur().col;
                std::string m = ExpectIdent();
                e = Member(std::move(e), m, mrow, mcol);
                continue;
            }
            if (IsSym("[")) {
                Next();
                std::vector<ExprP> idx;
                while (true) {
                    idx.push_back(ParseExpr());
                    if (IsSym(",")) { Next(); continue; }
                    break;
                }
                Expect("]");
                // a[i, j] is taken one index at a time, the same as a[i][j].
                for (auto& i : idx) e = Index(std::move(e), std::move(i), row, col, &idx);
                continue;
            }
            if (IsSym("^")) { Next(); continue; }
            // What a late-bound member is cannot be known here, so its arguments are parsed for
            // their syntax and dropped; the node raises its error when it is evaluated.
            if (IsSym("(") && e->type->kind == TK::Variant && dynamic_cast<LateBoundExpr*>(e.get())) {
                ParseArgs();
                continue;
            }
            return e;
        }
    }

    // Chooses the node by the type of the base: a character of a string, an array element, the
    // default property of a class, or a late-bound access for a Variant.
    ExprP Index(ExprP base, ExprP index, int row, int col, std::vector<ExprP>* rest) {
        const TypeDesc* t = base->type;
        if (t->kind == TK::String || t->kind == TK::Char) {
            auto s = std::make_unique<StrIndexExpr>();
            s->base = std::move(base);
            s->index = Coerce(std::move(index), tt_.Int64(), row, col);
            s->type = tt_.Char();
            s->row = row;
            s->col = col;
            return s;
        }
        if (t->kind == TK::StaticArray || t->kind == TK::DynArray || t->kind == TK::OpenArray || t->kind == TK::ArrayOfConst) {
            auto x = std::make_unique<IndexExpr>();
            if (t->kind == TK::StaticArray && !index->type->IsOrdinal()) FailAt(row, col, "Type mismatch");
            if (!index->type->IsOrdinal() && index->type->kind != TK::Variant) FailAt(row, col, "Type mismatch");
            x->base = std::move(base);
            x->index = std::move(index);
            // The declared lower bound goes into the node: 5 for array[5..9], so index 7 means the
            // third element. The other arrays count from 0.
            x->lo = t->kind == TK::StaticArray ? t->lo : 0;
            // The elements of an array of const have no common type, so each is a Variant to the
            // script.
            x->type = t->kind == TK::ArrayOfConst ? tt_.Variant() : t->elem;
            x->row = row;
            x->col = col;
            return x;
        }
        if (t->kind == TK::Class && t->cls) {
            const PropInfo* p = t->cls->DefaultProp();
            if (!p) FailAt(row, col, "Class '" + t->cls->name + "' has no default property");
            auto g = std::make_unique<PropGetExpr>();
            g->object = std::move(base);
            g->prop = p;
            g->indexes.push_back(std::move(index));
            (void)rest;
            g->type = TypeFromName(p->type);
            g->row = row;
            g->col = col;
            return g;
        }
        if (t->kind == TK::Variant) {
            auto l = std::make_unique<LateBoundExpr>();
            l->name = "[]";
            l->type = tt_.Variant();
            return l;
        }
        FailAt(row, col, "Array type required");
    }

    ExprP Member(ExprP e, const std::string& m, int row, int col) {
        const TypeDesc* t = e->type;
        if (t->kind == TK::Record) {
            int fi = t->FieldIndex(m);
            if (fi < 0) FailAt(row, col, "Unknown identifier '" + m + "'");
            auto f = std::make_unique<FieldExpr>(std::move(e), fi);
            f->type = t->fields[static_cast<std::size_t>(fi)].second;
            f->row = row;
            f->col = col;
            return f;
        }
        if ((t->kind == TK::Class || t->kind == TK::ClassRef) && t->cls) {
            return ClassMember(std::move(e), t->cls, m, row, col, t->kind == TK::ClassRef);
        }
        if (t->kind == TK::Variant) {
            auto l = std::make_unique<LateBoundExpr>();
            l->name = m;
            l->type = tt_.Variant();
            l->row = row;
            l->col = col;
            return l;
        }
        FailAt(row, col, "Record or class type expected");
    }

    // Methods are looked for before properties. onClass is true after a class name, where there is
    // no object: a constructor is allowed there, other members are refused.
    ExprP ClassMember(ExprP obj, const ClassInfo* cls, const std::string& m, int row, int col, bool onClass) {
        if (const MethodInfo* mi = cls->FindMethod(m)) {
            std::vector<ExprP> args = ParseArgs();
            if (mi->isConstructor) return CallMethod(nullptr, mi, std::move(args), row, col, cls);
            if (onClass || !obj) FailAt(row, col, "Method '" + m + "' needs an object");
            return CallMethod(std::move(obj), mi, std::move(args), row, col, cls);
        }
        if (const PropInfo* p = cls->FindProp(m)) {
            if (onClass || !obj) FailAt(row, col, "Property '" + m + "' needs an object");
            auto g = std::make_unique<PropGetExpr>();
            g->object = std::move(obj);
            g->prop = p;
            // A property declared with indexes must have them here, with the exact count. For one
            // without, the bracket is left to ParsePostfix, which then indexes the value of the
            // property.
            if (!p->indexTypes.empty()) {
                Expect("[");
                while (true) {
                    g->indexes.push_back(ParseExpr());
                    if (IsSym(",")) { Next(); continue; }
                    break;
                }
                Expect("]");
                if (g->indexes.size() != p->indexTypes.size()) FailAt(row, col, "Invalid number of indexes");
                for (std::size_t n = 0; n < g->indexes.size(); ++n)
                    g->indexes[n] = Coerce(std::move(g->indexes[n]), TypeFromName(p->indexTypes[n]), row, col);
            }
            g->type = TypeFromName(p->type);
            g->row = row;
            g->col = col;
            return g;
        }
        FailAt(row, col, "Unknown identifier '" + m + "'");
    }

    // An identifier and what follows it. `asTarget`: the left side of an assignment.
    ExprP ParseDesignator(bool asTarget) {
        int row = Cur().row, col = Cur().col;
        std::string name = ExpectIdent();
        Found f = Lookup(name);
        ExprP e;
        switch (f.k) {
            case Found::None: FailAt(row, col, "Unknown identifier '" + name + "'");
            case Found::WithField: {
                // The hidden slot of a record holds a reference to it, so the node must follow it;
                // that way an assignment to the field changes the original. The slot of an object,
                // in the next case, holds the object itself.
                auto base = VarRef(f.with->depth, f.with->idx, true);
                base->type = f.with->type;
                auto fe = std::make_unique<FieldExpr>(std::move(base), f.field);
                fe->type = f.with->type->fields[static_cast<std::size_t>(f.field)].second;
                e = std::move(fe);
                break;
            }
            case Found::WithMember: {
                auto base = VarRef(f.with->depth, f.with->idx, false);
                base->type = f.with->type;
                e = ClassMember(std::move(base), f.with->type->cls, name, row, col, false);
                break;
            }
            case Found::SymK: {
                Sym& s = *f.sym;
                if (s.k == Sym::Var) {
                    e = VarRef(s.depth, s.idx, s.byRef);
                    e->type = s.type;
                } else if (s.k == Sym::Const) {
                    e = Const(s.val, s.type);
                } else if (s.k == Sym::Type) {
                    e = TypeUse(s.type, row, col);
                } else if (s.k == Sym::Proc) {
                    Routine* r = s.routine;
                    // Inside a function its name on the left of := is its result.
                    if (asTarget && IsSym(":=") && r->isFunction && InRoutineChain(r)) {
                        e = VarRef(r->depth, 0, false);
                        e->type = r->result;
                    } else {
                        e = CallUser(r, ParseArgs(), row, col);
                    }
                }
                break;
            }
            case Found::ImportConst: e = Const(f.cst->value, TypeFromName(f.cst->type)); break;
            case Found::ImportRoutine: e = CallNative(f.routine, ParseArgs(), row, col); break;
            case Found::ImportClass: e = TypeUse(tt_.ClassType(f.cls), row, col); break;
            case Found::Builtin: e = ParseBuiltin(name, row, col); break;
        }
        // Nodes that already have a position, such as calls and members, keep it; the rest get the
        // place of the name.
        if (!e->row) {
            e->row = row;
            e->col = col;
        }
        return ParsePostfix(std::move(e));
    }

    bool InRoutineChain(Routine* r) {
        for (auto& s : scopes_)
            if (s.routine == r) return true;
        return false;
    }

    // A type name in an expression: a class reference (for constructors) or a typecast.
    ExprP TypeUse(const TypeDesc* t, int row, int col) {
        if (t->kind == TK::Class && !IsSym("(")) {
            auto c = Const(Value::Nil(), nullptr);
            auto* ct = tt_.Make(TK::ClassRef, t->name);
            ct->cls = t->cls;
            c->type = ct;
            return c;
        }
        Expect("(");
        ExprP x = ParseExpr();
        Expect(")");
        return Cast(std::move(x), t, row, col);
    }

    // Casts to a class are checked like AS, and casts between ordinals go through a node that
    // changes the kind. Whatever is left must be an allowed assignment, so Coerce either converts
    // it or reports a mismatch.
    ExprP Cast(ExprP x, const TypeDesc* t, int row, int col) {
        const TypeDesc* from = x->type;
        if (t->kind == TK::Class) {
            auto a = std::make_unique<AsExpr>();
            a->object = std::move(x);
            a->cls = t->cls;
            a->type = t;
            return a;
        }
        if (t->IsOrdinal() && (from->IsOrdinal() || from->kind == TK::Variant || from->kind == TK::Pointer)) {
            auto c = std::make_unique<OrdCast>();
            c->a = std::move(x);
            c->kind = t->kind == TK::Char ? VK::Char : t->kind == TK::Boolean ? VK::Bool : VK::Int;
            // Int64 width stands for no narrowing; only an integer target carries a width of its
            // own.
            c->ik = t->kind == TK::Integer ? t->ik : IntKind::I64;
            c->type = t;
            return c;
        }
        if (t->kind == TK::Pointer || (t->kind == TK::Integer && from->kind == TK::Class)) {
            FailAt(row, col, "Invalid typecast");
        }
        return Coerce(std::move(x), t, row, col);
    }

    // ---- type compatibility ----
    void CheckAssignable(const TypeDesc* to, const TypeDesc* from, int row, int col) {
        if (to == from || to->kind == TK::Variant || from->kind == TK::Variant) return;
        auto same = [&](TK k) { return to->kind == k && from->kind == k; };
        if (same(TK::Integer) || same(TK::Real) || same(TK::String) || same(TK::Boolean) || same(TK::Char)) return;
        if (to->kind == TK::Real && from->kind == TK::Integer) return;
        if (to->kind == TK::String && from->kind == TK::Char) return;
        // Enumerations match by their list of names, so a subrange fits its base type although it
        // has a descriptor of its own.
        if (same(TK::Enum) && to->enumNames == from->enumNames) return;
        // An object may go to a variable of its own class or an ancestor, not the other way round.
        if (same(TK::Class) && from->cls->InheritsFrom(to->cls)) return;
        if (to->kind == TK::Class && from->kind == TK::Nil) return;
        if ((to->kind == TK::DynArray || to->kind == TK::OpenArray) && from->kind == TK::Nil) return;
        if (same(TK::Set)) return;
        if ((to->kind == TK::OpenArray || to->kind == TK::DynArray) && (from->kind == TK::DynArray || from->kind == TK::OpenArray || from->kind == TK::StaticArray))
            return;
        if (to->kind == TK::ArrayOfConst && (from->kind == TK::DynArray || from->kind == TK::ArrayOfConst || from->kind == TK::OpenArray)) return;
        if (same(TK::StaticArray) && to->hi - to->lo == from->hi - from->lo) return;
        if (same(TK::Record) && to->fields.size() == from->fields.size()) return;
        if (to->kind == TK::Pointer && (from->kind == TK::Integer || from->kind == TK::Nil || from->kind == TK::Class)) return;
        if (to->kind == TK::Integer && from->kind == TK::Pointer) return;
        if (same(TK::ClassRef)) return;
        FailAt(row, col, "Type mismatch");
    }

    // Makes an expression fit a type: checks it, and wraps it in a conversion where the stored
    // form differs. Each value that is assigned, passed or used as an index of a string should
    // come through here, so that the nodes at run time find the kind they expect.
    ExprP Coerce(ExprP e, const TypeDesc* to, int row, int col) {
        const TypeDesc* from = e->type;
        // Catches procedures used as values: a call without a result has type Void.
        if (!from || from->kind == TK::Void) FailAt(row, col, "Expression has no value");
        if (auto* lit = dynamic_cast<SetLiteral*>(e.get())) {
            if (to->kind == TK::DynArray || to->kind == TK::OpenArray || to->kind == TK::ArrayOfConst ||
                (to->kind == TK::Variant && false)) {
                auto a = std::make_unique<ArrayLiteral>();
                for (auto& it : lit->items) {
                    if (it.second) FailAt(row, col, "Ranges are not allowed in an array");
                    ExprP v = std::move(it.first);
                    // The items are converted one by one, so [1, 2] for an array of Real holds two
                    // real numbers. A range such as 1..3 has a meaning in sets but not in an
                    // array.
                    if (to->elem) v = Coerce(std::move(v), to->elem, row, col);
                    a->items.push_back(std::move(v));
                }
                a->type = to->kind == TK::ArrayOfConst ? to : to;
                return a;
            }
            if (to->kind == TK::Set) {
                // The literal simply takes over the type of the target, which also gives [] its
                // element type.
                e->type = to;
                return e;
            }
        }
        if (to->kind == TK::Variant) {
            // A Char goes into a Variant as a string, so Variants do not hold the Char kind by
            // this route.
            if (from->kind == TK::Char) return Conv(Convert::ToStrK, std::move(e), tt_.String());
            return e;
        }
        CheckAssignable(to, from, row, col);
        if (from->kind == TK::Variant) {
            // A Variant passed the check whatever it holds, so the conversion runs at run time and
            // may fail there. Kinds without a case are passed on unchanged.
            switch (to->kind) {
                case TK::Integer:
                case TK::Enum: return Conv(Convert::ToIntK, std::move(e), to);
                case TK::Real: return Conv(Convert::ToRealK, std::move(e), to);
                case TK::Boolean: return Conv(Convert::ToBoolK, std::move(e), to);
                case TK::String: return Conv(Convert::ToStrK, std::move(e), to);
                case TK::Char: return Conv(Convert::ToCharK, std::move(e), to);
                default: return e;
            }
        }
        if (to->kind == TK::Real && from->kind == TK::Integer) return Conv(Convert::ToRealK, std::move(e), to);
        if (to->kind == TK::String && from->kind == TK::Char) return Conv(Convert::ToStrK, std::move(e), to);
        return e;
    }

    // Keeps the position of the converted expression for error messages and folds at once, so a
    // literal 'x' used as a string is already a string constant in the tree.
    ExprP Conv(Convert::To k, ExprP e, const TypeDesc* t) {
        int row = e->row, col = e->col;
        auto c = std::make_unique<Convert>(k, std::move(e));
        c->type = t;
        c->row = row;
        c->col = col;
        return Fold(std::move(c));
    }

    // ---- the routines the compiler handles itself ----
    static bool IsSpecialBuiltin(const std::string& n) {
        static const std::set<std::string> s = {"write", "writeln", "length", "high", "low", "ord", "chr", "succ",
                                                "pred", "assigned", "sizeof", "setlength", "inc", "dec", "exit",
                                                "break", "continue", "include", "exclude", "str"};
        return s.count(n) > 0;
    }

    ExprP ParseBuiltin(const std::string& n, int row, int col) {
        if (n == "write" || n == "writeln") {
            auto w = std::make_unique<WriteExpr>();
            w->newline = n == "writeln";
            if (IsSym("(")) {
                Next();
                while (!IsSym(")")) {
                    WriteExpr::Item it;
                    it.e = ParseExpr();
                    // Noted from the static type, because at run time a Boolean and a Variant
                    // holding one look the same.
                    it.boolean = it.e->type && it.e->type->kind == TK::Boolean;
                    if (IsSym(":")) { Next(); it.width = ParseExpr(); }
                    if (IsSym(":")) { Next(); it.decimals = ParseExpr(); }
                    w->items.push_back(std::move(it));
                    if (IsSym(",")) { Next(); continue; }
                    if (!IsSym(")")) Fail("')' expected");
                }
                Next();
            }
            w->type = tt_.Void();
            return w;
        }
        // ParseStatement handles these itself; they get here when used inside an expression, or
        // when the statement form does not apply.
        if (n == "exit" || n == "break" || n == "continue" || n == "setlength" || n == "inc" || n == "dec" ||
            n == "include" || n == "exclude" || n == "str")
            FailAt(row, col, "'" + n + "' is a statement");
        std::vector<ExprP> args;
        // High(TDay), Low(Integer), SizeOf(Double): a type name as the argument.
        const TypeDesc* typeArg = nullptr;
        // At this point the current token is the opening parenthesis, so Peek is the name and
        // Peek(2) the closing one. This first test finds built-in and imported types; the next one
        // finds types the script declared, which Lookup answers as symbols. A variable matches
        // neither and is read as an ordinary argument.
        if ((n == "high" || n == "low" || n == "sizeof") && IsSym("(") && Peek().kind == Tok::Ident &&
            Peek(2).kind == Tok::Symbol && Peek(2).text == ")" && Lookup(Peek().text).k != Found::SymK)
            typeArg = LookupTypeName(Peek().text);
        if (!typeArg && (n == "high" || n == "low" || n == "sizeof") && IsSym("(") && Peek().kind == Tok::Ident &&
            Peek(2).kind == Tok::Symbol && Peek(2).text == ")") {
            Found fd = Lookup(Peek().text);
            if (fd.k == Found::SymK && fd.sym->k == Sym::Type) typeArg = fd.sym->type;
        }
        if (typeArg) {
            Next();
            Next();
            Next();
            // A type name has no value, so an empty constant carries it. An ordinal type is
            // wrapped in a Type_ descriptor, which tells High and Low that its own bounds are
            // meant; a static array type can go in directly, as its bounds are in its descriptor.
            if (n == "sizeof" || !typeArg->IsOrdinal()) {
                auto holder = Const(Value(), typeArg);
                args.push_back(std::move(holder));
            } else {
                auto* tt = tt_.Make(TK::Type_);
                tt->elem = typeArg;
                args.push_back(Const(Value(), tt));
            }
        } else {
            args = ParseArgs();
        }
        auto one = [&]() -> ExprP& {
            if (args.size() != 1) FailAt(row, col, "Invalid number of parameters in call of '" + n + "'");
            return args[0];
        };
        if (n == "length") {
            ExprP& a = one();
            // Known from the type: array[1..10] gives 10 - 1 + 1 = 10, and the argument is not
            // evaluated.
            if (a->type->kind == TK::StaticArray) return Const(Value::Int(a->type->hi - a->type->lo + 1), tt_.Integer());
            auto l = std::make_unique<LengthExpr>();
            l->a = std::move(a);
            l->type = tt_.Integer();
            return l;
        }
        if (n == "high" || n == "low") {
            ExprP& a = one();
            const TypeDesc* t = a->type;
            if (auto* ct = dynamic_cast<ConstExpr*>(a.get()); ct && t->kind == TK::ClassRef) (void)ct;
            if (t->kind == TK::StaticArray || t->kind == TK::Type_) {
                // The result has the type of the index: for array['a'..'e'] High answers the Char
                // with code 101 and not the number. An array without an index type falls back to
                // Integer.
                const TypeDesc* it = t->kind == TK::Type_ ? t->elem : t->index ? t->index : tt_.Integer();
                std::int64_t v = n == "high" ? (t->kind == TK::Type_ ? it->hi : t->hi) : (t->kind == TK::Type_ ? it->lo : t->lo);
                if (it->kind == TK::Char) return Const(Value::Char(static_cast<unsigned char>(v)), it);
                if (it->kind == TK::Boolean) return Const(Value::Bool(v != 0), it);
                return Const(Value::Int(v), it->kind == TK::Integer ? tt_.Integer() : it);
            }
            if (t->kind == TK::DynArray || t->kind == TK::OpenArray || t->kind == TK::ArrayOfConst || t->kind == TK::String) {
                // Strings count from 1, the other arrays here from 0, so Low is a constant. High
                // depends on the current length and gets a node.
                if (n == "low") return Const(Value::Int(t->kind == TK::String ? 1 : 0), tt_.Integer());
                auto h = std::make_unique<HighExpr>();
                h->a = std::move(a);
                h->str = t->kind == TK::String;
                h->type = tt_.Integer();
                return h;
            }
            FailAt(row, col, "Type mismatch");
        }
        if (n == "ord") {
            ExprP& a = one();
            if (!a->type->IsOrdinal() && a->type->kind != TK::Variant) FailAt(row, col, "Ordinal expected");
            auto o = std::make_unique<OrdExpr>();
            o->a = std::move(a);
            o->type = tt_.Integer();
            return Fold(std::move(o));
        }
        if (n == "chr") {
            ExprP& a = one();
            auto c = std::make_unique<ChrExpr>();
            c->a = Coerce(std::move(a), tt_.Int64(), row, col);
            c->type = tt_.Char();
            return c;
        }
        if (n == "succ" || n == "pred") {
            ExprP& a = one();
            if (!a->type->IsOrdinal()) FailAt(row, col, "Ordinal expected");
            auto c = std::make_unique<OrdCast>();
            c->type = a->type;
            c->kind = a->type->kind == TK::Char ? VK::Char : a->type->kind == TK::Boolean ? VK::Bool : VK::Int;
            c->delta = n == "succ" ? 1 : -1;
            // Moved last, because type and kind are read from the argument in the lines above.
            c->a = std::move(a);
            return c;
        }
        if (n == "assigned") {
            auto a = std::make_unique<AssignedExpr>();
            a->a = std::move(one());
            a->type = tt_.Boolean();
            return a;
        }
        if (n == "sizeof") {
            const TypeDesc* t = one()->type;
            std::int64_t sz = 4;
            if (t->kind == TK::Real) sz = 8;
            else if (t->kind == TK::Char || t->kind == TK::Boolean) sz = 1;
            else if (t->kind == TK::Integer) sz = t->ik == IntKind::I64 ? 8 : t->ik == IntKind::U8 || t->ik == IntKind::I8 ? 1 : t->ik == IntKind::U16 || t->ik == IntKind::I16 ? 2 : 4;
            return Const(Value::Int(sz), tt_.Integer());
        }
        FailAt(row, col, "Unknown identifier '" + n + "'");
    }

    // ---- statements ----
    template <class T>
    T* Stamp(T* s, int row, int col) {
        s->row = row;
        s->col = col;
        s->proc = CurRoutine()->procNo;
        s->pos = ++stmtCounter_;
        return s;
    }

    // Statements up to the closing "end", which is left for the caller.
    std::unique_ptr<Compound> ParseStatementsToEnd(int row, int col) {
        auto c = std::make_unique<Compound>();
        Stamp(c.get(), row, col);
        ParseStatementList(c->list, "end");
        return c;
    }

    // The declarations and the begin..end block of the program or of a routine; the
    // initialisation of its variables runs first.
    std::unique_ptr<Compound> ParseBlock() {
        ParseDeclarations();
        // The reference is still good after ExpectKw, which moves the position but not the list.
        // The block gets the place of BEGIN but no running number, as it is not stamped.
        Token& b = Cur();
        ExpectKw("begin");
        auto body = std::make_unique<Compound>();
        body->row = b.row;
        body->col = b.col;
        if (auto inits = TakeInits()) body->list.push_back(std::move(inits));
        ParseStatementList(body->list, "end");
        ExpectKw("end");
        return body;
    }

    // Reads statements until endKw, which stays for the caller. With "end" the words except,
    // finally and until stop it too, so ParseTry can see which one came. The list does not judge
    // whether the stopping word fits; the caller's ExpectKw does.
    void ParseStatementList(std::vector<StmtP>& list, const char* endKw) {
        while (true) {
            if (IsKw(endKw) || (std::string(endKw) == "end" && (IsKw("except") || IsKw("finally") || IsKw("until"))) ||
                Cur().kind == Tok::End)
                break;
            if (IsSym(";")) { Next(); continue; }
            // Null means a closing word or an empty statement was met. In repeat x; end the list
            // stops at END this way, and the caller then reports that UNTIL was expected.
            StmtP s = ParseStatement();
            if (s) list.push_back(std::move(s));
            if (IsSym(";")) { Next(); continue; }
            if (!IsKw(endKw) && !IsKw("except") && !IsKw("finally") && !IsKw("until") && !IsKw("end")) Fail("';' expected");
            break;
        }
    }

    // Reads one statement and stamps it. Names are tried after keywords: first the built-in
    // statements, then an assignment or a call.
    StmtP ParseStatement() {
        Nest nest(*this);
        int row = Cur().row, col = Cur().col;
        if (Cur().kind == Tok::Keyword) {
            const std::string k = Cur().text;
            if (k == "begin") {
                Next();
                auto c = ParseStatementsToEnd(row, col);
                ExpectKw("end");
                return c;
            }
            if (k == "if") return ParseIf();
            if (k == "while") {
                Next();
                auto w = std::make_unique<WhileStmt>();
                Stamp(w.get(), row, col);
                w->cond = Condition();
                ExpectKw("do");
                // Counted around the body alone, so Break and Continue can be checked while
                // parsing. Routines are declared before BEGIN, outside of loops, so the count is 0
                // when their bodies start.
                ++loopDepth_;
                w->body = ParseOptionalStatement();
                --loopDepth_;
                return w;
            }
            if (k == "repeat") {
                Next();
                auto r = std::make_unique<RepeatStmt>();
                Stamp(r.get(), row, col);
                ++loopDepth_;
                ParseStatementList(r->body.list, "until");
                --loopDepth_;
                ExpectKw("until");
                // The condition is read after the loop count went back, but before the scope
                // changes, so it sees the same names as the body.
                r->cond = Condition();
                return r;
            }
            if (k == "for") return ParseFor();
            if (k == "case") return ParseCase();
            if (k == "try") return ParseTry();
            if (k == "raise") {
                Next();
                auto r = std::make_unique<RaiseStmt>();
                Stamp(r.get(), row, col);
                // Raise without an object leaves object null; what may follow it is a semicolon or
                // a word that closes the statement.
                if (!IsSym(";") && !IsKw("end") && !IsKw("else") && !IsKw("except") && !IsKw("finally")) {
                    r->object = ParseExpr();
                    if (r->object->type->kind != TK::Class) FailAt(row, col, "Exception object expected");
                }
                return r;
            }
            if (k == "with") return ParseWith();
            if (k == "end" || k == "else" || k == "until" || k == "except" || k == "finally") return nullptr;
            Fail("Statement expected");
        }
        if (Cur().kind != Tok::Ident) Fail("Statement expected");
        const std::string n = Cur().text;
        // Statements named like routines, unless the script redefined the name.
        bool user = Lookup(n).k != Found::Builtin;
        if (!user) {
            if (n == "exit") {
                Next();
                // Exit(x) becomes two statements in a block: the assignment to slot 0, the result,
                // and then the jump. A plain Exit has the jump alone.
                auto c = std::make_unique<Compound>();
                Stamp(c.get(), row, col);
                if (IsSym("(")) {
                    Next();
                    Routine* r = CurRoutine();
                    if (!r->isFunction) FailAt(row, col, "Exit with a value outside a function");
                    auto a = std::make_unique<AssignStmt>();
                    Stamp(a.get(), row, col);
                    a->target = VarRef(r->depth, 0, false);
                    a->value = Coerce(ParseExpr(), r->result, row, col);
                    a->clone = true;
                    Expect(")");
                    c->list.push_back(std::move(a));
                }
                c->list.push_back(StmtP(Stamp(new FlowStmt(Flow::Exit), row, col)));
                return c;
            }
            if (n == "break" || n == "continue") {
                Next();
                if (loopDepth_ == 0) FailAt(row, col, "'" + n + "' outside of a loop");
                return StmtP(Stamp(new FlowStmt(n == "break" ? Flow::Break : Flow::Continue), row, col));
            }
            if (n == "inc" || n == "dec") {
                Next();
                Expect("(");
                auto s = std::make_unique<IncStmt>();
                Stamp(s.get(), row, col);
                s->target = ParseDesignator(true);
                if (!s->target->Addressable() || !s->target->type->IsOrdinal()) FailAt(row, col, "Ordinal variable expected");
                // The width of the target decides how the sum is cut; for ordinals that are not
                // integers the 64-bit width stands for none.
                s->ik = s->target->type->kind == TK::Integer ? s->target->type->ik : IntKind::I64;
                s->isChar = s->target->type->kind == TK::Char;
                if (IsSym(",")) {
                    Next();
                    s->amount = ParseExpr();
                }
                // Dec is Inc with the amount negated: Dec(x) adds -1 and Dec(x, 3) adds -3. For
                // Inc the amount may stay empty, but here there must be something to negate, so 1
                // is put in.
                if (n == "dec") {
                    if (!s->amount) s->amount = Const(Value::Int(1), tt_.Integer());
                    auto neg = std::make_unique<NegExpr>(std::move(s->amount));
                    neg->type = tt_.Int64();
                    s->amount = std::move(neg);
                }
                Expect(")");
                return s;
            }
            if (n == "setlength") {
                Next();
                Expect("(");
                auto s = std::make_unique<SetLengthStmt>();
                Stamp(s.get(), row, col);
                s->target = ParseDesignator(true);
                const TypeDesc* t = s->target->type;
                if (!s->target->Addressable() || (t->kind != TK::String && t->kind != TK::DynArray))
                    FailAt(row, col, "Variable of a string or dynamic array type expected");
                // The element type is needed to fill new places of an array; null marks a string.
                s->elem = t->kind == TK::DynArray ? t->elem : nullptr;
                Expect(",");
                s->length = Coerce(ParseExpr(), tt_.Int64(), row, col);
                Expect(")");
                return s;
            }
            // Include(s, x) is rewritten as s := s + [x] and Exclude as s := s - [x]. The target
            // is then both read and written, so a second node for it is made by VarCopy, which
            // accepts simple variables only.
            if (n == "include" || n == "exclude") {
                Next();
                Expect("(");
                ExprP target = ParseDesignator(true);
                if (target->type->kind != TK::Set || !target->Addressable()) FailAt(row, col, "Set variable expected");
                Expect(",");
                ExprP elem = ParseExpr();
                Expect(")");
                auto lit = std::make_unique<SetLiteral>();
                lit->items.push_back({std::move(elem), nullptr});
                lit->type = target->type;
                auto a = std::make_unique<AssignStmt>();
                Stamp(a.get(), row, col);
                // The copy must be taken before the target is moved into the assignment.
                auto copy = VarCopy(target.get());
                auto bin = std::make_unique<SetBin>(n == "include" ? Op::Add : Op::Sub, std::move(copy), std::move(lit));
                bin->type = target->type;
                a->target = std::move(target);
                a->value = std::move(bin);
                return a;
            }
            if (n == "str") {
                Next();
                Expect("(");
                ExprP v = ParseExpr();
                Expect(",");
                ExprP target = ParseDesignator(true);
                Expect(")");
                auto a = std::make_unique<AssignStmt>();
                Stamp(a.get(), row, col);
                a->target = std::move(target);
                a->value = Conv(Convert::ToStrK, std::move(v), tt_.String());
                return a;
            }
        }
        ExprP lhs = ParseDesignator(true);
        if (IsSym(":=")) {
            Next();
            return MakeAssign(std::move(lhs), ParseExpr(), row, col);
        }
        if (IsSym("+=") || IsSym("-=")) FailAt(row, col, "':=' expected");
        // What is left must be a call, or have no value, as Write does. A function may be called
        // for its effect and its result is dropped, but a plain variable as a statement is an
        // error.
        if (lhs->type->kind != TK::Void && !dynamic_cast<CallExpr*>(lhs.get()) && !dynamic_cast<NativeCallExpr*>(lhs.get()) &&
            !dynamic_cast<MethodCallExpr*>(lhs.get()) && !dynamic_cast<LateBoundExpr*>(lhs.get()))
            FailAt(row, col, "Statement expected");
        auto s = std::make_unique<ExprStmt>();
        Stamp(s.get(), row, col);
        s->e = std::move(lhs);
        return s;
    }

    // A second reading of a simple variable, for statements that read and write it.
    ExprP VarCopy(Expr* e) {
        if (auto* l = dynamic_cast<LocalVarExpr*>(e)) {
            auto c = std::make_unique<LocalVarExpr>(l->idx);
            c->type = e->type;
            return c;
        }
        if (auto* v = dynamic_cast<VarExpr*>(e)) {
            auto c = std::make_unique<VarExpr>(v->hops, v->idx, v->deref);
            c->type = e->type;
            return c;
        }
        FailAt(e->row, e->col, "Simple variable expected");
    }

    // True if both nodes name the same slot in the same way. VarRef picks the node class by depth
    // and byRef, so one variable seen from one place gives the same class twice, and comparing
    // like with like is enough. Fields and elements answer false.
    static bool SameVar(Expr* a, Expr* b) {
        auto* la = dynamic_cast<LocalVarExpr*>(a);
        auto* lb = dynamic_cast<LocalVarExpr*>(b);
        if (la && lb) return la->idx == lb->idx;
        auto* va = dynamic_cast<VarExpr*>(a);
        auto* vb = dynamic_cast<VarExpr*>(b);
        return va && vb && va->hops == vb->hops && va->idx == vb->idx && va->deref == vb->deref;
    }

    // Chooses the statement by the kind of the left side. Properties, characters of strings and
    // late-bound members are not places in memory, so they are handled before the Addressable
    // test.
    StmtP MakeAssign(ExprP lhs, ExprP rhs, int row, int col) {
        if (auto* pg = dynamic_cast<PropGetExpr*>(lhs.get())) {
            auto s = std::make_unique<PropSetStmt>();
            Stamp(s.get(), row, col);
            // The reading node is taken apart and its object and indexes go to the writing
            // statement. lhs itself stays alive, so its type can still be used for the conversion.
            s->object = std::move(pg->object);
            s->prop = pg->prop;
            s->indexes = std::move(pg->indexes);
            s->value = Coerce(std::move(rhs), lhs->type, row, col);
            if (!s->prop->set) FailAt(row, col, "Property '" + s->prop->name + "' is read-only");
            return s;
        }
        if (auto* si = dynamic_cast<StrIndexExpr*>(lhs.get())) {
            if (!si->base->Addressable()) FailAt(row, col, "Variable expected");
            auto s = std::make_unique<StrCharAssign>();
            Stamp(s.get(), row, col);
            s->target = std::move(si->base);
            s->index = std::move(si->index);
            s->value = Coerce(std::move(rhs), tt_.Char(), row, col);
            return s;
        }
        if (dynamic_cast<LateBoundExpr*>(lhs.get())) {
            // The assignment becomes an evaluation of the left side, which raises the late-bound
            // error when it runs; the right side is dropped.
            auto s = std::make_unique<ExprStmt>();
            Stamp(s.get(), row, col);
            s->e = std::move(lhs);
            return s;
        }
        if (!lhs->Addressable()) FailAt(row, col, "Left side cannot be assigned to");
        const TypeDesc* t = lhs->type;
        // s := s + ... appends in place.
        if (t->kind == TK::String) {
            // Works through the flattened join: s := s + a + b has the parts s, a, b, and a and b
            // are appended. s := a + s starts with another part and takes the normal way. The
            // parts are string-like already, so no conversion is needed here.
            if (auto* cc = dynamic_cast<ConcatExpr*>(rhs.get()); cc && SameVar(cc->parts[0].get(), lhs.get())) {
                auto s = std::make_unique<AppendStmt>();
                Stamp(s.get(), row, col);
                for (std::size_t k = 1; k < cc->parts.size(); ++k) s->parts.push_back(std::move(cc->parts[k]));
                s->target = std::move(lhs);
                return s;
            }
        }
        rhs = Coerce(std::move(rhs), t, row, col);
        // Integer values to integer places are the common case and get short statements: one for a
        // slot of the current frame, one for any other target. Both take the width of the target.
        // A Variant on the right gets here too, since Coerce has wrapped it in an integer
        // conversion.
        if (t->kind == TK::Integer) {
            if (auto* l = dynamic_cast<LocalVarExpr*>(lhs.get()); l && rhs->type->kind == TK::Integer) {
                auto s = std::make_unique<LocalIntAssign>();
                Stamp(s.get(), row, col);
                s->idx = l->idx;
                s->ik = t->ik;
                s->value = std::move(rhs);
                return s;
            }
            if (rhs->type->kind == TK::Integer) {
                auto s = std::make_unique<IntAssign>();
                Stamp(s.get(), row, col);
                s->ik = t->ik;
                s->target = std::move(lhs);
                s->value = std::move(rhs);
                return s;
            }
        }
        auto a = std::make_unique<AssignStmt>();
        Stamp(a.get(), row, col);
        // Records, static arrays and sets are values in Pascal, so the target needs its own copy;
        // a Variant may hold one of them. Dynamic arrays and objects are shared and are not
        // copied.
        a->clone = t->kind == TK::Record || t->kind == TK::StaticArray || t->kind == TK::Set || t->kind == TK::Variant;
        // An integer target comes this far only with a Pointer on the right, the other kinds
        // having been converted or refused. The value is made an integer and cut to the width of
        // the target.
        if (t->kind == TK::Integer && t->ik != IntKind::I64) {
            a->narrow = true;
            a->ik = t->ik;
            if (rhs->type->kind != TK::Integer) rhs = Conv(Convert::ToIntK, std::move(rhs), t);
        }
        if (t->kind == TK::Integer && a->narrow == false && rhs->type->kind != TK::Integer)
            rhs = Conv(Convert::ToIntK, std::move(rhs), t);
        a->target = std::move(lhs);
        a->value = std::move(rhs);
        return a;
    }

    ExprP Condition() {
        int row = Cur().row, col = Cur().col;
        ExprP c = ParseExpr();
        if (c->type->kind != TK::Boolean && c->type->kind != TK::Variant) FailAt(row, col, "Boolean expression expected");
        return c;
    }

    // Answers null for an empty statement, as in if x then else y, or a loop whose body is a lone
    // semicolon. Those who store the result must allow for null.
    StmtP ParseOptionalStatement() {
        if (IsSym(";") || IsKw("end") || IsKw("else") || IsKw("until")) return nullptr;
        return ParseStatement();
    }

    int loopDepth_ = 0;

    StmtP ParseIf() {
        int row = Cur().row, col = Cur().col;
        Next();
        auto s = std::make_unique<IfStmt>();
        Stamp(s.get(), row, col);
        s->cond = Condition();
        ExpectKw("then");
        s->then = ParseOptionalStatement();
        // An inner if takes the ELSE before control comes back to the outer one, so an ELSE
        // belongs to the nearest IF.
        if (IsKw("else")) {
            Next();
            s->otherwise = ParseOptionalStatement();
        }
        return s;
    }

    StmtP ParseFor() {
        int row = Cur().row, col = Cur().col;
        Next();
        auto s = std::make_unique<ForStmt>();
        Stamp(s.get(), row, col);
        int vr = Cur().row, vc = Cur().col;
        std::string name = ExpectIdent();
        Found f = Lookup(name);
        // The loop variable must be a declared variable. A field reached through a with statement
        // has the kind WithField and is refused.
        if (f.k != Found::SymK || f.sym->k != Sym::Var) FailAt(vr, vc, "Variable expected");
        s->var = VarRef(f.sym->depth, f.sym->idx, f.sym->byRef);
        s->var->type = f.sym->type;
        const TypeDesc* t = f.sym->type;
        if (!t->IsOrdinal()) FailAt(vr, vc, "Ordinal variable expected");
        // The loop counts in whole numbers; the kind tells what to store in the variable, so a
        // Char variable receives characters.
        s->kind = t->kind == TK::Char ? VK::Char : t->kind == TK::Boolean ? VK::Bool : VK::Int;
        Expect(":=");
        s->from = ParseExpr();
        if (IsKw("downto")) s->down = true;
        else if (!IsKw("to")) Fail("'TO' expected");
        Next();
        s->to = ParseExpr();
        if (!s->from->type->IsOrdinal() || !s->to->type->IsOrdinal()) FailAt(row, col, "Ordinal expression expected");
        ExpectKw("do");
        ++loopDepth_;
        s->body = ParseOptionalStatement();
        --loopDepth_;
        return s;
    }

    StmtP ParseCase() {
        int row = Cur().row, col = Cur().col;
        Next();
        auto s = std::make_unique<CaseStmt>();
        Stamp(s.get(), row, col);
        s->selector = ParseExpr();
        const TypeDesc* st = s->selector->type;
        // With a string or Variant selector labels are compared as text, otherwise as ranges of
        // whole numbers.
        s->strings = st->kind == TK::String || st->kind == TK::Variant;
        if (!st->IsOrdinal() && !s->strings) FailAt(row, col, "Ordinal or string expression expected");
        ExpectKw("of");
        Frame dummy{nullptr, nullptr, nullptr};
        while (!IsKw("end") && !IsKw("else")) {
            CaseStmt::Branch br;
            while (true) {
                int lr = Cur().row, lc = Cur().col;
                ExprP lo = ParseExpr();
                ExprP hi;
                if (IsSym("..")) { Next(); hi = ParseExpr(); }
                if (!lo->IsConst() || (hi && !hi->IsConst())) FailAt(lr, lc, "Constant expression expected");
                CaseStmt::Label l;
                if (s->strings) {
                    l.lo = Value::Str(ToStr(lo->Eval(dummy)));
                    l.lo.k = VK::Str;
                } else {
                    if (!lo->type->IsOrdinal()) FailAt(lr, lc, "Type mismatch");
                    // Labels are worked out at compile time and kept as ranges: 3..7 becomes lo 3
                    // and hi 7, and the single label 5 becomes 5 to 5, so both take the same test.
                    l.lo = Value::Int(lo->EvalInt(dummy));
                    l.hi = Value::Int(hi ? hi->EvalInt(dummy) : l.lo.i);
                }
                br.labels.push_back(std::move(l));
                if (IsSym(",")) { Next(); continue; }
                break;
            }
            Expect(":");
            br.body = ParseOptionalStatement();
            s->branches.push_back(std::move(br));
            // A semicolon is allowed before END and ELSE but needed between two branches. An ELSE
            // that follows a branch without a semicolon belongs to an if statement in it, if there
            // is one.
            if (IsSym(";")) Next();
            else if (!IsKw("end") && !IsKw("else")) Fail("';' expected");
        }
        if (IsKw("else")) {
            Next();
            s->otherwise = ParseStatementsToEnd(Cur().row, Cur().col);
        }
        ExpectKw("end");
        return s;
    }

    StmtP ParseTry() {
        int row = Cur().row, col = Cur().col;
        Next();
        std::vector<StmtP> body;
        // The kind of the statement is not known until the protected part has been read, so its
        // statements are gathered first and then moved into the right node.
        ParseStatementList(body, "end");
        if (IsKw("finally")) {
            Next();
            auto s = std::make_unique<TryFinally>();
            Stamp(s.get(), row, col);
            s->body.list = std::move(body);
            ParseStatementList(s->final.list, "end");
            ExpectKw("end");
            return s;
        }
        if (!IsKw("except")) Fail("'EXCEPT' or 'FINALLY' expected");
        Next();
        auto s = std::make_unique<TryExcept>();
        Stamp(s.get(), row, col);
        s->body.list = std::move(body);
        // The lexer gives ON as an identifier and not as a keyword, so it has a special meaning
        // only here, at the start of a handler.
        if (IsIdent("on")) {
            s->hasHandlers = true;
            while (IsIdent("on")) {
                Next();
                TryExcept::Handler h{};
                int hr = Cur().row, hc = Cur().col;
                // One name may be the class, on EFoo do, or the variable, on E: EFoo do. The colon
                // after it decides.
                std::string first = ExpectIdent();
                std::string clsName = first;
                std::string varName;
                if (IsSym(":")) {
                    Next();
                    varName = first;
                    clsName = ExpectIdent();
                }
                const TypeDesc* ct = LookupTypeName(clsName);
                if (!ct || ct->kind != TK::Class) FailAt(hr, hc, "Exception class expected");
                h.cls = ct->cls;
                ExpectKw("do");
                // The handler variable lives in a scope of its own.
                Scope sc;
                // Same depth and routine as around it: the variable gets a further slot in the
                // current frame, and no new frame is made. The name goes when the scope is popped,
                // the slot stays.
                sc.depth = Depth();
                sc.routine = CurRoutine();
                scopes_.push_back(std::move(sc));
                if (!varName.empty()) {
                    int idx = NewSlot(ct);
                    Sym v;
                    v.k = Sym::Var;
                    v.type = ct;
                    v.depth = Depth();
                    v.idx = idx;
                    Top().syms[varName] = v;
                    h.var = VarRef(Depth(), idx, false);
                }
                h.body = ParseOptionalStatement();
                scopes_.pop_back();
                s->handlers.push_back(std::move(h));
                if (IsSym(";")) Next();
            }
            if (IsKw("else")) {
                Next();
                s->otherwise = ParseStatementsToEnd(Cur().row, Cur().col);
            }
        } else {
            // Without ON the whole part runs for any exception. It is stored in the same place as
            // the ELSE after handlers, and hasHandlers tells the two apart.
            s->otherwise = ParseStatementsToEnd(Cur().row, Cur().col);
        }
        ExpectKw("end");
        return s;
    }

    // Turns with a, b do into a block: the items are evaluated once each into hidden slots, then
    // the body runs. Changing a variable used in an item during the body therefore does not lead
    // to another record or object.
    StmtP ParseWith() {
        int row = Cur().row, col = Cur().col;
        Next();
        auto c = std::make_unique<Compound>();
        Stamp(c.get(), row, col);
        std::size_t pushed = 0;
        while (true) {
            int er = Cur().row, ec = Cur().col;
            ExprP e = ParseExpr();
            const TypeDesc* t = e->type;
            int idx = NewSlot(t);
            auto a = std::make_unique<AssignStmt>();
            Stamp(a.get(), er, ec);
            if (t->kind == TK::Record) {
                if (!e->Addressable()) FailAt(er, ec, "Variable expected");
                struct AddrOf : Expr {
                    ExprP e;
                    Value Eval(Frame& f) override {
                        Value* p = e->Addr(f);
                        // If the place already holds a reference, as the slot of a var parameter
                        // does, its target is taken, so the hidden slot refers to the record
                        // itself and not to another reference.
                        return Value::RefTo(p->k == VK::Ref ? p->r : p);
                    }
                };
                auto ao = std::make_unique<AddrOf>();
                ao->e = std::move(e);
                a->value = std::move(ao);
            } else if (t->kind == TK::Class) {
                a->value = std::move(e);
            } else {
                FailAt(er, ec, "Record or object expected");
            }
            a->target = VarRef(Depth(), idx, false);
            c->list.push_back(std::move(a));
            // Entered before the next item is parsed, so in with a, b do the name b may be a
            // member of a, and members of b come before those of a in the body.
            Top().withs.push_back(WithEntry{Depth(), idx, t});
            ++pushed;
            if (IsSym(",")) { Next(); continue; }
            break;
        }
        ExpectKw("do");
        StmtP body = ParseOptionalStatement();
        for (std::size_t k = 0; k < pushed; ++k) Top().withs.pop_back();
        if (body) c->list.push_back(std::move(body));
        return c;
    }
};

}  // namespace

// Answers the finished program, or null with error filled in. The parser borrows the program, so
// after an error the half-built tree is released together with prog.
std::unique_ptr<Program> CompileProgram(const std::string& source, const std::vector<const ImportSet*>& imports,
                                        const HostDecls& host, CompileMessage& error) {
    auto prog = std::make_unique<Program>();
    try {
        auto toks = Tokenize(source);
        Parser p(std::move(toks), imports, *prog);
        p.ParseAll(host);
        return prog;
    } catch (const CompileError& e) {
        error.row = e.row;
        error.col = e.col;
        error.text = e.message;
    } catch (const ScriptError& e) {
        // A script error has no position, so row and col keep what the caller put there.
        error.text = e.message;
    }
    return nullptr;
}

}  // namespace script
