#pragma once
// Where the engine start-up calls units that are not in the tree yet: the render-process
// handler with the page objects, and the native scheme's handler and hooks. Each is one small
// function, so that the unit, once there, is bound in one place.
#include <string>

#include "engine/CefApp.h"

// The handler the render process runs the page objects with.
engine::CefRefPtr<engine::ICefRenderProcessHandler> NewRenderProcessHandler();

// Registers the handler factory of the scheme "native" (no domain) with the engine and makes
// `rootFolder` the scheme's default root.
void RegisterNativeScheme(const std::string& rootFolder);
// The same factory on the document engine's router, with the same default root: its views fetch
// "native" addresses in this process, with or without the engine.
void RegisterDocumentNativeScheme(const std::string& rootFolder);
// The scheme's path hook (the caller program's folder of a browser's window, from the hub) and
// its message hook (the main thread's pending messages).
void InstallNativeSchemeHooks();

// What RegisterNativeScheme did in this process ("" = the engine has no such scheme).
std::string NativeSchemeRootFolder();
