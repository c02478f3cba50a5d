#pragma once
// A resource handler driven as the engine drives one: ProcessRequest, the wait for its callback,
// GetResponseHeaders, then ReadResponse in chunks of a chosen size until it answers false.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/CefResource.h"

namespace handlertest {

class TWaitCallback : public engine::CefRefCounted<engine::ICefCallback> {
public:
    void Cont() override { Signal(); }
    void Cancel() override {
        cancelled = true;
        Signal();
    }
    std::atomic<bool> cancelled{false};
    bool Wait(int ms) {
        std::unique_lock<std::mutex> g(lock_);
        const bool ok = cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return signalled_; });
        signalled_ = false;
        return ok;
    }

private:
    void Signal() {
        std::lock_guard<std::mutex> g(lock_);
        signalled_ = true;
        cv_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

struct TDriven {
    bool continued = false;  // the callback continued or cancelled
    bool cancelled = false;  // the resource failed: no headers, no body
    int status = 0;
    std::string text, mime, body;
    engine::TCefStringMultimap headers;
    int64_t length = -2;
};

// `between` runs after the callback continued and before the headers are asked for.
template <class Between>
TDriven Drive(engine::CefRefPtr<engine::ICefResourceHandler> handler, engine::CefRefPtr<engine::ICefRequest> request,
              int chunk, Between between, int waitMs = 20000) {
    TDriven out;
    engine::CefRefPtr<TWaitCallback> cb(new TWaitCallback);
    handler->ProcessRequest(request, engine::CefRefPtr<engine::ICefCallback>(cb.get()));
    out.continued = cb->Wait(waitMs);
    out.cancelled = cb->cancelled;
    if (!out.continued || out.cancelled) return out;
    between();
    auto response = engine::CefResponseCreate();
    std::string redirect;
    handler->GetResponseHeaders(response, out.length, redirect);
    out.status = response->GetStatus();
    out.text = response->GetStatusText();
    out.mime = response->GetMimeType();
    out.headers = response->GetHeaderMap();
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    for (int turns = 0; turns < 1000000; ++turns) {
        int got = 0;
        engine::CefRefPtr<TWaitCallback> readCb(new TWaitCallback);
        if (!handler->ReadResponse(buffer.data(), chunk, got, engine::CefRefPtr<engine::ICefCallback>(readCb.get()))) break;
        out.body.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return out;
}

inline TDriven Drive(engine::CefRefPtr<engine::ICefResourceHandler> handler, engine::CefRefPtr<engine::ICefRequest> request,
                     int chunk = 64 * 1024) {
    return Drive(handler, request, chunk, [] {});
}

}  // namespace handlertest
