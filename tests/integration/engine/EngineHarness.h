#pragma once
// The engine module loaded as the framework loads it, a test scheme served by a resource
// handler, and a browser in an undecorated window of its own.
#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "engine/EngineApi.h"

namespace enginetest {

// Loads, binds and starts the engine once per process; null when it cannot start.
const engine::TCefEngineApi* Engine();

// What a test program changes in the engine's start before the first Engine() (one engine
// configuration per program): settings and command-line switches. An empty
// settings.browserSubprocessPath means the stand-in framework beside the test program.
struct TEngineConfig {
    engine::TCefSettings settings;
    std::vector<std::pair<std::string, std::string>> switches;
};
TEngineConfig& EngineConfig();

struct TServed {
    int status = 200;
    std::string statusText = "OK";
    std::string mime = "text/html";
    engine::TCefStringMultimap headers;
    std::string body;
    size_t piece = 7;     // bytes per read
    bool pauses = true;   // every other read has nothing yet and continues later
    std::string redirect; // handed back from GetResponseHeaders as the redirect address
    bool held = false;    // the body waits for ReleaseHeldBodies()
};

// Pages of the scheme "cvtest", by path.
void ServePage(const std::string& path, const TServed& page);

struct TRequestSeen {
    std::string url, method, body;
    engine::TCefStringMultimap headers;
};
std::vector<TRequestSeen> RequestsSeen();
// How many handlers the engine has cancelled.
int HandlerCancels();
// Lets the bodies of held pages come.
void ReleaseHeldBodies();

// Runs the main loop until pred holds or the time is up; answers pred().
bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 20000);
void RunFor(int ms);

struct TLoadEnd {
    bool main;
    std::string url;
    int status;
};

class TTestClient : public engine::CefRefCounted<engine::ICefClient> {
public:
    void OnAfterCreated(engine::CefRefPtr<engine::ICefBrowser> browser) override { this->browser = browser; }
    void OnBeforeClose(engine::CefRefPtr<engine::ICefBrowser>) override { closed = true; }
    bool OnBeforePopup(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame>,
                       const std::string& url, const std::string& name) override {
        popups.push_back(url + "|" + name);
        return true;
    }
    void OnLoadStart(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame>) override { ++loadStarts; }
    void OnLoadEnd(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame> frame, int status) override {
        loadEnds.push_back({frame->IsMain(), frame->GetUrl(), status});
    }
    void OnLoadError(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame> frame, int code,
                     const std::string&, const std::string& url) override {
        loadErrors.push_back({code, url});
        loadErrorFrames.push_back(frame);
    }
    void OnTitleChange(engine::CefRefPtr<engine::ICefBrowser>, const std::string& t) override { titles.push_back(t); }
    bool OnBeforeBrowse(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame>,
                        engine::CefRefPtr<engine::ICefRequest> request, bool) override {
        browsed.push_back(request->GetUrl());
        return request->GetUrl().find("blocked") != std::string::npos;
    }
    void OnBeforeDownload(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefDownloadItem>,
                          const std::string& suggested, engine::CefRefPtr<engine::ICefBeforeDownloadCallback> cb) override {
        suggestedName = suggested;
        cb->Cont(downloadPath, false);
    }
    void OnDownloadUpdated(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefDownloadItem> item) override {
        if (item->IsComplete()) downloadedTo = item->GetFullPath();
    }
    // IO thread: addresses of the host "routed.test", and paths under "/routed/" of any routed
    // origin, are answered by the test handler.
    engine::CefRefPtr<engine::ICefResourceHandler> GetResourceHandler(engine::CefRefPtr<engine::ICefBrowser>,
                                                                      engine::CefRefPtr<engine::ICefFrame>,
                                                                      engine::CefRefPtr<engine::ICefRequest> request) override;
    std::vector<std::pair<std::string, int>> Routed() const;
    // The menu becomes: "Reload" (1001), a separator, "Custom" (7).
    void OnBeforeContextMenu(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame>,
                             engine::CefRefPtr<engine::ICefContextMenuParams> params,
                             engine::CefRefPtr<engine::ICefMenuModel> model) override {
        menuPage = params->GetPageUrl();
        engineItems = model->GetCount();
        model->Clear();
        model->AddItem(1001, "Reload");
        model->AddSeparator();
        model->AddItem(7, "Custom");
    }
    bool OnContextMenuCommand(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame>,
                              engine::CefRefPtr<engine::ICefContextMenuParams>, int commandId) override {
        commands.push_back(commandId);
        return true;
    }
    bool OnProcessMessageReceived(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                                  engine::TCefProcessId, engine::CefRefPtr<engine::ICefProcessMessage> message) override;

    bool HasReport(const std::string& prefix) const;
    std::string Report(const std::string& prefix) const;
    bool MainLoaded(const std::string& urlPart) const;

    engine::CefRefPtr<engine::ICefBrowser> browser;
    bool closed = false;
    int loadStarts = 0;
    std::vector<TLoadEnd> loadEnds;
    std::vector<std::pair<int, std::string>> loadErrors;
    std::vector<engine::CefRefPtr<engine::ICefFrame>> loadErrorFrames;
    std::vector<std::string> titles, browsed, popups, reports;
    std::vector<engine::CefRefPtr<engine::ICefProcessMessage>> calls;
    std::vector<engine::CefRefPtr<engine::ICefFrame>> callFrames;  // the sender of each call
    std::string downloadPath, suggestedName, downloadedTo;
    std::vector<int> pongs;
    std::string menuPage;
    int engineItems = -1;
    std::vector<int> commands;
    mutable std::mutex routedLock;
    std::vector<std::pair<std::string, int>> routed;  // URL and resource type, as asked on the IO thread
};

// An undecorated window with one browser in it.
class TBrowserWindow {
public:
    explicit TBrowserWindow(const std::string& url, int width = 640, int height = 480);
    TBrowserWindow(const std::string& url, const engine::TCefBrowserSettings& settings, int width = 640, int height = 480);
    ~TBrowserWindow();
    GtkWidget* window = nullptr;
    engine::CefRefPtr<TTestClient> client;
    bool created = false;
};

// The test pages: a main page that exercises the page objects, a sub-frame, an echo.
void ServeStandardPages();

}  // namespace enginetest
