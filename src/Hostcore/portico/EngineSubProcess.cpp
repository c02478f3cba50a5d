#include "Hostcore/portico/EngineSubProcess.h"

#include <dlfcn.h>

#include "platform/CommandLine.h"

bool IsEngineSubProcess() {
    auto args = platform::ProcessArguments();
    if (!args.empty() && args.back().find("prefetch:") != std::string::npos) return true;
    // In the engine's web process the render-side extension has loaded the engine module
    // globally, with its render side attached, before it starts the framework; the browser
    // process loads that module privately.
    return dlsym(RTLD_DEFAULT, "cv_render_attach") != nullptr;
}
