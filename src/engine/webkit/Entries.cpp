// The browser-side C entries of the engine module.
#include <cstdlib>
#include <unistd.h>
#include "engine/webkit/Browser.h"
#include "engine/webkit/BrowserSide.h"
#include "engine/webkit/Channel.h"
#include "engine/webkit/ErrorCodes.h"
#include "engine/webkit/IoThread.h"
#include "engine/webkit/Origins.h"
#include "engine/webkit/RenderAttach.h"
#include "engine/webkit/RoutedRequests.h"
#include "engine/webkit/UrlRequest.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

using namespace engine;
using namespace engine::wk;

namespace {

// Holds the switches the app adds in OnBeforeCommandLineProcessing, until cv_initialize reads back
// the ones it acts on. Names are compared exactly as given, without folding case.
class TCommandLine : public CefRefCounted<ICefCommandLine> {
public:
    bool HasSwitch(const std::string& n) const override { return switches_.count(n) > 0; }
    std::string GetSwitchValue(const std::string& n) const override {
        auto it = switches_.find(n);
        // A switch without a value and an absent one both give an empty string; HasSwitch tells
        // them apart.
        return it == switches_.end() ? "" : it->second;
    }
    // Indexing creates the entry with an empty value but leaves an existing value as it was, while
    // AppendSwitchWithValue overwrites it.
    void AppendSwitch(const std::string& n) override { switches_[n]; }
    void AppendSwitchWithValue(const std::string& n, const std::string& v) override { switches_[n] = v; }
    std::map<std::string, std::string> switches_;
};

// Only collects what the app declares; cv_initialize registers the schemes once the web context
// exists.
class TSchemeRegistrar : public CefRefCounted<ICefSchemeRegistrar> {
public:
    bool AddCustomScheme(const std::string& name, bool standard, bool local, bool isolated) override {
        if (name.empty()) return false;
        // The key is lower case, as in cv_register_scheme_handler_factory, so "App" and "app" are
        // one entry and the later declaration replaces the earlier.
        schemes_[platform::LowerAscii(name)] = TSchemeInfo{standard, local, isolated};
        return true;
    }
    std::map<std::string, TSchemeInfo> schemes_;
};

std::string ModuleFolder() {
    // The variable's value is never used: its address lies inside this module, and that is what
    // the lookup needs.
    static int anchor;
    return platform::ModuleFolderOf(&anchor);
}

// Runs on the context's "initialize-web-extensions" signal and packs the start-up values into one
// a{sv} dictionary for the web process. Reader and writer must agree on the key names and on the
// type under each key, which is a string, a list of strings or a list of string pairs.
void OnInitializeWebExtensions(WebKitWebContext* context, gpointer) {
    auto& st = State();
    const std::string extDir = platform::JoinPath(ModuleFolder(), "webext");
    webkit_web_context_set_web_extensions_directory(context, extDir.c_str());
    const std::string engine = platform::ModulePathOf(reinterpret_cast<const void*>(&OnInitializeWebExtensions));
    const TCefRenderInfo& info = st.settings.renderInfo;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    auto text = [&b](const char* key, const std::string& value) {
        // GLib copies the text and requires it to be UTF-8 without embedded zero bytes.
        g_variant_builder_add(&b, "{sv}", key, g_variant_new_string(value.c_str()));
    };
    text("engine", engine);
    text("framework", st.settings.browserSubprocessPath);
    text("channel", st.channelName);
    text("host", info.hostProgram);
    text("framework-folder", info.frameworkFolder);
    GVariantBuilder trusted;
    g_variant_builder_init(&trusted, G_VARIANT_TYPE("as"));
    for (const auto& origin : info.trustedOrigins) g_variant_builder_add(&trusted, "s", origin.c_str());
    g_variant_builder_add(&b, "{sv}", "trusted", g_variant_builder_end(&trusted));
    GVariantBuilder routed;
    g_variant_builder_init(&routed, G_VARIANT_TYPE("as"));
    // Without a running proxy the origins are not routed, so the list goes out empty; the key
    // itself is still present.
    if (st.localProxy)
        for (const auto& origin : st.routedOrigins) g_variant_builder_add(&routed, "s", origin.c_str());
    g_variant_builder_add(&b, "{sv}", "routed", g_variant_builder_end(&routed));
    GVariantBuilder switches;
    g_variant_builder_init(&switches, G_VARIANT_TYPE("a(ss)"));
    for (const auto& [name, value] : info.switches) g_variant_builder_add(&switches, "(ss)", name.c_str(), value.c_str());
    g_variant_builder_add(&b, "{sv}", "switches", g_variant_builder_end(&switches));
    // The finished variant has a floating reference that the context takes over, so nothing is
    // released here.
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_builder_end(&b));
}

