#pragma once
// Which handler answers a view's resource request (engine IO thread): the native scheme's
// addresses, the offline hosts' resources and page scripts (".pas") through the offline cache,
// everything else the engine's own loading (null).
#include <string>

#include "engine/CefClient.h"

class TMyBrowser;

engine::CefRefPtr<engine::ICefResourceHandler> cefBrowserGetResourceHandler(
    TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
    engine::CefRefPtr<engine::ICefRequest> request);

// An address of the native host ("http(s)://native//..."), answered by the native scheme.
bool IsNativeHostUrl(const std::string& url);

// Fills the views' ResourceHandler hook with the routing above.
void InstallResourceRouting();
