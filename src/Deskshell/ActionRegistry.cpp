/*
 * Takes a "namespace.function" name apart and sends the call to its target. A library file beside
 * the program comes first and is reached through the "app" namespace's DllFun; otherwise the
 * namespace's registered reference runs the action. Classes are collected by DeclareActionClass
 * and must all be declared before InitAllModules copies them into the map. The values form builds
 * a caller context and then uses the context form, so both follow the same route.
 */
#include "Deskshell/ActionRegistry.h"

#include "Deskshell/AsyncRunner.h"
#include "Deskshell/FillJsCallerInf.h"
#include "Deskshell/FrameworkClient.h"
#include "Deskshell/HostFolder.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"

namespace {

// What Trim removes: blanks and control characters.
constexpr char kBlanks[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"
                           "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20";

// Libraries of the system itself, never reached as a namespace library: calling their exports
// with a call context would be calling them with the wrong arguments.
constexpr const char* kOwnLibraries[] = {"Hostcore", "libcef", "cvengine", "CvAccount", "CvPNSApi", "CvWebLogin",
                                         "CvNative", "Rkgate", "WexAppAPI", "WexAppSafeguard", "Zentrove"};

// Only ASCII letters, digits and underscores pass, so a namespace with a dot, a colon or a path
// separator never becomes part of a file name.
bool IsPlainIdentifier(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

// Created on first use, so units can declare classes during static initialisation in whatever
// order they are linked. It is never destroyed.
std::vector<TActionClassDecl>& ActionClasses() {
    static auto* classes = new std::vector<TActionClassDecl>();
    return *classes;
}

void DeclareActionClass(TActionClassDecl decl) { ActionClasses().push_back(std::move(decl)); }

// Only the first dot separates: " sys . Enc.x " gives "sys" and "Enc.x". On failure the outputs
// may be partly filled, as ".x" leaves "x" in aFunction, so callers must go by the result.
bool SplitActionName(const std::string& name, std::string& aNamespace, std::string& aFunction) {
    aNamespace.clear();
    aFunction.clear();
    auto dot = name.find('.');
    if (dot == std::string::npos) return false;
    std::string_view whole(name);
    aNamespace = std::string(platform::TrimChars(whole.substr(0, dot), kBlanks));
    aFunction = std::string(platform::TrimChars(whole.substr(dot + 1), kBlanks));
    return !aNamespace.empty() && !aFunction.empty();
}

// The lambda delays AsyncRunner() until a call is actually queued.
TActionRegistry::TActionRegistry() : FRunWorker([]() -> TAsyRunTask& { return AsyncRunner(); }) {}

void TActionRegistry::InitAllModules(const std::vector<TActionClassDecl>& classes) {
    for (const TActionClassDecl& decl : classes) {
        if (decl.NameSpace.empty()) continue;
        auto reference = std::make_unique<TCefActionReference>(decl.NameSpace, decl);
        for (const TActionMethodDecl& m : decl.Methods)
            reference->AddActionMethod(m.Method.empty() ? m.RealName : m.Method, m.RealName, m.MType, m.Handler);
        // A second class with the same namespace is dropped whole; its actions are not merged into
        // the first.
        RegisterActionReference(decl.NameSpace, std::move(reference));
    }
}

bool TActionRegistry::RegisterActionReference(const std::string& aNamespace,
                                              std::unique_ptr<TCefActionReference> reference) {
    return FlstActions.emplace(aNamespace, std::move(reference)).second;
}

TCefActionReference* TActionRegistry::FindActionReference(const std::string& aNamespace) const {
    auto it = FlstActions.find(aNamespace);
    return it == FlstActions.end() ? nullptr : it->second.get();
}

// The reserved names are compared without regard to case, so "LIBCEF" is refused like "libcef".
// The disk is checked on every call, so a library added while the program runs is found at the
// next one.
std::string TActionRegistry::NamespaceLibrary(const std::string& aNamespace) const {
    if (!IsPlainIdentifier(aNamespace)) return {};
    for (const char* own : kOwnLibraries)
        if (platform::SameTextAscii(aNamespace, own)) return {};
    std::string file = HostProgramFolder() + platform::MapFileName(aNamespace + ".dll");
    return platform::FileExists(file) ? file : std::string();
}

TCurrentCallerType TActionRegistry::CallActionFun(const std::string& sAction, std::unique_ptr<TCallerContext>& aContext) {
    std::string ns, fn;
    if (!SplitActionName(sAction, ns, fn)) return CLError;
    // A library takes the whole namespace: if "demo.dll" exists, "demo.Run" goes there even when a
    // class "demo" is registered. Without a context this route is closed, because the path and
    // function name travel in the context's parameters.
    std::string library = aContext ? NamespaceLibrary(ns) : std::string();
    if (!library.empty()) {
        TIntfPtr<IControlParamsInf> params = aContext->ControlParams();
        params->SetParamValue("path", library.c_str());
        params->SetParamValue("funName", fn.c_str());
        TCefActionReference* app = FindActionReference("app");
        // DllFun runs under its own declared type, so a library call can be queued like another
        // action, and aContext may then be empty on return.
        return app ? app->CallActionFun("DllFun", aContext, FRunWorker) : CLError;
    }
    TCefActionReference* reference = FindActionReference(ns);
    return reference ? reference->CallActionFun(fn, aContext, FRunWorker) : CLError;
}

TCurrentCallerType TActionRegistry::CallActionFun(const std::string& sAction, const TConstArray& Args,
                                                  std::string& reply) {
    reply.clear();
    try {
        TIntfPtr<IAppContext> context = FrameworkClient().GetAppContext();
        // Declared after context, so it is destroyed first, while the application context it was
        // built on is still held.
        auto caller = std::make_unique<TCallerContext>(context.get());
        FillJsCallerInf(caller->JsCaller().get(), Args);
        TCurrentCallerType result = CallActionFun(sAction, caller);
        // The reply is copied out here because the caller context ends with this block.
        if (result == CLSync && caller) reply = caller->sRetValue;
        return result;
    } catch (const std::exception& e) {
        QuietLog("CallActionFun 异常：%s", e.what());
        return CLError;
    }
}

// The call's result is discarded, so a failed call and an action with an empty reply look the
// same; use the form above to tell them apart.
std::string TActionRegistry::ActionReply(const std::string& sAction, const TConstArray& Args) {
    std::string reply;
    CallActionFun(sAction, Args, reply);
    return reply;
}

// Never destroyed, so the method and object pointers held by queued tasks stay valid while the
// process shuts down.
TActionRegistry& ActionRegistry() {
    static auto* registry = new TActionRegistry();
    return *registry;
}