// The routed origins go through the local proxy; so does everything else then, the proxy passing
// it on untouched. Without a proxy the engine goes to the configured proxy server or directly.
std::string StartLocalProxy() {
    auto& st = State();
    // An empty result means that no local proxy runs, and cv_initialize then uses the configured
    // proxy server, if there is one.
    if (st.routedOrigins.empty()) return {};
    TLocalProxyConfig config;
    config.upstreamProxy = st.proxyServer;
    config.routedOrigins = st.routedOrigins;
    config.router = AnswerRoutedRequest;
    // Called on the proxy's connection threads; RememberUnreachable takes its own lock. The code
    // noted here later replaces the vaguer one that the engine reports for the failed load.
    config.onUnreachable = [](const std::string& origin, TUnreachable why) {
        RememberUnreachable(origin, why == TUnreachable::kRefused       ? ERR_CONNECTION_REFUSED
                                    : why == TUnreachable::kNotResolved ? ERR_NAME_NOT_RESOLVED
                                    : why == TUnreachable::kNoRoute     ? ERR_ADDRESS_UNREACHABLE
                                    : why == TUnreachable::kTimedOut    ? ERR_TIMED_OUT
                                                                        : ERR_FAILED);
    };
    auto proxy = std::make_unique<TLocalProxy>(std::move(config));
    std::string error;
    // A proxy that cannot start does not stop the engine. st.localProxy stays null, which also
    // makes AllowRoutedCertificates return early and leaves the "routed" list empty.
    if (!proxy->Start(error)) {
        g_warning("routed origins are not served: %s", error.c_str());
        return {};
    }
    // The state owns the proxy from here on, because destroying the object stops it. The port is
    // known only after Start, which lets the system choose it.
    st.localProxy = std::move(proxy);
    return "http://127.0.0.1:" + std::to_string(st.localProxy->Port());
}

// Each routed https host's certificate is accepted for that host and no other.
void AllowRoutedCertificates() {
    auto& st = State();
    if (!st.localProxy) return;
    for (const auto& host : st.localProxy->RoutedTlsHosts()) {
        GError* error = nullptr;
        // The -1 tells GLib that the PEM text ends at its zero byte.
        GTlsCertificate* cert = g_tls_certificate_new_from_pem(st.localProxy->Certificates().LeafPem(host).c_str(), -1, &error);
        if (!cert) {
            g_warning("no certificate for %s: %s", host.c_str(), error ? error->message : "");
            g_clear_error(&error);
            // One host without a usable certificate does not keep the others from being allowed.
            continue;
        }
        webkit_web_context_allow_tls_certificate_for_host(st.context, cert, host.c_str());
        g_object_unref(cert);
    }
}

}  // namespace

