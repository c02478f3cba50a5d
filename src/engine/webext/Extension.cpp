// The web-process extension: WebKit loads it into every web process. It attaches the engine
// module's render side and starts the framework library there as an engine sub-process.
#include <cstdint>
#include <dlfcn.h>
#include <string>
#include <webkit2/webkit-web-extension.h>

namespace {

using TInitWebCore = bool (*)(uintptr_t appHD, bool bIsMainForm, uintptr_t mainInstance, const char* mainFestContent);
using TRenderAttach = bool (*)(WebKitWebExtension*, GVariant* data);

std::string Lookup(GVariant* data, const char* key) {
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT)) return {};
    const char* value = nullptr;
    if (!g_variant_lookup(data, key, "&s", &value) || !value) return {};
    return value;
}

// Libraries are taken only from absolute paths that the browser process chose.
void* OpenAbsolute(const std::string& path) {
    if (path.empty() || path[0] != '/') return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, GVariant* data) {
    void* engine = OpenAbsolute(Lookup(data, "engine"));
    if (!engine) {
        g_warning("engine module not loadable: %s", dlerror());
        return;
    }
    auto attach = reinterpret_cast<TRenderAttach>(dlsym(engine, "cv_render_attach"));
    if (!attach || !attach(extension, data)) return;
    const std::string framework = Lookup(data, "framework");
    if (framework.empty()) return;
    void* lib = OpenAbsolute(framework);
    if (!lib) {
        g_warning("framework library not loadable: %s", dlerror());
        return;
    }
    auto init = reinterpret_cast<TInitWebCore>(dlsym(lib, "InitWebCore"));
    if (init) init(0, false, 0, "");
}
