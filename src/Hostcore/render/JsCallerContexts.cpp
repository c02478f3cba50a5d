/*
 * Holds the page callbacks that wait to be called back, in one map per process keyed by call
 * number. A number is drawn, a callback is stored under it, and it leaves the map when removed or
 * when its script context is released.
 */
#include "Hostcore/render/JsCallerContexts.h"

#include "Hostcore/render/CallNumbers.h"

std::int32_t TJsCallerContexts::NextCallNumber() {
    return ::NextCallNumber(counter_, [this](std::int32_t n) { return list_.count(n) != 0; });
}

bool TJsCallerContexts::AddJsCallerContext(std::int32_t callNo, engine::CefRefPtr<engine::ICefv8Value> object,
                                           engine::CefRefPtr<engine::ICefv8Context> context, bool isRegFun,
                                           engine::CefRefPtr<engine::ICefv8Value> function) {
    if (callNo == 0) return false;
    // An entry already stored under the number is left as it is; emplace does not overwrite it.
    return list_.emplace(callNo, TJsCallerContext{callNo, object, context, function, isRegFun}).second;
}

const TJsCallerContext* TJsCallerContexts::FindJsCallerContext(std::int32_t callNo) const {
    auto it = list_.find(callNo);
    return it == list_.end() ? nullptr : &it->second;
}

void TJsCallerContexts::RemoveJsCallerContext(std::int32_t callNo) { list_.erase(callNo); }

void TJsCallerContexts::DropContext(engine::CefRefPtr<engine::ICefv8Context> context) {
    if (!context) return;
    for (auto it = list_.begin(); it != list_.end();) {
        // Entries stored without a context go at the release of any context. erase answers the
        // next iterator, so the loop advances only when nothing was erased.
        if (!it->second.context || it->second.context->IsSame(context)) it = list_.erase(it);
        else ++it;
    }
}

TJsCallerContexts& JsCallerContexts() {
    static TJsCallerContexts list;
    return list;
}