extern "C" {

// Exceptions must not cross the C boundary, so this entry turns one into -1; the entries below
// that catch likewise return their own failure value.
__attribute__((visibility("default"))) int cv_execute_process(ICefApp* app) {
    try {
        return RenderExecuteProcess(app);
    } catch (...) {
        return -1;
    }
}

__attribute__((visibility("default"))) bool cv_initialize(const TCefSettings* settings, ICefApp* app) {
    try {
        auto& st = State();
        // A repeated call succeeds without looking at the new settings or app.
        if (st.initialized) return true;
        if (!settings) return false;
        // No display, no engine: the caller falls back to the document engine.
        if (!gtk_init_check(nullptr, nullptr)) return false;
        // The calling thread becomes the UI thread. It has to be the one that runs the default
        // GLib main context, because PostUi queues its tasks there.
        SetUiThread();
        // The settings are copied, so the caller's structure need not outlive the call and
        // cv_render_info can return a pointer into the state.
        st.settings = *settings;
        auto& info = st.settings.renderInfo;
        if (info.hostProgram.empty()) info.hostProgram = platform::ProgramPath();
        info.frameworkFolder = platform::ExtractFilePath(settings->browserSubprocessPath);
        st.app = CefRefPtr<ICefApp>(app);
        CefRefPtr<TCommandLine> cmd(new TCommandLine);
        CefRefPtr<TSchemeRegistrar> reg(new TSchemeRegistrar);
        // The app is asked before the context is made: the proxy switch shapes the data manager
        // below, while the schemes wait in `reg` until the end.
        if (app) {
            app->OnBeforeCommandLineProcessing("", cmd);
            app->OnRegisterCustomSchemes(reg);
        }
        st.webSecurityDisabled = cmd->HasSwitch("disable-web-security");
        st.proxyServer = cmd->GetSwitchValue("proxy-server");

        // Only on 127.0.0.1, and only when the caller asked for a port.
        if (settings->remoteDebuggingPort > 0) {
            const std::string addr = "127.0.0.1:" + std::to_string(settings->remoteDebuggingPort);
            // Set before the context is created, because WebKit reads the variable then; the 1
            // replaces a value already in the environment.
            setenv("WEBKIT_INSPECTOR_HTTP_SERVER", addr.c_str(), 1);
        }
        // Without a cache path the session is ephemeral and leaves no website data on disk;
        // otherwise cache and data share the one folder.
        WebKitWebsiteDataManager* data =
            settings->cachePath.empty()
                ? webkit_website_data_manager_new_ephemeral()
                : webkit_website_data_manager_new("base-cache-directory", settings->cachePath.c_str(),
                                                  "base-data-directory", settings->cachePath.c_str(), nullptr);
        // Origins are stored in the form OriginKey gives them, and those it returns empty for are
        // dropped.
        for (const auto& origin : settings->routedOrigins)
            if (std::string key = OriginKey(origin); !key.empty()) st.routedOrigins.push_back(key);
        // The local proxy takes precedence. The configured server is not lost then, since
        // StartLocalProxy has passed it on as the upstream.
        std::string proxy = StartLocalProxy();
        if (proxy.empty()) proxy = st.proxyServer;
        if (!proxy.empty()) {
            // WebKit expects a proxy URI, so a bare "proxy.lan:3128" gets the http scheme put in
            // front.
            if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
            WebKitNetworkProxySettings* ps = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
            webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, ps);
            webkit_network_proxy_settings_free(ps);
        }
        webkit_website_data_manager_set_tls_errors_policy(
            data, settings->ignoreCertificateErrors ? WEBKIT_TLS_ERRORS_POLICY_IGNORE : WEBKIT_TLS_ERRORS_POLICY_FAIL);
        st.context = webkit_web_context_new_with_website_data_manager(data);
        // The context keeps its own reference to the data manager.
        g_object_unref(data);
        // Needs both the running proxy, whose Start made the certificates, and the context that is
        // to accept them.
        AllowRoutedCertificates();
        // The web process's sandbox cannot start as root; elsewhere WebKit's own choice stands.
        if (geteuid() == 0) webkit_web_context_set_sandbox_enabled(st.context, FALSE);
        else if (webkit_web_context_get_sandbox_enabled(st.context)) {
            // The sandboxed web process sees only the paths it is given, so the folder with this
            // module and its extension is added, read-only.
            webkit_web_context_add_path_to_sandbox(st.context, ModuleFolder().c_str(), TRUE);
            const std::string fw = platform::ExtractFilePath(settings->browserSubprocessPath);
            if (!fw.empty()) webkit_web_context_add_path_to_sandbox(st.context, fw.c_str(), TRUE);
        }
        if (!settings->locale.empty()) {
            const char* langs[] = {settings->locale.c_str(), nullptr};
            webkit_web_context_set_preferred_languages(st.context, langs);
        }
        // The name must be in the state before a web process starts, since
        // OnInitializeWebExtensions sends it along as "channel".
        st.channelName = ListenForWebProcesses();
        g_signal_connect(st.context, "initialize-web-extensions", G_CALLBACK(OnInitializeWebExtensions), nullptr);
        // From here on the entries and functions that test this flag stop refusing.
        st.initialized = true;
        // These schemes get the flags the app declared; a name first seen in
        // cv_register_scheme_handler_factory gets the defaults.
        for (const auto& [name, info] : reg->schemes_) EnsureSchemeRegistered(name, info);
        return true;
    } catch (...) {
        return false;
    }
}

