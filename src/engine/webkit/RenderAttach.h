#pragma once
// The render side of the engine module as the browser-side entries see it.
#include "engine/CefApp.h"
#include "engine/EngineApi.h"

namespace engine::wk {

// >= 0 when this process is a render process whose extension attached the engine (the app's
// render-process handler is installed); -1 in the browser process.
int RenderExecuteProcess(ICefApp* app);
// What the browser side told this render process; null outside one.
const TCefRenderInfo* RenderInfo();

}  // namespace engine::wk
