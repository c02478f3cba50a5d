#pragma once
// Window procedures: the object behind a window handle that answers its messages.
#include <functional>

#include "platform/WinTypes.h"

namespace platform {

class WindowProc {
public:
    virtual ~WindowProc() = default;

    // Called on the window's own thread, one message at a time (re-entrantly when the handler
    // itself sends or runs a nested loop). An exception that escapes is caught by the layer,
    // reported to the dispatch error handler (MessageLoop.h) and answered with 0.
    virtual LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    // True when this message's parameters are pointers into the sender's memory. Such
    // messages are refused (answer 0, the procedure is not called) when another process sends
    // or posts them. WM_COPYDATA is the exception: its bytes travel. The default names the
    // classic pointer messages; a window whose own messages carry pointers adds them here.
    virtual bool CarriesPointer(UINT msg, WPARAM wParam, LPARAM lParam) const;
};

// A procedure made of a function, for windows that need no class of their own.
using WindowFunction = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

}  // namespace platform
