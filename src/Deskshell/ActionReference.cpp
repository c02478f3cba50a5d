/*
 * Looks up an action by name, makes the namespace's object on first need, and either runs the
 * handler on the calling thread or hands the call to the run worker. All actions must be added
 * before calls begin, since the table is read without a lock. Creation alone is guarded, by a
 * recursive lock and an atomic pointer that lets later calls skip it.
 */
#include "Deskshell/ActionReference.h"

#include "Deskshell/AsyncRunner.h"
#include "Deskshell/FrameworkClient.h"
#include "platform/CodePage.h"

namespace {

constexpr const char* kInitEnvironment = "InitEnvironment";

}  // namespace

TCefActionReference::TCefActionReference(std::string aNamespace, const TActionClassDecl& aMetaclassType)
    : FNamespace(std::move(aNamespace)), FClassName(aMetaclassType.ClassName), FCreate(aMetaclassType.Create) {}

// Replacing an entry destroys the old TMethodInfo, so a pointer obtained earlier from
// GetMethodInfo would dangle.
void TCefActionReference::AddActionMethod(const std::string& aMethod, const std::string& aName,
                                          TActionMethodType AType, TActionHandler handler) {
    auto info = std::make_unique<TMethodInfo>();
    info->sExportName = aMethod;
    info->sRealFunName = aName;
    info->ExeType = AType;
    info->Handler = std::move(handler);
    FlstMethods[aMethod] = std::move(info);
}

PMethodInfo TCefActionReference::GetMethodInfo(const std::string& aCallName) const {
    auto it = FlstMethods.find(aCallName);
    return it == FlstMethods.end() ? nullptr : it->second.get();
}

// The first test avoids the lock once the object is ready; the second catches a thread that waited
// while another one finished the work. If FCreate throws, nothing is stored and the next call
// tries again.
TActionObject* TCefActionReference::GetActInstance(bool bNeedCallInit) {
    if (TActionObject* ready = FReady.load(std::memory_order_acquire)) return ready;
    std::lock_guard<std::recursive_mutex> g(FInstanceLock);
    if (TActionObject* ready = FReady.load(std::memory_order_relaxed)) return ready;
    // Still being made on this thread: its InitEnvironment calls into its own namespace.
    if (FActInstance) return FActInstance.get();
    // Stored before InitEnvironment runs, so that a nested call on this thread finds this object
    // instead of making a second one.
    FActInstance = FCreate();
    if (bNeedCallInit) {
        PMethodInfo init = GetMethodInfo(kInitEnvironment);
        if (init && init->Handler) {
            try {
                init->Handler(*FActInstance, nullptr);
            } catch (const std::exception& e) {
                QuietLog("%s.InitEnvironment 异常：%s", FNamespace, e.what());
            }
        }
    }
    // Reached even when InitEnvironment threw, so a failed setup is not repeated. The release
    // store pairs with the acquire load above: a thread that sees the pointer also sees what the
    // setup wrote.
    FReady.store(FActInstance.get(), std::memory_order_release);
    return FActInstance.get();
}

TCurrentCallerType TCefActionReference::CallActionFun(const std::string& aFunName,
                                                      std::unique_ptr<TCallerContext>& aContext,
                                                      const TRunWorkerSource& runWorker) {
    PMethodInfo info = GetMethodInfo(aFunName);
    if (!info || info->sRealFunName.empty() || !info->Handler) return CLError;
    bool isInit = platform::SameTextAscii(aFunName, kInitEnvironment);
    // When the call is InitEnvironment itself, creation skips it; otherwise a first call would run
    // it twice.
    TActionObject* obj = GetActInstance(!isInit);
    // Only actASync is queued; actALL runs at once, as does any call without a context or with
    // call number 0. The task receives plain pointers to the object and the method entry, so both
    // must outlive it.
    if (info->ExeType == actASync && aContext && aContext->iCallerParam()->CallerNO() != 0) {
        runWorker().AppendTask(obj, info, std::move(aContext), this);
        return CLAsync;
    }
    std::string reply = info->Handler(*obj, aContext.get());
    // The handler has run, but its reply is dropped and the caller is told that no action
    // answered.
    if (isInit) return CLError;
    if (aContext && !reply.empty()) aContext->sRetValue = std::move(reply);
    return CLSync;
}
