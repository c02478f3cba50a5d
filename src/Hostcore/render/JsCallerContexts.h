#pragma once
// The render process's pending page callbacks, keyed by call number. Render thread only.
#include <atomic>
#include <cstdint>
#include <map>

#include "engine/CefV8.h"

struct TJsCallerContext {
    std::int32_t CallerNo = 0;
    engine::CefRefPtr<engine::ICefv8Value> CallerObj;
    engine::CefRefPtr<engine::ICefv8Context> context;
    engine::CefRefPtr<engine::ICefv8Value> funObj;
    bool bIsRegFun = false;  // kept after every call
};

class TJsCallerContexts {
public:
    // A fresh call number (see NextCallNumber).
    std::int32_t NextCallNumber();
    // False when the number is 0 or already pending.
    bool AddJsCallerContext(std::int32_t callNo, engine::CefRefPtr<engine::ICefv8Value> object,
                            engine::CefRefPtr<engine::ICefv8Context> context, bool isRegFun,
                            engine::CefRefPtr<engine::ICefv8Value> function);
    // Null when none is pending under the number.
    const TJsCallerContext* FindJsCallerContext(std::int32_t callNo) const;
    void RemoveJsCallerContext(std::int32_t callNo);
    // Every callback of a released context goes with it, registered ones too.
    void DropContext(engine::CefRefPtr<engine::ICefv8Context> context);
    std::size_t Count() const { return list_.size(); }
    void SetCounterForTests(std::int32_t value) { counter_ = value; }

private:
    std::map<std::int32_t, TJsCallerContext> list_;
    std::atomic<std::int32_t> counter_{0};
};

// The one list of this process.
TJsCallerContexts& JsCallerContexts();
