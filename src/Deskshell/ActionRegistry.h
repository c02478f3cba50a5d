#pragma once
// The host's actions by name: "namespace.function". A call goes to a library named after the
// namespace when one lies beside the program, else to the registered action classes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Deskshell/ActionDeclarations.h"
#include "Deskshell/ActionReference.h"
#include "Deskshell/CallerContext.h"
#include "shared/ConstArray.h"

// Splits at the first "."; both parts trimmed. True only when both are non-empty.
bool SplitActionName(const std::string& name, std::string& aNamespace, std::string& aFunction);

class TActionRegistry {
public:
    TActionRegistry();
    TActionRegistry(const TActionRegistry&) = delete;
    TActionRegistry& operator=(const TActionRegistry&) = delete;

    // Registers every class with a namespace, in order: the first class of a namespace keeps it;
    // within a class a later action of the same name replaces the earlier one. Done once, before
    // any worker runs; the registry is only read afterwards.
    void InitAllModules(const std::vector<TActionClassDecl>& classes = ActionClasses());
    // False (and the reference is dropped) when the namespace is already registered.
    bool RegisterActionReference(const std::string& aNamespace, std::unique_ptr<TCefActionReference> reference);
    TCefActionReference* FindActionReference(const std::string& aNamespace) const;

    // The context form. CLAsync: the worker took the caller context (aContext is empty then).
    // A handler's error reaches the caller.
    TCurrentCallerType CallActionFun(const std::string& sAction, std::unique_ptr<TCallerContext>& aContext);
    // The values form, for host code: a new context (call number 0, so the action runs now) with
    // the values as its arguments. The reply is empty unless an action answered; errors are
    // logged, never thrown.
    TCurrentCallerType CallActionFun(const std::string& sAction, const TConstArray& Args, std::string& reply);
    // The same, answering only the reply.
    std::string ActionReply(const std::string& sAction, const TConstArray& Args = {});

    // Tests: queued calls go to this worker instead of the process's run worker.
    void SetRunWorkerSource(TRunWorkerSource source) { FRunWorker = std::move(source); }

private:
    // The namespace library beside the program, when the namespace can name one; "" otherwise.
    std::string NamespaceLibrary(const std::string& aNamespace) const;

    std::map<std::string, std::unique_ptr<TCefActionReference>> FlstActions;
    TRunWorkerSource FRunWorker;
};

// The host's registry (the context object's), made on first use and never released.
TActionRegistry& ActionRegistry();
