#pragma once
// The plug-in call of a native request: load (or find) the library, call its entry with the
// framework's request, context and response, unload it when it allows.
#include <functional>
#include <string>

#include "Hostcore/native/NativeTarget.h"
#include "Hostcore/native/WebResponse.h"
#include "engine/CefBrowser.h"
#include "engine/CefRequest.h"

struct TNativePluginCall {
    TNativeTarget Target;
    engine::CefRefPtr<engine::ICefRequest> Request;
    engine::CefRefPtr<engine::ICefBrowser> Browser;
    engine::CefRefPtr<engine::ICefFrame> Frame;
    std::string Method;
};

// Answers into `response` on the calling thread.
void CallNativePlugin(const TNativePluginCall& call, TWebResponse& response);

// Runs `work` on the scheme's plug-in thread, so that a call waiting for the main thread holds
// up only its own request, not the engine's IO thread. False when too many calls wait already.
bool QueueNativePluginWork(std::function<void()> work);
// Calls waiting or running on the plug-in thread at most.
inline constexpr int kMaxQueuedPluginCalls = 64;
