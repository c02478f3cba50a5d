#pragma once
// Page calls as the framework hands them to the host, and a view window that records the
// replies sent to it.
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Deskshell/CallerContext.h"
#include "Deskshell/HostMessages.h"
#include "Hostcore/contexts/AppContext.h"
#include "platform/Window.h"

inline TIntfPtr<IAppContext> PageCall(int callerNo, platform::HWND view = 0, std::vector<std::string> args = {}) {
    auto* context = new TAppcontext();
    context->FCallerNO = context->FJsCallerInf->FCallerNO = callerNo;
    context->FWebID = context->FJsCallerInf->FWebID = static_cast<std::int32_t>(view);
    for (auto& a : args) context->FJsCallerInf->AddParams(4, a.c_str());
    return TIntfPtr<IAppContext>(context);
}

inline std::unique_ptr<TCallerContext> Caller(int callerNo, platform::HWND view = 0, std::vector<std::string> args = {}) {
    return std::make_unique<TCallerContext>(PageCall(callerNo, view, std::move(args)).get());
}

// A view on the calling thread: answers WM_CALL_JS_FUNCTION with 100 and keeps the replies in
// the order they came.
class RecordingView {
public:
    RecordingView() {
        handle_ = platform::CreateWindow({"TestView", "", 0, 0, false},
                                         [this](platform::HWND, platform::UINT msg, platform::WPARAM w,
                                                platform::LPARAM l) -> platform::LRESULT {
                                             if (msg != WM_CALL_JS_FUNCTION) return 0;
                                             replies.emplace_back(static_cast<int>(w),
                                                                  reinterpret_cast<const char*>(l));
                                             return kMessageDone;
                                         });
    }
    ~RecordingView() { platform::DestroyWindow(handle_); }
    platform::HWND handle() const { return handle_; }

    std::vector<std::pair<int, std::string>> replies;

private:
    platform::HWND handle_ = 0;
};
