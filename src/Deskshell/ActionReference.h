#pragma once
// One namespace of the action registry: its class, its actions by exact name, and the one action
// object, made at the first call.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Deskshell/ActionDeclarations.h"
#include "Deskshell/CallerContext.h"

// The result of an action call.
enum TCurrentCallerType : std::uint8_t {
    CLError = 0,  // no action answered; the caller keeps the caller context
    CLSync = 1,   // answered now; the reply is in sRetValue
    CLAsync = 2,  // queued; the run worker owns the caller context from now on
};

struct TMethodInfo {
    std::string sExportName;   // the action name as pages call it
    std::string sRealFunName;  // the handler's name
    std::uint8_t ExeType = actSync;
    TActionHandler Handler;
};
using PMethodInfo = const TMethodInfo*;

class TAsyRunTask;
// Where queued calls go (the process's run worker unless the registry was told otherwise).
using TRunWorkerSource = std::function<TAsyRunTask&()>;

class TCefActionReference {
public:
    TCefActionReference(std::string aNamespace, const TActionClassDecl& aMetaclassType);
    TCefActionReference(const TCefActionReference&) = delete;
    TCefActionReference& operator=(const TCefActionReference&) = delete;

    const std::string& Namespace() const { return FNamespace; }
    const std::string& ClassName() const { return FClassName; }

    // A later action of the same name replaces the earlier one.
    void AddActionMethod(const std::string& aMethod, const std::string& aName, TActionMethodType AType,
                         TActionHandler handler);
    // Exact (case-sensitive) lookup; nullptr when there is none.
    PMethodInfo GetMethodInfo(const std::string& aCallName) const;
    // The namespace's one object, made on first use; a new object first runs "InitEnvironment"
    // (without a caller context) when bNeedCallInit. Other threads wait until it is ready.
    TActionObject* GetActInstance(bool bNeedCallInit);

    // Runs the action now, or queues it when it may run on the worker and the page gave a call
    // number (the context then moves to the worker). A handler's error reaches the caller.
    TCurrentCallerType CallActionFun(const std::string& aFunName, std::unique_ptr<TCallerContext>& aContext,
                                     const TRunWorkerSource& runWorker);

private:
    std::string FNamespace;
    std::string FClassName;
    std::function<std::unique_ptr<TActionObject>()> FCreate;
    std::map<std::string, std::unique_ptr<TMethodInfo>> FlstMethods;

    std::recursive_mutex FInstanceLock;         // creation and its InitEnvironment
    std::unique_ptr<TActionObject> FActInstance;  // under FInstanceLock
    std::atomic<TActionObject*> FReady{nullptr};  // published once InitEnvironment is over
};
