#pragma once
// The declarations that make a class an action class: its namespace, and per handler the action
// name pages call, how it may run and its version. Written as one table per class:
//
//   TActionClassTable<TSys>("sys", "TSys")
//       .Method("Enc", &TSys::EncryptStr, "EncryptStr", actASync)
//       .Method("", &TSys::InitEnvironment, "InitEnvironment", actALL)
//       .Build();
//
// A handler takes the call (nullptr when the registry runs "InitEnvironment" at creation) and
// returns its reply as 8-bit text; the empty text is "no reply". Handlers run on the main thread
// or on a worker: an action object that keeps state guards its own fields with FStateLock, held
// only around the field access, never across a call into another action, a library or the
// framework (two objects calling each other would otherwise wait for each other).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TCallerContext;

enum TActionMethodType : std::uint8_t { actSync = 0, actASync = 1, actALL = 2 };

// Base of every action class.
class TActionObject {
public:
    virtual ~TActionObject() = default;

protected:
    std::recursive_mutex FStateLock;
};

using TActionHandler = std::function<std::string(TActionObject& self, TCallerContext* aContext)>;

// An action declaration on one handler.
struct TActionMethodDecl {
    std::string Method;       // the action name; empty: the handler's own name
    std::string RealName;     // the handler's name
    TActionMethodType MType = actSync;
    std::string Version = "1.0";
    TActionHandler Handler;
};

// The namespace declaration of one class, with its handlers' declarations in order.
struct TActionClassDecl {
    std::string NameSpace;
    std::string ClassName;
    std::function<std::unique_ptr<TActionObject>()> Create;
    std::vector<TActionMethodDecl> Methods;
};

template <class T>
class TActionClassTable {
public:
    TActionClassTable(std::string nameSpace, std::string className) {
        FDecl.NameSpace = std::move(nameSpace);
        FDecl.ClassName = std::move(className);
        FDecl.Create = [] { return std::unique_ptr<TActionObject>(new T()); };
    }
    TActionClassTable& Method(std::string method, std::string (T::*handler)(TCallerContext*), std::string realName,
                              TActionMethodType type, std::string version = "1.0") {
        FDecl.Methods.push_back({std::move(method), std::move(realName), type, std::move(version),
                                 [handler](TActionObject& self, TCallerContext* c) {
                                     return (static_cast<T&>(self).*handler)(c);
                                 }});
        return *this;
    }
    TActionClassDecl Build() const { return FDecl; }

private:
    TActionClassDecl FDecl;
};

// The program's action classes, in the order their units declared them (what the registry
// enumerates when it is built).
std::vector<TActionClassDecl>& ActionClasses();
// Adds a class at the end of ActionClasses().
void DeclareActionClass(TActionClassDecl decl);
