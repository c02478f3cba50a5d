#pragma once
// The engine module's table of C entries, bound by name at run time, and the seam calls over it.
// Nothing here links the engine: the framework loads the module and binds the table.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "engine/CefApp.h"
#include "engine/CefClient.h"
#include "engine/CefResource.h"
#include "engine/CefV8.h"

namespace engine {

// What the render side is told when its web process starts: that process reads no settings of
// its own, and its program is the engine's, not the host's.
struct TCefRenderInfo {
    // The host program's file ("" at start-up = this process's program). In the web process the
    // platform's program path answers it, so the program folder there is the host's.
    std::string hostProgram;
    // The folder of browserSubprocessPath with a trailing "/" (filled by the engine).
    std::string frameworkFolder;
    // Address prefixes of the pages trusted with native powers ("native:", "file:",
    // "https://host:port/", an offline host's prefix); compared without regard to case.
    std::vector<std::string> trustedOrigins;
    // Named switches the render side follows (the debug switches among them).
    std::vector<std::pair<std::string, std::string>> switches;
};

// Engine start-up settings. Texts are UTF-8; empty = the engine's own default.
struct TCefSettings {
    // The library that the render process loads and starts as an engine sub-process
    // (its InitWebCore is called there).
    std::string browserSubprocessPath;
    std::string locale;
    // Empty = no disk cache.
    std::string cachePath;
    // 0 = no remote debugging; otherwise served on 127.0.0.1 only.
    int remoteDebuggingPort = 0;
    bool ignoreCertificateErrors = false;
    // The engine's URL requests give up with ERR_TIMED_OUT when connecting takes longer, or when
    // nothing moves either way for longer; 0 = 15 s and 30 s.
    int urlRequestConnectTimeoutMs = 0;
    int urlRequestIdleTimeoutMs = 0;
    // Origins ("https://host[:port]/") whose requests the client's GetResourceHandler may answer
    // in their own origin; a request no handler takes goes on to the network.
    std::vector<std::string> routedOrigins;
    TCefRenderInfo renderInfo;
};

struct TCefBrowserSettings {
    // Unset: as the engine switch "disable-web-security" says; set: this view's own choice.
    std::optional<bool> webSecurityDisabled;
    // The view's colour before and under the page, as 0xAARRGGBB; an alpha of 0 = white.
    uint32_t backgroundColor = 0;
};

enum TCefThreadId { TID_UI = 0, TID_IO = 1 };

// Runs a file dialog on the main thread for the module: the chosen paths, none when cancelled.
using TCefFileDialogRunner = std::vector<std::string> (*)(TCefFileDialogMode mode, const std::string& title,
                                                          const std::string& defaultFileName,
                                                          const std::vector<std::string>& acceptTypes);

using TCefTaskProc = void (*)(void* data);

// Every entry catches everything; failures answer false or null.
// Objects are returned with one reference that the caller takes over.
struct TCefEngineApi {
    // >= 0: this is an engine sub-process (render process) and the app is installed; -1: browser process.
    int (*execute_process)(ICefApp* app);
    // False when the engine cannot start (no display).
    bool (*initialize)(const TCefSettings* settings, ICefApp* app);
    void (*shutdown)();
    // Main thread. The browser fills the GTK container; OnAfterCreated follows asynchronously.
    // An empty url loads nothing: the view stays empty until its main frame is told to load.
    bool (*browser_create)(void* parentWidget, ICefClient* client, const char* url, const TCefBrowserSettings* settings);
    bool (*register_scheme_handler_factory)(const char* schemeName, const char* domainName, ICefSchemeHandlerFactory* factory);
    bool (*clear_scheme_handler_factories)();
    bool (*post_task)(TCefThreadId thread, TCefTaskProc proc, void* data);
    bool (*currently_on)(TCefThreadId thread);
    ICefUrlRequest* (*urlrequest_create)(ICefRequest* request, ICefUrlRequestClient* client);
    // Render side.
    ICefv8Context* (*v8context_get_current)();
    ICefv8Value* (*v8value_create)(int kind, double number, const char* text);
    ICefv8Value* (*v8value_create_function)(const char* name, ICefv8Handler* handler);
    bool (*register_extension)(const char* extensionName, const char* javascriptCode, ICefv8Handler* handler);
    // What the render side was told (the browser side: what it tells); null before start-up.
    const TCefRenderInfo* (*render_info)();
    // The module's file dialogs are run by this side's (its ui layer's); none = cancelled.
    void (*set_file_dialog_runner)(TCefFileDialogRunner runner);
};

// Kinds of v8value_create.
enum TCefV8Kind { V8K_UNDEFINED = 0, V8K_NULL, V8K_BOOL, V8K_INT, V8K_UINT, V8K_DOUBLE, V8K_DATE, V8K_STRING, V8K_OBJECT, V8K_ARRAY };

// Binds every entry from a loaded module; false with the first missing name in `missing`.
bool BindEngineApi(void* moduleHandle, TCefEngineApi& api, std::string& missing);

// The table the seam calls below go through (bound once per process); reset by tests. Making a
// table current also hands its module this side's file dialogs (the ui layer's).
const TCefEngineApi* CurrentEngineApi();
void SetCurrentEngineApi(const TCefEngineApi* api);

// Seam calls; null/false without a bound table.
CefRefPtr<ICefv8Context> CefV8ContextGetCurrent();
CefRefPtr<ICefv8Value> CefV8ValueCreateUndefined();
CefRefPtr<ICefv8Value> CefV8ValueCreateNull();
CefRefPtr<ICefv8Value> CefV8ValueCreateBool(bool value);
CefRefPtr<ICefv8Value> CefV8ValueCreateInt(int32_t value);
CefRefPtr<ICefv8Value> CefV8ValueCreateUInt(uint32_t value);
CefRefPtr<ICefv8Value> CefV8ValueCreateDouble(double value);
// Milliseconds since 1970.
CefRefPtr<ICefv8Value> CefV8ValueCreateDate(double msSinceEpoch);
CefRefPtr<ICefv8Value> CefV8ValueCreateString(const std::string& value);
CefRefPtr<ICefv8Value> CefV8ValueCreateObject();
CefRefPtr<ICefv8Value> CefV8ValueCreateArray(int length);
CefRefPtr<ICefv8Value> CefV8ValueCreateFunction(const std::string& name, CefRefPtr<ICefv8Handler> handler);
bool CefRegisterExtension(const std::string& name, const std::string& code, CefRefPtr<ICefv8Handler> handler);
// Null before the engine has started (or in its render process, before the extension attached it).
const TCefRenderInfo* CefGetRenderInfo();
CefRefPtr<ICefUrlRequest> CefUrlRequestCreate(CefRefPtr<ICefRequest> request, CefRefPtr<ICefUrlRequestClient> client);
bool CefRegisterSchemeHandlerFactory(const std::string& schemeName, const std::string& domainName,
                                     CefRefPtr<ICefSchemeHandlerFactory> factory);
bool CefPostTask(TCefThreadId thread, TCefTaskProc proc, void* data);
bool CefCurrentlyOn(TCefThreadId thread);

// Takes over a reference handed out by an entry.
template <class T>
CefRefPtr<T> CefAdopt(T* raw) {
    CefRefPtr<T> p(raw);
    if (raw) raw->Release();
    return p;
}

}  // namespace engine
