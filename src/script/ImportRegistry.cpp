// Registry: TRegistry over the registry store (the current user's and the machine's hive).
#include <memory>

#include "platform/Error.h"
#include "platform/Registry.h"
#include "script/Imports.h"
#include "script/Runtime.h"

namespace script {

namespace {

// The roots that Store() can map to a hive. They are held in 64 bits so they stay positive
// (0x80000001 is 2147483649) and compare equal to what scripts pass in.
constexpr std::int64_t kCurrentUser = 0x80000001;
constexpr std::int64_t kLocalMachine = 0x80000002;

const Value& D(const Value& v) { return v.k == VK::Ref ? *v.r : v; }
std::string S(const Value& v) { return ToStr(D(v)); }

// State of one script registry object: a root and a path below it. No store handle is kept; each
// operation builds one through Store(), so a changed root takes effect at the next call.
struct RegistryObj : NativeObj {
    std::int64_t root = kCurrentUser;
    std::string current;  // the open key, "" when none
    bool open = false;

    // Maps the root to a hive. The RootKey setter accepts any number, so an unsupported root is
    // reported here, on first use. The function relies on RaiseError not returning.
    platform::Registry Store() const {
        if (root == kCurrentUser) return platform::Registry(platform::RegHive::CurrentUser);
        if (root == kLocalMachine) return platform::Registry(platform::RegHive::LocalMachine);
        RaiseError("ERegistryException", "Root key " + std::to_string(root) + " is not available on this system");
    }
    // A key starting with "\" is from the root, otherwise below the open key.
    std::string Path(const std::string& key) const {
        // With "Software\App" open, "\Other" gives "Other", without the leading backslash that
        // marked it as absolute.
        if (!key.empty() && key[0] == '\\') return key.substr(1);
        if (current.empty()) return key;
        if (key.empty()) return current;
        // With "Software\App" open, "Sub" gives "Software\App\Sub". The checks above keep an empty
        // part from leaving a stray backslash at either end.
        return current + "\\" + key;
    }
};

// The cast is unchecked, so o must be an object made by TRegistry.Create.
RegistryObj* RG(NativeObj* o) { return static_cast<RegistryObj*>(Alive(o)); }

// Store failures become the script's registry errors.
template <class F>
Value Store(F f) {
    // f runs before this function returns, so callers may capture their locals by reference. They
    // call RegistryObj::Store inside f so that a failure to reach the hive is translated as well.
    try {
        return f();
    } catch (const ECorvane& e) {
        RaiseError("ERegistryException", e.what());
    }
}

PropInfo Prop(const std::string& name, const std::string& type, MethodFn get, MethodFn set = nullptr) {
    return PropInfo{name, std::move(get), std::move(set), {}, type};
}

// The handlers share one pattern: convert the arguments first, then do the store work inside the
// Store template. Conversion errors therefore stay as they are, and store failures reach the
// script as ERegistryException.
ImportSet* MakeRegistry() {
    auto* s = new ImportSet;
    // Scripts can name all four roots, but Store() raises an error for HKEY_CLASSES_ROOT and
    // HKEY_USERS when such a root is used.
    s->AddConst("HKEY_CLASSES_ROOT", Value::Int(0x80000000), "cardinal");
    s->AddConst("HKEY_CURRENT_USER", Value::Int(kCurrentUser), "cardinal");
    s->AddConst("HKEY_LOCAL_MACHINE", Value::Int(kLocalMachine), "cardinal");
    s->AddConst("HKEY_USERS", Value::Int(0x80000003), "cardinal");
    s->AddConst("KEY_READ", Value::Int(0x20019), "cardinal");
    s->AddConst("KEY_WRITE", Value::Int(0x20006), "cardinal");
    s->AddConst("KEY_ALL_ACCESS", Value::Int(0xF003F), "cardinal");
    auto* c = s->AddClass("TRegistry", "TObject");
    // The optional argument is accepted but has no effect. A new object starts at the current
    // user's root with no key open.
    c->methods.push_back(Method("Create", 0, 1, "", [](Runtime&, NativeObj*, Value*, int) {
        auto* o = new RegistryObj;
        o->cls = RegistryUnit().FindClass("tregistry");
        return Value::Heap(VK::Obj, o);
    }, {{"cardinal", false}}));
    c->methods.back().isConstructor = true;
    c->props.push_back(Prop("RootKey", "cardinal", [](Runtime&, NativeObj* o, Value*, int) { return Value::Int(RG(o)->root); },
                            [](Runtime&, NativeObj* o, Value* a, int) {
                                RG(o)->root = ToInt(D(a[0]));
                                // The open path belonged to the previous root, so it is dropped;
                                // otherwise later calls would look for the same path in another
                                // hive.
                                RG(o)->current.clear();
                                RG(o)->open = false;
                                return Value();
                            }));
    // Access is fixed: reads give the KEY_ALL_ACCESS value and writes are ignored, so scripts that
    // set it still run.
    c->props.push_back(Prop("Access", "cardinal", [](Runtime&, NativeObj*, Value*, int) { return Value::Int(0xF003F); },
                            [](Runtime&, NativeObj*, Value*, int) { return Value(); }));
    c->props.push_back(Prop("CurrentPath", "string", [](Runtime&, NativeObj* o, Value*, int) { return Value::Str(RG(o)->current); }));
    auto& m = c->methods;
    // The key is resolved against the one already open, so opening "Software" and then "App" ends
    // at "Software\App". To start from the root again, a script uses a leading backslash or
    // CloseKey.
    m.push_back(Method("OpenKey", 2, 2, "boolean", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string path = r->Path(S(a[0]));
        bool create = ToBool(D(a[1]));
        return Store([&] {
            auto reg = r->Store();
            if (!reg.KeyExists(path)) {
                if (!create) return Value::Bool(false);
                reg.CreateKey(path);
            }
            // The state changes after the key is known to exist. If the key is missing and not
            // created, or the store fails, the previously open key stays current.
            r->current = path;
            r->open = true;
            return Value::Bool(true);
        });
    }));
    // Behaves like OpenKey without creation: a missing key gives false and leaves the current key
    // as it was.
    m.push_back(Method("OpenKeyReadOnly", 1, 1, "boolean", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string path = r->Path(S(a[0]));
        return Store([&] {
            if (!r->Store().KeyExists(path)) return Value::Bool(false);
            r->current = path;
            r->open = true;
            return Value::Bool(true);
        });
    }));
    m.push_back(Method("CloseKey", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) {
        // With an empty path, relative keys resolve from the root again.
        RG(o)->current.clear();
        RG(o)->open = false;
        return Value();
    }));
    // Creates the key without opening it, so the current path is unchanged. Failure shows as a
    // script error, never as false.
    m.push_back(Method("CreateKey", 1, 1, "boolean", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string path = r->Path(S(a[0]));
        return Store([&] {
            r->Store().CreateKey(path);
            return Value::Bool(true);
        });
    }));
    m.push_back(Method("DeleteKey", 1, 1, "boolean", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string path = r->Path(S(a[0]));
        return Store([&] { return Value::Bool(r->Store().DeleteKey(path)); });
    }));
    m.push_back(Method("KeyExists", 1, 1, "boolean", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string path = r->Path(S(a[0]));
        return Store([&] { return Value::Bool(r->Store().KeyExists(path)); });
    }));
    // Tests presence alone, so a value of any type that the store can read counts.
    m.push_back(Method("ValueExists", 1, 1, "boolean", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string name = S(a[0]);
        return Store([&] { return Value::Bool(r->Store().ReadValue(r->current, name).has_value()); });
    }));
    m.push_back(Method("DeleteValue", 1, 1, "boolean", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string name = S(a[0]);
        return Store([&] { return Value::Bool(r->Store().DeleteValue(r->current, name)); });
    }));
    m.push_back(Method("ReadString", 1, 1, "string", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string name = S(a[0]);
        return Store([&] {
            auto v = r->Store().ReadValue(r->current, name);
            // A missing value reads as an empty string, while one of another type is an error.
            // Scripts that must tell missing from empty need ValueExists.
            if (!v) return Value::Str("");
            if (v->type != platform::RegType::String) RaiseError("ERegistryException", "Invalid data type for '" + name + "'");
            return Value::Str(v->text);
        });
    }));
    // Shared by ReadInteger and ReadBool. Unlike ReadString it treats a missing value as an error.
    // It has no error translation of its own, so it must be called inside the Store template.
    auto readNumber = [](RegistryObj* r, const std::string& name) -> std::int64_t {
        auto v = r->Store().ReadValue(r->current, name);
        if (!v || v->type != platform::RegType::DWord) RaiseError("ERegistryException", "Invalid data type for '" + name + "'");
        // The stored number is unsigned, and going through 32 signed bits restores negatives:
        // 0xFFFFFFFF reads as -1.
        return static_cast<std::int32_t>(v->number);
    };
    // readNumber is captured by value because this handler outlives MakeRegistry, where it is a
    // local.
    m.push_back(Method("ReadInteger", 1, 1, "integer", [readNumber](Runtime&, NativeObj* o, Value* a, int) {
        std::string name = S(a[0]);
        return Store([&] { return Value::Int(readNumber(RG(o), name)); });
    }));
    m.push_back(Method("ReadBool", 1, 1, "boolean", [readNumber](Runtime&, NativeObj* o, Value* a, int) {
        std::string name = S(a[0]);
        return Store([&] { return Value::Bool(readNumber(RG(o), name) != 0); });
    }));
    m.push_back(Method("WriteString", 2, 2, "", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string name = S(a[0]), value = S(a[1]);
        return Store([&] {
            r->Store().WriteString(r->current, name, value);
            return Value();
        });
    }));
    // Reuses the handler of the entry just before it. A method inserted between the two would
    // silently bind the wrong handler here.
    m.push_back(Method("WriteExpandString", 2, 2, "", m.back().fn));
    m.push_back(Method("WriteInteger", 2, 2, "", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string name = S(a[0]);
        // Keeps the low 32 bits, so -1 is stored as 0xFFFFFFFF, which ReadInteger turns back into
        // -1.
        auto value = static_cast<std::uint32_t>(ToInt(D(a[1])));
        return Store([&] {
            r->Store().WriteDWord(r->current, name, value);
            return Value();
        });
    }));
    m.push_back(Method("WriteBool", 2, 2, "", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        std::string name = S(a[0]);
        bool value = ToBool(D(a[1]));
        return Store([&] {
            // Stored as a number, which is the type ReadBool requires.
            r->Store().WriteDWord(r->current, name, value ? 1 : 0);
            return Value();
        });
    }));
    m.push_back(Method("GetKeyNames", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        Value list = D(a[0]);
        auto names = std::make_shared<std::vector<std::string>>();
        // All names are collected before the script's list is touched, so a store failure raises
        // an error and leaves the list unchanged. The value returned by Store carries nothing
        // here.
        Store([&] {
            *names = r->Store().SubKeyNames(r->current);
            return Value();
        });
        SetStringsItems(list, *names);
        return Value();
    }, {{"tstrings", false}}));
    m.push_back(Method("GetValueNames", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* r = RG(o);
        Value list = D(a[0]);
        std::vector<std::string> names;
        Store([&] {
            names = r->Store().ValueNames(r->current);
            return Value();
        });
        // Kept outside the Store call, so an error from filling the list is not reported as a
        // registry failure.
        SetStringsItems(list, names);
        return Value();
    }, {{"tstrings", false}}));
    m.push_back(Method("HasSubKeys", 0, 0, "boolean", [](Runtime&, NativeObj* o, Value*, int) {
        auto* r = RG(o);
        // Lists the subkeys of the current key, or of the root when none is open, and tests for an
        // empty result.
        return Store([&] { return Value::Bool(!r->Store().SubKeyNames(r->current).empty()); });
    }));
    s->units = {"Registry"};
    return s;
}

}  // namespace

const ImportSet& RegistryUnit() {
    // TRegistry.Create calls back into this function for its class. That works because handlers
    // run after the set has been built; a call from within MakeRegistry would re-enter the
    // initialization.
    static const ImportSet* s = MakeRegistry();
    return *s;
}

}  // namespace script
