#pragma once
// One page-script resource (".pas") of a page: its text handed over by the cache handler on the
// engine's IO thread and read by the view on the main thread. Shared between the two, so that clearing the
// view's list during a request never frees a record still being filled.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

struct TPageScriptRecord {
    std::string sUrl;
    std::string sFileName;
    // The origin the script came from is one the framework trusts.
    bool bTrustedOrigin = false;
    std::atomic<bool> bFinished{false};

    void Append(const std::string& bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        stream_ += bytes;
    }
    std::string Stream() const {
        std::lock_guard<std::mutex> guard(lock_);
        return stream_;
    }

private:
    mutable std::mutex lock_;
    std::string stream_;
};
using PPageScriptRecord = std::shared_ptr<TPageScriptRecord>;
