#pragma once
// The message worker: fetches messages in the background and tells the pages, and tells them
// when the login user changed, through the page functions they registered.
#include <cstdint>
#include <memory>
#include <string>

#include "Deskshell/CallerContext.h"
#include "Deskshell/LifoWorker.h"
#include "shared/ConstArray.h"

class TActionRegistry;

enum TNotifyType : std::uint8_t {
    NTMsg = 0,   // run msg.SynFetchMsg and hand its messages to "MessageNotify"
    NTUser = 1,  // hand the first value to "UserLoginNotify"
};

struct TAsyncNotice {
    TNotifyType Kind = NTMsg;
    std::unique_ptr<TCallerContext> aContext;
};

class TAsyGetMessage final : public TLifoWorker<TAsyncNotice> {
public:
    // Attempts at a page function that is not registered yet, one pause apart.
    static constexpr int kNotifyAttempts = 20;
    static constexpr std::int64_t kRetryPauseMs = 1000;

    // Not started: Start() begins the loop. Actions run through `registry`.
    static std::shared_ptr<TAsyGetMessage> Create(TActionRegistry& registry);

    // Queues the notice (the worker owns the context from now on). Always true.
    bool AppendTask(std::unique_ptr<TCallerContext> aContext, TNotifyType aNotifyType);

private:
    explicit TAsyGetMessage(TActionRegistry& registry);
    void RunItem(TAsyncNotice& notice) override;
    void FetchAndNotify(TAsyncNotice& notice);
    void NotifyUser(TAsyncNotice& notice);

    TActionRegistry& FRegistry;
};

// The process's message worker (over the host's registry), made and started on first use.
TAsyGetMessage& MessageWorker();

// Queues a notice with the values as its arguments; `name` only labels the log lines.
bool PostAsyncNotice(const std::string& name, TNotifyType kind, const TConstArray& values);
// The same onto a given worker.
bool PostAsyncNotice(TAsyGetMessage& worker, const std::string& name, TNotifyType kind, const TConstArray& values);
