#pragma once
// What a view does when a page does not load: the engine's load errors, the document engine's
// error page, blank pages and a known file-sharing error page end in WM_LOAD_FAILED, whose
// handler shows the offline page, retries once, checks the page's source or asks the host.
#include <string>

#include "engine/CefBrowser.h"
#include "platform/WinTypes.h"

class TMyBrowser;

// The engine's load error: only codes below 0 other than an aborted load count; the view's own
// main frame gets WM_LOAD_FAILED 2, any other frame is only logged.
void cefBrowserLoadError(TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser,
                         engine::CefRefPtr<engine::ICefFrame> frame, int errorCode, const std::string& errorText,
                         const std::string& failedUrl);

// "offLine/OffLine.html" in the Hostcore folder when that file exists, else "".
std::string GetOfflinePagePath();

// Whether the document engine's `url` is its error page; `url` then becomes the offline page's
// path (possibly "").
bool IsIeErrorPage(std::string& url);

// WM_LOAD_FAILED with its code: 1 and others show the offline page, 2 asks the host first
// (event 11), 3 retries the page once in the view's life, 4 checks the page's source, 5 nothing.
void ShowOfflinePage(TMyBrowser& view, int code);

// The source of the page that `target` asked to check: a blank page is a failed load (code 2),
// the file-sharing service's error page one to retry (code 3). Target 0: nothing.
void CheckPageSource(platform::HWND target, const std::string& source);
