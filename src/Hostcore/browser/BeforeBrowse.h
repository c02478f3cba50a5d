#pragma once
// The view's answer before each navigation of the engine: chat links leave for the desktop's
// URL opener, pseudo-URLs are commands, everything else may be cancelled by the host (event 5).
#include "engine/CefBrowser.h"
#include "engine/CefRequest.h"

class TMyBrowser;

// True cancels the navigation.
bool cefBrowserBeforeBrowse(TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser,
                            engine::CefRefPtr<engine::ICefFrame> frame, engine::CefRefPtr<engine::ICefRequest> request,
                            bool isRedirect);

// Whether a navigation from `frame` may start programs, write settings or call libraries: the
// view's own main frame showing a trusted page, and no redirect (a server's answer is not the page's command).
bool PseudoUrlTrusted(TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser,
                      engine::CefRefPtr<engine::ICefFrame> frame, bool isRedirect);
