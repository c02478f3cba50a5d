/*
 * Carries out notices in the background. PostAsyncNotice puts the values into a caller context and
 * queues it, and RunItem then either fetches messages through the registry or takes the login text
 * from the context. Both ways end in a call of a function the page registered, repeated with
 * pauses until it is taken, the attempts run out or a stop is requested.
 */
#include "Deskshell/MessageWorker.h"

#include <mutex>

#include "Deskshell/ActionRegistry.h"
#include "Deskshell/FillJsCallerInf.h"
#include "Deskshell/FrameworkClient.h"

namespace {

// The text of the first argument of the call, "" when it has none.
std::string FirstParam(TCallerContext& context, bool* present = nullptr) {
    TIntfPtr<IJsCallerInf> params = context.JsCaller();
    bool has = params->FunCount() > 0;
    // Lets a caller tell a missing argument from an empty one, as both return "".
    if (present) *present = has;
    return has ? std::string(params->GetFunParamValue(0)) : std::string();
}

}  // namespace

TAsyGetMessage::TAsyGetMessage(TActionRegistry& registry) : TLifoWorker(500, 500), FRegistry(registry) {}

// The constructor is private, so std::make_shared could not reach it.
std::shared_ptr<TAsyGetMessage> TAsyGetMessage::Create(TActionRegistry& registry) {
    return std::shared_ptr<TAsyGetMessage>(new TAsyGetMessage(registry));
}

bool TAsyGetMessage::AppendTask(std::unique_ptr<TCallerContext> aContext, TNotifyType aNotifyType) {
    QuietLog("TAsyGetMessage 添加成功");
    Push(TAsyncNotice{aNotifyType, std::move(aContext)});
    return true;
}

// Exceptions end here, so a failed notice does not break into the worker's loop. The context is
// released after success and failure alike.
void TAsyGetMessage::RunItem(TAsyncNotice& notice) {
    try {
        if (notice.Kind == NTMsg)
            FetchAndNotify(notice);
        else if (notice.Kind == NTUser)
            NotifyUser(notice);
    } catch (const std::exception& e) {
        QuietLog("异步通知时异常:%s", e.what());
    } catch (...) {
        QuietLog("异步通知时异常:%s", "?");
    }
    notice.aContext.reset();
}

void TAsyGetMessage::FetchAndNotify(TAsyncNotice& notice) {
    QuietLog("同步拉消息开始！");
    std::string json, first;
    // A context that went to the run worker is no longer the notice's.
    if (FRegistry.CallActionFun("msg.SynFetchMsg", notice.aContext) == CLSync && notice.aContext)
        json = notice.aContext->sRetValue;
    // An empty result or "[]" is too short to announce. A true value also implies that the context
    // is still here, which the next line relies on.
    bool notify = json.size() > 5;
    if (notify) first = FirstParam(*notice.aContext);
    QuietLog("同步拉消息结束！");
    // The messages are fetched once and only the call is repeated. With 20 attempts and 1000 ms
    // after each failure, a page that never registers the function occupies the worker for about
    // 20 seconds.
    for (int attempt = 0; notify && attempt < kNotifyAttempts && !StopRequested(); ++attempt) {
        QuietLog("消息通知开始[%s]！", first);
        if (FrameworkClient().JsCaller().CallRegisterFun("MessageNotify", Consts(first, json))) {
            QuietLog("消息通知已送达[%s]！", first);
            return;
        }
        QuietLog("未找到消息通知函数，稍候重试！");
        Pause(kRetryPauseMs);
    }
}

void TAsyGetMessage::NotifyUser(TAsyncNotice& notice) {
    bool present = false;
    std::string text = FirstParam(*notice.aContext, &present);
    if (!present) return;
    for (int attempt = 0; attempt < kNotifyAttempts && !StopRequested(); ++attempt) {
        // Only the length is logged, while the message path logs its first argument in full.
        QuietLog("用户登录通知开始[len=%d]！", static_cast<std::int32_t>(text.size()));
        if (FrameworkClient().JsCaller().CallRegisterFun("UserLoginNotify", Consts(text))) {
            QuietLog("用户登录通知已送达！");
            return;
        }
        QuietLog("未找到用户登录通知函数，稍候重试！");
        Pause(kRetryPauseMs);
    }
}

TAsyGetMessage& MessageWorker() {
    static std::mutex lock;
    // Made with new and not deleted, so no static destructor takes the worker away at process
    // exit. The lock is held over Start() too, so no caller gets a worker that is not started.
    static std::shared_ptr<TAsyGetMessage>* worker = nullptr;
    std::lock_guard<std::mutex> g(lock);
    if (!worker) {
        worker = new std::shared_ptr<TAsyGetMessage>(TAsyGetMessage::Create(ActionRegistry()));
        (*worker)->Start();
    }
    return **worker;
}

bool PostAsyncNotice(TAsyGetMessage& worker, const std::string& name, TNotifyType kind, const TConstArray& values) {
    bool added = false;
    try {
        TIntfPtr<IAppContext> context = FrameworkClient().GetAppContext();
        auto caller = std::make_unique<TCallerContext>(context.get());
        FillJsCallerInf(caller->JsCaller().get(), values);
        // From here the queue owns the context and `caller` is empty. An exception before this
        // point leaves `added` false, which the caller sees as a failed post.
        added = worker.AppendTask(std::move(caller), kind);
    } catch (const std::exception& e) {
        QuietLog("添加异步执行[%s]时异常:%s", name, e.what());
    }
    if (added)
        QuietLog("添加异步执行[%s]成功", name);
    else
        QuietLog("添加异步执行[%s]失败！", name);
    return added;
}

bool PostAsyncNotice(const std::string& name, TNotifyType kind, const TConstArray& values) {
    return PostAsyncNotice(MessageWorker(), name, kind, values);
}
