/*
 * Lets a script routine call a function in a shared library. A call first gets the function's
 * address, which on first use means resolving the library name to an existing absolute path,
 * loading it through a process-wide handle table and looking up the symbol. Script values are then
 * sorted into integer and floating-point register slots, and the call goes through a function
 * pointer type picked by the result type. Afterwards the return register becomes a script value
 * and var parameters are copied back to the variables they refer to.
 */
#include "script/Dll.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/FileNames.h"

namespace script {

namespace {

// The key is the resolved path, not the name used in the script, so two names that lead to the
// same path share one handle. Hold lock for any access to handles.
struct LoadedLibraries {
    std::mutex lock;
    std::map<std::string, void*> handles;  // stay loaded for the life of the process
};

LoadedLibraries& Libraries() {
    static LoadedLibraries l;
    return l;
}

// Compares whole segments between slashes, so "a/../b" is caught while "a..b" passes. The loop
// condition uses <= so that an empty path or a trailing slash yields one last empty segment before
// b moves past the end.
bool HasParentStep(const std::string& path) {
    std::size_t b = 0;
    while (b <= path.size()) {
        std::size_t e = path.find('/', b);
        if (e == std::string::npos) e = path.size();
        if (path.compare(b, e - b, "..") == 0) return true;
        b = e + 1;
    }
    return false;
}

}  // namespace

// Returns an empty string on failure, with the reason in why; on success why is left untouched.
std::string ResolveLibraryPath(const std::string& name, const std::vector<std::string>& folders, std::string& why) {
    // An embedded NUL would cut the path short once it is passed on as a C string.
    if (name.empty() || name.find('\0') != std::string::npos) {
        why = "empty library name";
        return {};
    }
    std::string mapped = platform::MapPath(name);
    // Tested after mapping, so the check sees the path that will really be used.
    if (HasParentStep(mapped)) {
        why = "library path may not contain '..'";
        return {};
    }
    if (platform::IsAbsolutePath(mapped)) {
        if (platform::FileExists(mapped)) return mapped;
        why = "library " + mapped + " not found";
        return {};
    }
    // Folder order is search priority: the first existing file wins. Relative folders are skipped,
    // since their meaning would change with the current directory.
    for (auto& folder : folders) {
        if (!platform::IsAbsolutePath(folder)) continue;
        std::string p = platform::JoinPath(folder, mapped);
        if (platform::FileExists(p)) return p;
    }
    why = "library " + mapped + " not found";
    return {};
}

namespace {

// Relies on RaiseError not returning: the code after each failure uses path, h or fn without
// another check.
void* Bind(Routine* r, Runtime& rt) {
    if (r->extAddress) return r->extAddress;
    std::string why;
    std::string path = ResolveLibraryPath(r->extLibrary, rt.libraryFolders, why);
    if (path.empty()) RaiseError("Exception", "Could not call proc " + r->extFunction + ": " + why);
    void* h = nullptr;
    {
        auto& libs = Libraries();
        std::lock_guard<std::mutex> g(libs.lock);
        auto it = libs.handles.find(path);
        if (it != libs.handles.end()) h = it->second;
        else {
            // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later
            // call; RTLD_LOCAL keeps this library's symbols from satisfying those of libraries
            // loaded later. A failed load is not stored, so the next call tries again.
            h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                const char* e = dlerror();
                RaiseError("Exception", "Could not call proc " + r->extFunction + ": " + (e ? e : "cannot load " + path));
            }
            libs.handles[path] = h;
        }
    }
    void* fn = dlsym(h, r->extFunction.c_str());
    if (!fn) RaiseError("Exception", "Could not call proc " + r->extFunction + ": no such function in " + path);
    r->extAddress = fn;
    return fn;
}

}  // namespace

