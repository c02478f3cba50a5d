/*
 * Looks up the engine module's C entries by name and sends the process's engine calls through one
 * current table. BindEngineApi fills a table, SetCurrentEngineApi publishes it, and from then on
 * the Cef functions below forward to it; before that they answer null or false. Objects returned
 * by entries arrive with a reference already counted, which CefAdopt takes over.
 */
#include "engine/EngineApi.h"
#include "engine/UiFileDialog.h"

#include <atomic>
#include <dlfcn.h>

namespace engine {
namespace {

// Borrowed, not owned: the table must stay alive while it is current. Only the pointer is atomic,
// so the table has to be filled before it is stored.
std::atomic<const TCefEngineApi*> gApi{nullptr};

// The cast cannot check signatures; the slot's declared type must match the module's function. On
// failure the slot keeps its old value.
template <class F>
bool Bind(void* handle, const char* name, F& slot, std::string& missing) {
    // A null handle has to be caught here: with glibc it equals RTLD_DEFAULT, and dlsym would
    // search the whole process instead of the module.
    void* p = handle ? dlsym(handle, name) : nullptr;
    if (!p) {
        if (missing.empty()) missing = name;
        return false;
    }
    slot = reinterpret_cast<F>(p);
    return true;
}

// One entry serves all the simple kinds, so number carries a bool as 1 or 0, an array's length or
// a date's milliseconds. A double holds every 32-bit integer exactly. The raw result carries a
// reference and belongs in CefAdopt.
ICefv8Value* Make(int kind, double number = 0, const char* text = nullptr) {
    const auto* api = gApi.load();
    return api ? api->v8value_create(kind, number, text) : nullptr;
}

}  // namespace

// Uses &= rather than &&, so the remaining names are still bound after a failure. If cv_shutdown
// and cv_post_task are both absent, missing says "cv_shutdown". After false the table is only
// partly filled.
bool BindEngineApi(void* h, TCefEngineApi& a, std::string& missing) {
    missing.clear();
    bool ok = true;
    ok &= Bind(h, "cv_execute_process", a.execute_process, missing);
    ok &= Bind(h, "cv_initialize", a.initialize, missing);
    ok &= Bind(h, "cv_shutdown", a.shutdown, missing);
    ok &= Bind(h, "cv_browser_create", a.browser_create, missing);
    ok &= Bind(h, "cv_register_scheme_handler_factory", a.register_scheme_handler_factory, missing);
    ok &= Bind(h, "cv_clear_scheme_handler_factories", a.clear_scheme_handler_factories, missing);
    ok &= Bind(h, "cv_post_task", a.post_task, missing);
    ok &= Bind(h, "cv_currently_on", a.currently_on, missing);
    ok &= Bind(h, "cv_urlrequest_create", a.urlrequest_create, missing);
    ok &= Bind(h, "cv_v8context_get_current", a.v8context_get_current, missing);
    ok &= Bind(h, "cv_v8value_create", a.v8value_create, missing);
    ok &= Bind(h, "cv_v8value_create_function", a.v8value_create_function, missing);
    ok &= Bind(h, "cv_register_extension", a.register_extension, missing);
    ok &= Bind(h, "cv_render_info", a.render_info, missing);
    ok &= Bind(h, "cv_set_file_dialog_runner", a.set_file_dialog_runner, missing);
    return ok;
}

const TCefEngineApi* CurrentEngineApi() { return gApi.load(); }
// Null just clears the pointer, with no call into the module. The runner entry is tested
// separately, so a table without it can still be made current.
void SetCurrentEngineApi(const TCefEngineApi* api) {
    gApi.store(api);
    if (api && api->set_file_dialog_runner) api->set_file_dialog_runner(&RunUiFileDialog);
}

CefRefPtr<ICefv8Context> CefV8ContextGetCurrent() {
    // Loaded once into a local, here and in the calls below, so the null test and the call use the
    // same table even if another thread swaps it in between.
    const auto* api = gApi.load();
    return CefAdopt(api ? api->v8context_get_current() : nullptr);
}
CefRefPtr<ICefv8Value> CefV8ValueCreateUndefined() { return CefAdopt(Make(V8K_UNDEFINED)); }
CefRefPtr<ICefv8Value> CefV8ValueCreateNull() { return CefAdopt(Make(V8K_NULL)); }
CefRefPtr<ICefv8Value> CefV8ValueCreateBool(bool v) { return CefAdopt(Make(V8K_BOOL, v ? 1 : 0)); }
CefRefPtr<ICefv8Value> CefV8ValueCreateInt(int32_t v) { return CefAdopt(Make(V8K_INT, v)); }
CefRefPtr<ICefv8Value> CefV8ValueCreateUInt(uint32_t v) { return CefAdopt(Make(V8K_UINT, v)); }
CefRefPtr<ICefv8Value> CefV8ValueCreateDouble(double v) { return CefAdopt(Make(V8K_DOUBLE, v)); }
CefRefPtr<ICefv8Value> CefV8ValueCreateDate(double ms) { return CefAdopt(Make(V8K_DATE, ms)); }
// Passed as zero-terminated text without a length, so the entry cannot see past a zero byte inside
// the string.
CefRefPtr<ICefv8Value> CefV8ValueCreateString(const std::string& v) { return CefAdopt(Make(V8K_STRING, 0, v.c_str())); }
CefRefPtr<ICefv8Value> CefV8ValueCreateObject() { return CefAdopt(Make(V8K_OBJECT)); }
CefRefPtr<ICefv8Value> CefV8ValueCreateArray(int length) { return CefAdopt(Make(V8K_ARRAY, length)); }

// The handler is lent as a raw pointer with no reference handed over, and the name's characters
// are valid only during the call.
CefRefPtr<ICefv8Value> CefV8ValueCreateFunction(const std::string& name, CefRefPtr<ICefv8Handler> handler) {
    const auto* api = gApi.load();
    return CefAdopt(api ? api->v8value_create_function(name.c_str(), handler.get()) : nullptr);
}

bool CefRegisterExtension(const std::string& name, const std::string& code, CefRefPtr<ICefv8Handler> handler) {
    const auto* api = gApi.load();
    return api && api->register_extension(name.c_str(), code.c_str(), handler.get());
}

// Not adopted: the result is a plain pointer that the caller does not own.
const TCefRenderInfo* CefGetRenderInfo() {
    const auto* api = gApi.load();
    return api ? api->render_info() : nullptr;
}

CefRefPtr<ICefUrlRequest> CefUrlRequestCreate(CefRefPtr<ICefRequest> request, CefRefPtr<ICefUrlRequestClient> client) {
    const auto* api = gApi.load();
    return CefAdopt(api ? api->urlrequest_create(request.get(), client.get()) : nullptr);
}

// False covers both a missing table and a refusal by the entry.
bool CefRegisterSchemeHandlerFactory(const std::string& scheme, const std::string& domain,
                                     CefRefPtr<ICefSchemeHandlerFactory> factory) {
    const auto* api = gApi.load();
    return api && api->register_scheme_handler_factory(scheme.c_str(), domain.c_str(), factory.get());
}

// On false nothing here has run proc or freed data, so cleaning up data remains with the caller.
bool CefPostTask(TCefThreadId thread, TCefTaskProc proc, void* data) {
    const auto* api = gApi.load();
    return api && api->post_task(thread, proc, data);
}

// Without a table the answer is false for either thread, so false alone does not prove that the
// caller is on the other one.
bool CefCurrentlyOn(TCefThreadId thread) {
    const auto* api = gApi.load();
    return api && api->currently_on(thread);
}

}  // namespace engine
