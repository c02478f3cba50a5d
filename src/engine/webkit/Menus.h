#pragma once
// The context menu of a browser, rebuilt by its client.
#include <webkit2/webkit2.h>
#include "engine/CefBase.h"

namespace engine::wk {

class TWkBrowser;

// True when the menu is to be shown.
bool RunContextMenu(CefRefPtr<TWkBrowser> browser, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit);

}  // namespace engine::wk
