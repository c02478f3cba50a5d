#pragma once
// What import units give the compiler: routines, classes with methods and properties,
// constants and type names. Types of results are named ("string", "tstrings", "" = none).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/Value.h"

namespace script {

class Runtime;

using NativeFn = std::function<Value(Runtime& rt, Value* args, int count)>;
using MethodFn = std::function<Value(Runtime& rt, NativeObj* self, Value* args, int count)>;

struct ParamDecl {
    std::string type;   // type name, "" = any value
    bool byRef = false; // var / out parameter
};

struct RoutineInfo {
    std::string name;
    NativeFn fn;
    std::vector<ParamDecl> params;
    int minArgs = 0;
    int maxArgs = 0;         // -1 = any number
    std::string result;      // "" = procedure
};

struct MethodInfo {
    std::string name;
    MethodFn fn;
    std::vector<ParamDecl> params;
    int minArgs = 0;
    int maxArgs = 0;
    std::string result;
    bool isConstructor = false;  // called on the class; self is null, answers the new object
};

struct PropInfo {
    std::string name;
    MethodFn get;        // args: the indexes
    MethodFn set;        // args: the indexes, then the value
    std::vector<std::string> indexTypes;
    std::string type;
};

struct ClassInfo {
    std::string name;
    const ClassInfo* parent = nullptr;
    std::vector<MethodInfo> methods;
    std::vector<PropInfo> props;
    std::string defaultProp;  // lower case

    bool InheritsFrom(const ClassInfo* other) const {
        for (auto* c = this; c; c = c->parent)
            if (c == other) return true;
        return false;
    }
    const MethodInfo* FindMethod(const std::string& lowerName) const;
    const PropInfo* FindProp(const std::string& lowerName) const;
    const PropInfo* DefaultProp() const;
};

struct ConstInfo {
    std::string name;
    Value value;
    std::string type;
};

// A set of imports; the compiler looks names up in every set it is given.
class ImportSet {
public:
    ClassInfo* AddClass(const std::string& name, const std::string& parentName);
    void AddRoutine(RoutineInfo r);
    // A routine of fixed arity whose parameters are all by value.
    void AddFn(const std::string& name, int minArgs, int maxArgs, const std::string& result, NativeFn fn);
    void AddConst(const std::string& name, Value v, const std::string& type);
    void AddTypeAlias(const std::string& name, const std::string& target);
    // An enumeration type; its values become constants.
    void AddEnum(const std::string& name, const std::vector<std::string>& values);

    const ClassInfo* FindClass(const std::string& lowerName) const;
    const RoutineInfo* FindRoutine(const std::string& lowerName) const;
    const ConstInfo* FindConst(const std::string& lowerName) const;

    std::map<std::string, std::unique_ptr<ClassInfo>> classes;  // lower-case keys
    std::map<std::string, RoutineInfo> routines;
    std::map<std::string, ConstInfo> consts;
    std::map<std::string, std::string> aliases;                 // lower name -> target name
    std::map<std::string, std::vector<std::string>> enums;
    std::vector<std::string> units;                             // unit names accepted in `uses`
    bool useCore = true;  // parents may come from the core classes (TObject, Exception)
};

// Builds a method entry.
MethodInfo Method(const std::string& name, int minArgs, int maxArgs, const std::string& result, MethodFn fn,
                  std::vector<ParamDecl> params = {});
// Checks that self is alive; a freed object is a runtime error.
NativeObj* Alive(NativeObj* self);

}  // namespace script
