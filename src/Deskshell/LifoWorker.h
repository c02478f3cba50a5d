#pragma once
// A worker thread with a last-in-first-out stack of items: pushes and pops under its lock, the
// newest item first. The thread keeps the worker alive and lets it go when its loop ends; it
// ends at the next pass once asked to stop and is never joined (it may be waiting in a send).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

template <class Item>
class TLifoWorker : public std::enable_shared_from_this<TLifoWorker<Item>> {
public:
    using TSleep = std::function<void(std::int64_t ms)>;

    virtual ~TLifoWorker() = default;

    // Starts the thread (once).
    void Start() {
        std::lock_guard<std::mutex> g(FLock);
        if (FStarted) return;
        FStarted = true;
        std::thread([self = this->shared_from_this()] { self->Loop(); }).detach();
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> g(FLock);
            FStop = true;
        }
        FWake.notify_all();
    }
    // Tests: waits until the loop has ended.
    bool WaitEnded(std::int64_t ms) {
        std::unique_lock<std::mutex> g(FLock);
        return FWake.wait_for(g, std::chrono::milliseconds(ms), [&] { return FEnded; });
    }
    // Tests: the pauses between attempts go here instead of waiting.
    void SetSleep(TSleep sleep) { FSleep = std::move(sleep); }
    std::size_t Pending() {
        std::lock_guard<std::mutex> g(FLock);
        return FStack.size();
    }
    // Items run to their end so far.
    std::size_t Completed() {
        std::lock_guard<std::mutex> g(FLock);
        return FCompleted;
    }

protected:
    // idleMs: the wait when the stack is empty; passMs: the wait after every pass that ran an
    // item (0: none). A new item or the stop request ends a wait early.
    TLifoWorker(std::int64_t idleMs, std::int64_t passMs) : FIdleMs(idleMs), FPassMs(passMs) {}

    void Push(Item item) {
        {
            std::lock_guard<std::mutex> g(FLock);
            FStack.push_back(std::move(item));
        }
        FWake.notify_all();
    }
    // Runs one item; must not throw.
    virtual void RunItem(Item& item) = 0;
    // Called when the loop ends.
    virtual void Ended() {}

    bool StopRequested() {
        std::lock_guard<std::mutex> g(FLock);
        return FStop;
    }
    // A pause between attempts: the injected sleep, else a wait that the stop request ends.
    void Pause(std::int64_t ms) {
        if (FSleep) return FSleep(ms);
        std::unique_lock<std::mutex> g(FLock);
        FWake.wait_for(g, std::chrono::milliseconds(ms), [&] { return FStop; });
    }

private:
    std::optional<Item> Pop() {
        std::lock_guard<std::mutex> g(FLock);
        if (FStack.empty()) return std::nullopt;
        Item item = std::move(FStack.back());
        FStack.pop_back();
        return item;
    }
    void Wait(std::int64_t ms) {
        std::unique_lock<std::mutex> g(FLock);
        FWake.wait_for(g, std::chrono::milliseconds(ms), [&] { return FStop || !FStack.empty(); });
    }
    void Loop() {
        while (!StopRequested()) {
            std::optional<Item> item = Pop();
            if (!item) {
                Wait(FIdleMs);
                continue;
            }
            RunItem(*item);
            item.reset();
            {
                std::lock_guard<std::mutex> g(FLock);
                ++FCompleted;
            }
            if (FPassMs > 0) Wait(FPassMs);
        }
        Ended();
        {
            std::lock_guard<std::mutex> g(FLock);
            FEnded = true;
        }
        FWake.notify_all();
    }

    const std::int64_t FIdleMs, FPassMs;
    std::mutex FLock;
    std::condition_variable FWake;
    std::vector<Item> FStack;
    bool FStarted = false, FStop = false, FEnded = false;
    std::size_t FCompleted = 0;
    TSleep FSleep;
};
