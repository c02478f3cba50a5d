/*
 * Runs queued page actions on one worker thread and hands each result back to the page that asked.
 * AppendTask packs a call into a TTaskInfo and pushes it; the worker loop passes it to RunItem,
 * which calls the handler, sends the reply through the framework's JsCaller and frees the task.
 * AsyncRunner creates and starts the single worker under gRunnerLock, and StopAsyncRunner takes
 * the same lock.
 */
#include "Deskshell/AsyncRunner.h"

#include <mutex>

#include "Deskshell/FrameworkClient.h"

namespace {

std::mutex gRunnerLock;
// Held through a plain pointer that is not deleted here, so static destruction at exit does not
// destroy the worker.
std::shared_ptr<TAsyRunTask>* gRunner = nullptr;

}  // namespace

TAsyRunTask::TAsyRunTask() : TLifoWorker(100, 0) {}

// The constructor is private, so std::make_shared could not reach it.
std::shared_ptr<TAsyRunTask> TAsyRunTask::Create() { return std::shared_ptr<TAsyRunTask>(new TAsyRunTask()); }

bool TAsyRunTask::AppendTask(TActionObject* ActInstance, PMethodInfo mthInfo, std::unique_ptr<TCallerContext> aContext,
                             const TCefActionReference* MetaclassType) {
    QuietLog("异步任务添加:%s[%s]%s", mthInfo->sExportName, mthInfo->sRealFunName,
              MetaclassType ? MetaclassType->ClassName() : std::string());
    auto task = std::make_unique<TTaskInfo>();
    // ActInstance, mthInfo and MetaclassType are stored as bare pointers and must stay valid until
    // RunItem has finished; only the context is owned.
    task->ActInstance = ActInstance;
    task->mthInfo = mthInfo;
    task->aContext = std::move(aContext);
    task->MetaclassType = MetaclassType;
    Push(std::move(task));
    return true;
}

void TAsyRunTask::RunItem(PTaskInfo& task) {
    // These references point into the method info, not the task, so the log line after
    // task.reset() can still use them.
    const std::string& action = task->mthInfo->sExportName;
    const std::string& handler = task->mthInfo->sRealFunName;
    QuietLog("异步任务，获取到一个任务:%s[%s]", action, handler);
    TCallerContext& context = *task->aContext;
    try {
        QuietLog("异步任务执行:%s[%s]%s", action, handler,
                  task->MetaclassType ? task->MetaclassType->ClassName() : std::string());
        // The inner try covers the handler alone, so a throwing handler still reaches
        // CallJsFunction below, while the outer one catches a failure of the reply itself.
        try {
            context.sRetValue = task->mthInfo->Handler(*task->ActInstance, &context);
        } catch (const std::exception& e) {
            // The page still gets its (empty) answer.
            QuietLog("异步执行:%s[%s]时异常:%s", action, handler, e.what());
            context.sRetValue.clear();
        } catch (...) {
            QuietLog("异步执行:%s[%s]时异常:%s", action, handler, "?");
            context.sRetValue.clear();
        }
        // WebID picks the browser window and CallerNO the call within it that is being answered.
        IAppContext* call = context.iCallerParam();
        FrameworkClient().JsCaller().CallJsFunction(static_cast<platform::HWND>(call->WebID()), call->CallerNO(),
                                                    context.sRetValue);
    } catch (const std::exception& e) {
        QuietLog("异步执行:%s[%s]时异常:%s", action, handler, e.what());
    } catch (...) {
        QuietLog("异步执行:%s[%s]时异常:%s", action, handler, "?");
    }
    try {
        // Released only after the reply, because call and context point into the task.
        task.reset();
    } catch (const std::exception& e) {
        QuietLog("异步释放:%s[%s]时异常:%s", action, handler, e.what());
    }
}

void TAsyRunTask::Ended() { QuietLog("异步任务线程已退出！"); }

TAsyRunTask& AsyncRunner() {
    std::lock_guard<std::mutex> g(gRunnerLock);
    if (!gRunner) {
        gRunner = new std::shared_ptr<TAsyRunTask>(TAsyRunTask::Create());
        (*gRunner)->Start();
    }
    return **gRunner;
}

void StopAsyncRunner() {
    std::lock_guard<std::mutex> g(gRunnerLock);
    // Stopping never creates a worker: with no earlier AsyncRunner call there is nothing to do.
    if (gRunner) (*gRunner)->Stop();
}
