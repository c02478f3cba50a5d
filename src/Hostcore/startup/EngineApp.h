#pragma once
// What the framework hands the engine before it starts: the engine settings taken from the
// framework's settings, the command-line switches and the custom scheme "native".
#include <string>

#include "engine/CefApp.h"
#include "engine/EngineApi.h"

struct Tbrowser;
class TPortico;

inline constexpr int kDefaultRemoteDebuggingPort = 8079;

// 8079, or the setting when it is above 0; 0 (no endpoint) unless debugging is switched on or
// the setting asks for a port. The engine serves it on 127.0.0.1 only.
int RemoteDebuggingPort(const Tbrowser& browser);

// "zh-CN" for a Chinese system language; "" leaves the choice to the engine.
std::string EngineLocale();

// The settings record of the engine's start.
engine::TCefSettings MakeEngineSettings(const Tbrowser& browser, const std::string& browserSubprocessPath);

// What the render side is told at start: the trusted origins ("native:", "file:", the index
// page's origin, the routed native host, the offline hosts) and the debug switch.
engine::TCefRenderInfo MakeRenderInfo(const TPortico& portico);
// The origins the view's resource handlers answer in their own origin: the native host and the
// offline hosts.
std::vector<std::string> RoutedOrigins(const TPortico& portico);

// Callbacks the engine calls in every process it starts.
void ApplyEngineSwitches(const std::string& processType, engine::CefRefPtr<engine::ICefCommandLine> commandLine);
void RegisterCustomSchemes(engine::CefRefPtr<engine::ICefSchemeRegistrar> registrar);

// The application object that forwards the engine's callbacks to the two above and hands the
// render process its handler.
engine::CefRefPtr<engine::ICefApp> NewCorvaneEngineApp();