__attribute__((visibility("default"))) void cv_shutdown() {
    try {
        auto& st = State();
        // Registering and clearing factories take the same lock, as they may come from other
        // threads.
        std::lock_guard g(st.factoriesLock);
        st.factories.clear();
    } catch (...) {}
}

__attribute__((visibility("default"))) bool cv_browser_create(void* parent, ICefClient* client, const char* url,
                                                              const TCefBrowserSettings* settings) {
    try {
        if (!OnUiThread()) return false;
        // A null url becomes an empty string and null settings become the defaults.
        return CreateBrowser(static_cast<GtkWidget*>(parent), CefRefPtr<ICefClient>(client), url ? url : "",
                             settings ? *settings : TCefBrowserSettings{});
    } catch (...) {
        return false;
    }
}

__attribute__((visibility("default"))) bool cv_register_scheme_handler_factory(const char* scheme, const char*,
                                                                               ICefSchemeHandlerFactory* factory) {
    try {
        auto& st = State();
        if (!st.initialized || !scheme || !*scheme) return false;
        const std::string name = platform::LowerAscii(scheme);
        {
            std::lock_guard g(st.factoriesLock);
            // There is one factory per lower-case scheme name: a new one replaces the old, and a
            // null one removes it.
            if (factory) st.factories[name] = CefRefPtr<ICefSchemeHandlerFactory>(factory);
            else st.factories.erase(name);
        }
        // A scheme not declared at start-up is served as a plain custom scheme.
        if (name != "http" && name != "https") {
            // Registration happens on the UI thread. From another thread it is queued, so true can
            // come back before the scheme is registered.
            if (OnUiThread()) EnsureSchemeRegistered(name, TSchemeInfo{});
            else PostUi([name] { EnsureSchemeRegistered(name, TSchemeInfo{}); });
        }
        return true;
    } catch (...) {
        return false;
    }
}

__attribute__((visibility("default"))) bool cv_clear_scheme_handler_factories() {
    try {
        std::lock_guard g(State().factoriesLock);
        State().factories.clear();
        return true;
    } catch (...) {
        return false;
    }
}

__attribute__((visibility("default"))) bool cv_post_task(TCefThreadId thread, TCefTaskProc proc, void* data) {
    try {
        if (!proc) return false;
        // True means queued, not run, so `data` has to stay valid until the task has finished.
        // Thread ids other than TID_IO go to the UI thread, and cv_currently_on maps them the same
        // way.
        if (thread == TID_IO) PostIo([proc, data] { proc(data); });
        else PostUi([proc, data] { proc(data); });
        return true;
    } catch (...) {
        return false;
    }
}

__attribute__((visibility("default"))) bool cv_currently_on(TCefThreadId thread) {
    return thread == TID_IO ? OnIoThread() : OnUiThread();
}

__attribute__((visibility("default"))) void cv_set_file_dialog_runner(TCefFileDialogRunner runner) {
    State().fileDialogRunner = runner;
}

__attribute__((visibility("default"))) const TCefRenderInfo* cv_render_info() {
    // What RenderInfo holds comes first; otherwise the answer is the browser side's own settings,
    // or null before cv_initialize has succeeded.
    if (const TCefRenderInfo* told = RenderInfo()) return told;
    return State().initialized ? &State().settings.renderInfo : nullptr;
}

__attribute__((visibility("default"))) ICefUrlRequest* cv_urlrequest_create(ICefRequest* request, ICefUrlRequestClient* client) {
    try {
        return StartUrlRequest(CefRefPtr<ICefRequest>(request), CefRefPtr<ICefUrlRequestClient>(client));
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
