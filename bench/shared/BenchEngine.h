#pragma once
// The engine module of the build, bound as the framework binds it, for the benchmarks.
#include <cstdio>
#include <dlfcn.h>
#include <string>

#include "engine/EngineApi.h"
#include "platform/FileNames.h"

namespace benchview {

// Loads and binds the module beside the program and makes its table current; null (with a
// line on stderr) when it cannot be loaded.
inline const engine::TCefEngineApi* BindBenchEngine(const std::string& folder) {
    static engine::TCefEngineApi api;
    void* h = dlopen(platform::JoinPath(folder, platform::MapFileName("libcef.dll")).c_str(), RTLD_NOW);
    std::string missing;
    if (!h || !engine::BindEngineApi(h, api, missing)) {
        std::fprintf(stderr, "engine module not loadable\n");
        return nullptr;
    }
    engine::SetCurrentEngineApi(&api);
    return &api;
}

}  // namespace benchview
