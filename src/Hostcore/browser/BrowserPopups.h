#pragma once
// Pop-ups of a view: which targets are downloads, and the pending sub-window request through
// which a view opens a pop-up in a new window of its root window.
#include <string>

#include "shared/CallContextInf.h"
#include "shared/SharedRecords.h"
#include "shared/WebBrowserEvent.h"

class TMainForm;
class TMyBrowser;

// True when the URL's extension is one of the download types; `isText` for a text file.
bool IsDownloadFileUrl(const std::string& url, bool& isText);

// The root window's fields for one opening from `view`. With `asSubWindow` it opens the next
// window as the view's sub-window: open state OSNewWindow, marked a pop-out window, `params` as
// the new window's control parameters and the view's relay as the new window's callback. Its end
// (also by an exception) puts the open state and the pop-out mark back, clears the callback when
// it set one, and always clears the control parameters.
class TSubWindowRequest {
public:
    TSubWindowRequest(TMainForm& root, TMyBrowser& view, IControlParamsInf* params, bool asSubWindow);
    ~TSubWindowRequest();
    TSubWindowRequest(const TSubWindowRequest&) = delete;
    TSubWindowRequest& operator=(const TSubWindowRequest&) = delete;

private:
    TMainForm& root_;
    bool asSubWindow_;
    TOpenState savedState_{};
    bool savedPopout_ = false;
};

// The callback that relays a sub-window's events to the view that opened it; events of a view
// that has gone since are dropped.
TProcWebBrowserEventEx SubWindowRelay(TMyBrowser& view);
