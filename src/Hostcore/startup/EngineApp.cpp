/*
 * Translates the framework's settings into what the engine takes: a settings record, the origins
 * it treats specially, command-line switches and the "native" scheme. The settings and origin
 * lists are built from arguments, while the switches are read from the global portico when the
 * engine calls back. An application object forwards those callbacks and supplies the
 * render-process handler.
 */
#include "Hostcore/startup/EngineApp.h"

#include "Hostcore/portico/Portico.h"
#include "Hostcore/startup/PendingEngineUnits.h"
#include "platform/CodePage.h"
#include "shared/ProcessUtils.h"

using namespace engine;

namespace {

class TCorvaneEngineApp : public CefRefCounted<ICefApp> {
public:
    void OnBeforeCommandLineProcessing(const std::string& processType, CefRefPtr<ICefCommandLine> commandLine) override {
        ApplyEngineSwitches(processType, commandLine);
    }
    void OnRegisterCustomSchemes(CefRefPtr<ICefSchemeRegistrar> registrar) override { RegisterCustomSchemes(registrar); }
    CefRefPtr<ICefRenderProcessHandler> GetRenderProcessHandler() override {
        // Created on the first request and then kept, so later calls return the same handler.
        if (!handler_) handler_ = NewRenderProcessHandler();
        return handler_;
    }

private:
    CefRefPtr<ICefRenderProcessHandler> handler_;
};

// "scheme://host:port/" of a URL in lower case; "" when it names no host.
std::string OriginPrefix(const std::string& url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0) return {};
    const std::size_t end = url.find_first_of("/?#", sep + 3);
    if ((end == std::string::npos ? url.size() : end) == sep + 3) return {};
    return platform::LowerAscii(url.substr(0, end)) + "/";
}

}  // namespace

TCefRenderInfo MakeRenderInfo(const TPortico& portico) {
    TCefRenderInfo info;
    info.trustedOrigins = {"native:", "file:", "http://native/", "https://native/"};
    if (std::string index = OriginPrefix(portico.ControlParams.surl); !index.empty()) info.trustedOrigins.push_back(index);
    // The offline prefixes go in whole here, path included, while RoutedOrigins cuts them down to
    // their origin.
    for (const auto& [name, prefix] : portico.FlstOffLineHost.Items()) info.trustedOrigins.push_back(prefix);
    info.switches = {{"EnableDebugLog", portico.ControlParams.Browser.EnableDebugLog ? "1" : "0"}};
    return info;
}

std::vector<std::string> RoutedOrigins(const TPortico& portico) {
    std::vector<std::string> origins = {"http://native/", "https://native/"};
    // A prefix without a host is left out, since an empty origin names nothing to route.
    for (const auto& [name, prefix] : portico.FlstOffLineHost.Items())
        if (std::string origin = OriginPrefix(prefix); !origin.empty()) origins.push_back(origin);
    return origins;
}

int RemoteDebuggingPort(const Tbrowser& browser) {
    // A port of its own wins even when debugging is off. With 0 or a negative setting,
    // EnableDebugLog decides between 8079 and no endpoint.
    if (browser.remote_debugging_port > 0) return browser.remote_debugging_port;
    return browser.EnableDebugLog ? kDefaultRemoteDebuggingPort : 0;
}

std::string EngineLocale() {
    // Matches anywhere in the language name, so each regional variant containing these characters
    // gets "zh-CN".
    return GetSystemLanguageName().find("中文") != std::string::npos ? "zh-CN" : std::string();
}

TCefSettings MakeEngineSettings(const Tbrowser& browser, const std::string& browserSubprocessPath) {
    TCefSettings settings;
    settings.browserSubprocessPath = browserSubprocessPath;
    settings.locale = EngineLocale();
    settings.cachePath = browser.cache_path;
    settings.remoteDebuggingPort = RemoteDebuggingPort(browser);
    settings.ignoreCertificateErrors = false;
    return settings;
}

void ApplyEngineSwitches(const std::string& /*processType*/, CefRefPtr<ICefCommandLine> commandLine) {
    if (!commandLine) return;
    const Tbrowser& browser = GetPortico().ControlParams.Browser;
    if (browser.disable_web_security) commandLine->AppendSwitch("disable-web-security");
    // An empty setting adds no switch, which leaves the proxy choice to the engine's own default.
    if (!browser.proxy_server.empty()) commandLine->AppendSwitchWithValue("proxy-server", browser.proxy_server);
}

void RegisterCustomSchemes(CefRefPtr<ICefSchemeRegistrar> registrar) {
    if (registrar) registrar->AddCustomScheme("native", false, true, false);
}

CefRefPtr<ICefApp> NewCorvaneEngineApp() { return CefRefPtr<ICefApp>(new TCorvaneEngineApp); }
