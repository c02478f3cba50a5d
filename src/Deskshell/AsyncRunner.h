#pragma once
// The run worker: runs queued actions on its own thread, newest first, and sends each reply to
// the calling page.
#include <memory>
#include <string>

#include "Deskshell/ActionReference.h"
#include "Deskshell/CallerContext.h"
#include "Deskshell/LifoWorker.h"

struct TTaskInfo {
    TActionObject* ActInstance = nullptr;
    PMethodInfo mthInfo = nullptr;
    std::unique_ptr<TCallerContext> aContext;
    const TCefActionReference* MetaclassType = nullptr;
};
using PTaskInfo = std::unique_ptr<TTaskInfo>;

class TAsyRunTask final : public TLifoWorker<PTaskInfo> {
public:
    // Not started: Start() begins the loop.
    static std::shared_ptr<TAsyRunTask> Create();

    // Queues the call (the worker owns the context from now on). Always true.
    bool AppendTask(TActionObject* ActInstance, PMethodInfo mthInfo, std::unique_ptr<TCallerContext> aContext,
                    const TCefActionReference* MetaclassType);

private:
    TAsyRunTask();
    void RunItem(PTaskInfo& task) override;
    void Ended() override;
};

// The process's run worker, made and started on first use.
TAsyRunTask& AsyncRunner();
// Asks the process's run worker, when there is one, to end (at shutdown).
void StopAsyncRunner();
