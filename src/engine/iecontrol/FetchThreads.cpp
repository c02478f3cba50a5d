#include "engine/iecontrol/FetchThreads.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace iecontrol {

namespace {

class TFetchThreads {
public:
    void Start(std::function<void()> work) {
        JoinEnded();
        std::lock_guard<std::mutex> g(lock_);
        const std::uint64_t id = ++next_;
        running_.emplace(id, std::thread([this, id, work = std::move(work)]() mutable {
            work();
            work = nullptr;  // what the work holds goes before the thread counts as ended
            {
                std::lock_guard<std::mutex> g(lock_);
                ended_.push_back(id);
            }
            changed_.notify_all();
        }));
    }

    bool WaitAll(std::int64_t timeoutMs) {
        {
            std::unique_lock<std::mutex> g(lock_);
            if (!changed_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                   [this] { return ended_.size() == running_.size(); }))
                return false;
        }
        JoinEnded();
        return true;
    }

private:
    // Joins outside the lock: an ended thread may still be on its way out of the lambda.
    void JoinEnded() {
        std::vector<std::thread> done;
        {
            std::lock_guard<std::mutex> g(lock_);
            for (std::uint64_t id : ended_) {
                auto it = running_.find(id);
                done.push_back(std::move(it->second));
                running_.erase(it);
            }
            ended_.clear();
        }
        for (std::thread& t : done) t.join();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::thread> running_;  // started and not joined yet
    std::vector<std::uint64_t> ended_;              // of those, the ones whose work is done
    std::uint64_t next_ = 0;
};

// Never destroyed: threads may still run while the process ends, and a joinable thread must not
// be destroyed.
TFetchThreads& Threads() {
    static auto* threads = new TFetchThreads;
    return *threads;
}

}  // namespace

void StartFetchThread(std::function<void()> work) { Threads().Start(std::move(work)); }

bool WaitForFetchThreads(std::int64_t timeoutMs) { return Threads().WaitAll(timeoutMs); }

}  // namespace iecontrol
