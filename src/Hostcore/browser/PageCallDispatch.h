#pragma once
// The browser-process end of the page bridge: a page call from the render side is answered by a
// built-in page function or raised as host event 9 (asynchronous) or 10 (synchronous).
#include <array>
#include <functional>
#include <string>

#include "engine/CefBrowser.h"

class TMyBrowser;

using TPageMessage = engine::CefRefPtr<engine::ICefProcessMessage>;
using TBuiltinPageFunction = std::function<void(TMyBrowser&, engine::CefRefPtr<engine::ICefBrowser>,
                                                engine::CefRefPtr<engine::ICefFrame>, TPageMessage)>;

struct TBuiltinPageEntry {
    const char* name;
    // Empty: the call is taken and nothing happens.
    TBuiltinPageFunction handler;
    // A window command, which a tainted view still answers.
    bool windowCommand;
};

// The built-in names in the order they are compared (without regard to case).
std::array<TBuiltinPageEntry, 18>& BuiltinPageFunctions();

// True when the message was a page call (handled, refused or raised).
bool cefBrowserProcessMessageReceived(TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser,
                                      engine::CefRefPtr<engine::ICefFrame> frame, TPageMessage message);

// A page call of the document engine's page at `documentUrl`, under the same rules. A synchronous
// call's answer goes to the view's local reply under the call's reply key, when one waits there.
void DispatchDocumentCall(TMyBrowser& view, const std::string& documentUrl, TPageMessage message);

// A built-in's synchronous reply into the block named by the call's reply key.
void ReturnSyncResult(TMyBrowser& view, const engine::ICefProcessMessage& message, const std::string& text);

// Whether a call from `frame` may reach host calls and built-ins other than window commands.
bool PageCallTrusted(TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser,
                     engine::CefRefPtr<engine::ICefFrame> frame);
