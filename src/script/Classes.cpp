/*
 * Fills the name tables of an import set and answers look-ups in them. The adding functions fold
 * names to lower case for the map keys, while class, routine and constant entries keep their
 * spelling; the finding functions don't fold their argument, so callers must pass it in lower
 * case. Member look-ups climb the parent links set when a class is added, so a parent has to be
 * registered before its descendants.
 */
#include "script/Classes.h"

#include "platform/CodePage.h"
#include "script/Ast.h"

namespace script {

const MethodInfo* ClassInfo::FindMethod(const std::string& lowerName) const {
    // The nearest class wins, so a method redeclared in a descendant hides its ancestor's. The
    // result points into the methods vector and dangles once that vector reallocates.
    for (auto* c = this; c; c = c->parent)
        for (auto& m : c->methods)
            if (platform::LowerAscii(m.name) == lowerName) return &m;
    return nullptr;
}

const PropInfo* ClassInfo::FindProp(const std::string& lowerName) const {
    for (auto* c = this; c; c = c->parent)
        for (auto& p : c->props)
            if (platform::LowerAscii(p.name) == lowerName) return &p;
    return nullptr;
}

const PropInfo* ClassInfo::DefaultProp() const {
    for (auto* c = this; c; c = c->parent)
        if (!c->defaultProp.empty()) return FindProp(c->defaultProp);
    // The search for the property restarts at this class, so a descendant's redeclaration is used
    // even when an ancestor named the default.
    return nullptr;
}

ClassInfo* ImportSet::AddClass(const std::string& name, const std::string& parentName) {
    auto c = std::make_unique<ClassInfo>();
    c->name = name;
    if (!parentName.empty()) {
        c->parent = FindClass(platform::LowerAscii(parentName));
        if (!c->parent && useCore) c->parent = FindExceptionClass(parentName);
    }
    auto* raw = c.get();
    // The map owns the class, whose address stays stable as others are added; adding the same name
    // again destroys the earlier one.
    classes[platform::LowerAscii(name)] = std::move(c);
    return raw;
}

void ImportSet::AddRoutine(RoutineInfo r) {
    auto key = platform::LowerAscii(r.name);
    routines[key] = std::move(r);
}

void ImportSet::AddFn(const std::string& name, int minArgs, int maxArgs, const std::string& result, NativeFn fn) {
    RoutineInfo r;
    r.name = name;
    r.fn = std::move(fn);
    r.minArgs = minArgs;
    r.maxArgs = maxArgs;
    r.result = result;
    AddRoutine(std::move(r));
}

void ImportSet::AddConst(const std::string& name, Value v, const std::string& type) {
    consts[platform::LowerAscii(name)] = ConstInfo{name, std::move(v), type};
}

void ImportSet::AddTypeAlias(const std::string& name, const std::string& target) {
    aliases[platform::LowerAscii(name)] = platform::LowerAscii(target);
}

void ImportSet::AddEnum(const std::string& name, const std::vector<std::string>& values) {
    enums[platform::LowerAscii(name)] = values;
    // Ordinals follow list order from 0: the third value becomes the constant 2.
    for (std::size_t n = 0; n < values.size(); ++n) AddConst(values[n], Value::Int(static_cast<std::int64_t>(n)), name);
}

const ClassInfo* ImportSet::FindClass(const std::string& lowerName) const {
    auto it = classes.find(lowerName);
    return it == classes.end() ? nullptr : it->second.get();
}

const RoutineInfo* ImportSet::FindRoutine(const std::string& lowerName) const {
    auto it = routines.find(lowerName);
    return it == routines.end() ? nullptr : &it->second;
}

const ConstInfo* ImportSet::FindConst(const std::string& lowerName) const {
    auto it = consts.find(lowerName);
    return it == consts.end() ? nullptr : &it->second;
}

MethodInfo Method(const std::string& name, int minArgs, int maxArgs, const std::string& result, MethodFn fn,
                  std::vector<ParamDecl> params) {
    MethodInfo m;
    m.name = name;
    m.fn = std::move(fn);
    m.minArgs = minArgs;
    m.maxArgs = maxArgs;
    m.result = result;
    m.params = std::move(params);
    // isConstructor is still false here; a constructor's entry needs it set afterwards.
    return m;
}

NativeObj* Alive(NativeObj* self) {
    if (!self || self->freed) throw ScriptError("EAccessViolation", "Access violation: the object is nil or freed");
    return self;
}

}  // namespace script
