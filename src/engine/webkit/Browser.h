#pragma once
// One browser of the main process: a WebKitWebView placed in the owner's GTK container.
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>
#include "engine/CefClient.h"
#include "engine/CefV8.h"

namespace engine::wk {

class TWkBrowser;

// The identifier of a frame whose document never loaded (the render side never reported it).
inline constexpr int64_t kUnreportedFrame = -1;

// What the browser side knows of one frame; the render side reports frames as they load.
struct TFrameInfo {
    bool main = false;
    std::string name, url;
};

class TWkFrame : public CefRefCounted<ICefFrame> {
public:
    // `url`: the frame's address as a message from it gave it; unset = its address now.
    TWkFrame(TWkBrowser* browser, int64_t id, bool main, std::optional<std::string> url = std::nullopt);
    bool IsValid() const override;
    bool IsMain() const override { return main_; }
    int64_t GetIdentifier() const override { return id_; }
    std::string GetName() const override;
    std::string GetUrl() const override;
    CefRefPtr<ICefBrowser> GetBrowser() const override;
    void LoadUrl(const std::string& url) override;
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) override;
    void GetSource(CefRefPtr<ICefStringVisitor> visitor) override;
    CefRefPtr<ICefv8Context> GetV8Context() const override { return {}; }
private:
    CefRefPtr<TWkBrowser> browser_;
    int64_t id_;
    bool main_;
    std::optional<std::string> url_;
};

class TWkBrowser : public CefRefCounted<ICefBrowser>, public ICefBrowserHost {
public:
    TWkBrowser(WebKitWebView* view, CefRefPtr<ICefClient> client);
    ~TWkBrowser() override;
    // ICefBase is inherited twice; both count on the browser.
    void AddRef() const override { CefRefCounted<ICefBrowser>::AddRef(); }
    bool Release() const override { return CefRefCounted<ICefBrowser>::Release(); }

    int32_t GetIdentifier() const override { return id_; }
    bool IsSame(CefRefPtr<ICefBrowser> that) const override { return that && that->GetIdentifier() == id_; }
    CefRefPtr<ICefBrowserHost> GetHost() override { return CefRefPtr<ICefBrowserHost>(this); }
    bool IsLoading() const override;
    void Reload() override;
    void StopLoad() override;
    CefRefPtr<ICefFrame> GetMainFrame() override;
    CefRefPtr<ICefFrame> GetFrame(int64_t identifier) override;
    std::vector<int64_t> GetFrameIdentifiers() override;
    std::string GetTitle() const override;
    bool SendProcessMessage(TCefProcessId target, CefRefPtr<ICefProcessMessage> message) override;

    CefRefPtr<ICefBrowser> GetBrowser() const override { return CefRefPtr<ICefBrowser>(const_cast<TWkBrowser*>(this)); }
    void CloseBrowser(bool forceClose) override;
    void SetFocus(bool focus) override;
    void ShowDevTools() override;
    void ShowDevToolsIn(void* containerWidget) override;
    void CloseDevTools() override;
    bool IsDevToolsShown() const override;
    std::string GetDevToolsUrl(bool httpScheme) const override;
    void Print() override;
    void RunFileDialog(TCefFileDialogMode mode, const std::string& title, const std::string& defaultFileName,
                       const std::vector<std::string>& acceptTypes, CefRefPtr<ICefRunFileDialogCallback> callback) override;
    void* GetWindowHandle() const override { return view_; }

    // Engine-internal.
    WebKitWebView* View() const { return closed_ ? nullptr : view_; }
    CefRefPtr<ICefClient> Client() const { return client_; }
    bool FrameInfo(int64_t id, TFrameInfo& out) const;
    int64_t MainFrameId() const;
    void Connect();
    void SendInternal(const char* name, GVariant* params);  // main thread
    // A process message from the render side (its sender and bytes) to the client.
    void MessageFromRender(const std::string& bytes);

private:
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
    static gboolean OnLoadFailedWithTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
    static void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*, gpointer self);
    static void OnSubFrameFailed(WebKitWebResource*, GError*, gpointer view);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage*, gpointer self);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static void OnNotifyTitle(GObject*, GParamSpec*, gpointer self);
    static void OnNotifyUri(GObject*, GParamSpec*, gpointer self);
    static void OnDestroy(GtkWidget*, gpointer self);
    static gboolean OnInspectorPlace(WebKitWebInspector*, gpointer self);
    static void OnInspectorClosed(WebKitWebInspector*, gpointer self);
    void ShowInspector(GtkWidget* container);
    static void OnPageClose(WebKitWebView*, gpointer self);
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    void FrameEvent(GVariant* params);

    WebKitWebView* view_;
    CefRefPtr<ICefClient> client_;
    int32_t id_;
    bool closed_ = false;
    bool mainLoading_ = false;
    bool popupAsked_ = false;  // the pop-up's new-window decision already asked the client
    std::deque<std::string> navigations_;  // addresses of navigations let through, until their load starts
    std::string lastLetThrough_;           // the address of the last of them
    std::string mainLoadFor_;              // the address the main frame's load started for
    GtkWidget* devToolsIn_ = nullptr;    // weak; null = a window of their own
    GtkWidget* devToolsView_ = nullptr;  // weak: the inspector's view placed into devToolsIn_
    bool inspectorConnected_ = false;
    mutable std::mutex framesLock_;
    std::map<int64_t, TFrameInfo> frames_;
    int64_t mainFrameId_ = 0;
};

}  // namespace engine::wk