// On x86-64 the C convention passes the first six integer-class and the first eight
// floating-point arguments in registers of their own, independently of their order; a call with
// all of them filled therefore serves every signature the compiler lets through.
Value CallExternal(Routine* r, Runtime& rt, Value* args, int count) {
    void* fn = Bind(r, rt);
    std::int64_t ints[6] = {0, 0, 0, 0, 0, 0};
    double reals[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The two counters advance separately: parameters (Integer, Real, String) fill ints[0],
    // reals[0] and ints[1].
    int ni = 0, nr = 0;
    // Both vectors get their full size up front because ints holds raw pointers into them; growing
    // either one later could leave those pointers dangling. They must also outlive the call.
    std::vector<std::string> texts(static_cast<std::size_t>(count));
    std::vector<std::int64_t> cells(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const auto& pr = r->params[static_cast<std::size_t>(k)];
        Value& a = args[k];
        const Value& v = a.k == VK::Ref ? *a.r : a;
        if (pr.mode == Routine::ByVar) {
            // A var parameter is the address of a cell holding its value, written back afterwards.
            if (pr.type->kind == TK::Real) {
                double d = ToReal(v);
                std::memcpy(&cells[static_cast<std::size_t>(k)], &d, sizeof d);
            } else {
                cells[static_cast<std::size_t>(k)] = ToInt(v);
            }
            // Even a Real var parameter takes an integer slot, because what is passed is an
            // address.
            ints[ni++] = reinterpret_cast<std::int64_t>(&cells[static_cast<std::size_t>(k)]);
            continue;
        }
        switch (pr.type->kind) {
            case TK::Real: {
                double d = ToReal(v);
                // A C float travels in the low 32 bits of its register, so the float's bits are
                // placed in the low half of a double instead of being converted. 1.0 goes in as
                // 0x000000003F800000.
                if (pr.type->name == "single") {
                    float fl = static_cast<float>(d);
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &fl, sizeof fl);
                    std::memcpy(&d, &bits, sizeof d);
                }
                reals[nr++] = d;
                break;
            }
            case TK::String:
                texts[static_cast<std::size_t>(k)] = ToStr(v);
                ints[ni++] = reinterpret_cast<std::int64_t>(texts[static_cast<std::size_t>(k)].c_str());
                break;
            default: ints[ni++] = ToInt(v); break;
        }
    }
    Value result;
    const TypeDesc* rt_ = r->result;
    // The pointer type must match the result, as floating-point results come back in a different
    // register from integers and pointers, and a float fills only the low half of it.
    if (rt_ && rt_->kind == TK::Real && rt_->name == "single") {
        using F = float (*)(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, double,
                            double, double, double, double, double, double, double);
        float fl = reinterpret_cast<F>(fn)(ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], reals[0], reals[1],
                                           reals[2], reals[3], reals[4], reals[5], reals[6], reals[7]);
        result = Value::Real(fl);
    } else if (rt_ && rt_->kind == TK::Real) {
        using F = double (*)(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, double,
                             double, double, double, double, double, double, double);
        double d = reinterpret_cast<F>(fn)(ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], reals[0], reals[1],
                                           reals[2], reals[3], reals[4], reals[5], reals[6], reals[7]);
        result = Value::Real(d);
    } else {
        using F = std::int64_t (*)(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                   double, double, double, double, double, double, double, double);
        std::int64_t x = reinterpret_cast<F>(fn)(ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], reals[0],
                                                 reals[1], reals[2], reals[3], reals[4], reals[5], reals[6], reals[7]);
        // Without a result type the integer register holds nothing meaningful, so x is ignored.
        if (!rt_) result = Value();
        else if (rt_->kind == TK::String) {
            const char* s = reinterpret_cast<const char*>(x);
            result = Value::Str(s ? s : "");
        } else if (rt_->kind == TK::Boolean) result = Value::Bool((x & 0xFF) != 0);
        else if (rt_->kind == TK::Char) result = Value::Char(static_cast<unsigned char>(x));
        else result = Value::Int(NarrowInt(rt_->ik, x));
    }
    // Var arguments that are not references have no variable to receive the new value and are
    // skipped.
    for (int k = 0; k < count; ++k) {
        const auto& pr = r->params[static_cast<std::size_t>(k)];
        if (pr.mode != Routine::ByVar || args[k].k != VK::Ref) continue;
        // The callee may have written fewer than 8 bytes. If the cell held -1 and a 32-bit 5 was
        // stored, it now reads 0xFFFFFFFF00000005, and narrowing to the parameter's integer kind
        // drops the stale upper half.
        std::int64_t c = cells[static_cast<std::size_t>(k)];
        if (pr.type->kind == TK::Real) {
            double d;
            std::memcpy(&d, &c, sizeof d);
            *args[k].r = Value::Real(d);
        } else {
            *args[k].r = Value::Int(NarrowInt(pr.type->kind == TK::Integer ? pr.type->ik : IntKind::I64, c));
        }
    }
    return result;
}

}  // namespace script
