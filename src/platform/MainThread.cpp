/*
 * Hands functions to the main thread as Call items in its queue. RunOnMainThread attaches a
 * SendState and waits on it; QueueOnMainThread attaches nothing and leaves.
 */
#include "platform/MainThread.h"

#include "platform/MessageLoop.h"
#include "platform/ThreadQueue.h"

namespace platform {

using namespace detail;

void RunOnMainThread(const std::function<void()>& fn) {
    // Waiting here for the thread's own queue would gain nothing, so the call is direct.
    if (IsMainThread()) {
        fn();
        return;
    }
    auto state = std::make_shared<SendState>();
    state->waiter = CurrentQueue();
    QueueItem item;
    item.kind = QueueItem::Kind::Call;
    item.call = fn;
    item.reply = state;
    MainQueue()->PushSent(std::move(item));
    // The acquire load of `done` comes before the read of `exception`.
    state->waiter->WaitServing([&] { return state->done.load(std::memory_order_acquire); }, -1, -1);
    if (state->exception) std::rethrow_exception(state->exception);
}

void QueueOnMainThread(std::function<void()> fn) {
    QueueItem item;
    item.kind = QueueItem::Kind::Call;
    item.call = std::move(fn);
    MainQueue()->PushPosted(std::move(item));
}

}  // namespace platform
