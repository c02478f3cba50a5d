#pragma once
// Browser-side state of the engine module (main process).
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>
#include "engine/CefApp.h"
#include "engine/CefClient.h"
#include "engine/EngineApi.h"
#include "engine/webkit/LocalProxy.h"

namespace engine::wk {

class TWkBrowser;

struct TSchemeInfo {
    bool standard = false, local = false, displayIsolated = false;
};

struct TEngineState {
    bool initialized = false;
    TCefSettings settings;
    CefRefPtr<ICefApp> app;
    bool webSecurityDisabled = false;
    std::string proxyServer;
    std::vector<std::string> routedOrigins;   // as OriginKey writes them
    std::unique_ptr<TLocalProxy> localProxy;  // set while routed origins are served
    WebKitWebContext* context = nullptr;
    std::string channelName;  // where web processes reach the browser side
    std::map<std::string, TSchemeInfo> schemes;      // registered with the context
    std::mutex factoriesLock;
    std::map<std::string, CefRefPtr<ICefSchemeHandlerFactory>> factories;  // lower-case scheme
    std::atomic<TCefFileDialogRunner> fileDialogRunner{nullptr};
};

TEngineState& State();

// Registers a scheme with the context once (main thread).
void EnsureSchemeRegistered(const std::string& scheme, const TSchemeInfo& info);
// The URI-scheme callback shared by every registered scheme.
void HandleSchemeRequest(WebKitURISchemeRequest* request, gpointer);

bool CreateBrowser(GtkWidget* parent, CefRefPtr<ICefClient> client, const std::string& url,
                   const TCefBrowserSettings& settings);
// The browser of a web view, or null.
CefRefPtr<TWkBrowser> BrowserOfView(WebKitWebView* view);
CefRefPtr<TWkBrowser> BrowserOfPageId(uint32_t pageId);

// The resource type an address most likely has, from its extension.
TCefResourceType GuessResourceType(const std::string& url);

// Last HTTP status the engine served for a URL (resource handlers); 0 when unknown.
void RememberStatus(const std::string& url, int status);
int RememberedStatus(const std::string& url);

}  // namespace engine::wk
