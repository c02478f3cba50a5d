#pragma once
// Browsers and frames. The same interfaces serve the browser side (main process) and the render
// side (web process); a call that one side cannot serve answers its empty value there.
#include <cstdint>
#include <string>
#include <vector>
#include "engine/CefBase.h"
#include "engine/CefValues.h"

namespace engine {

class ICefBrowser;
class ICefv8Context;

class ICefStringVisitor : public ICefBase {
public:
    virtual void Visit(const std::string& text) = 0;
};

class ICefFrame : public ICefBase {
public:
    virtual bool IsValid() const = 0;
    virtual bool IsMain() const = 0;
    virtual int64_t GetIdentifier() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetUrl() const = 0;
    virtual CefRefPtr<ICefBrowser> GetBrowser() const = 0;
    // Browser side.
    virtual void LoadUrl(const std::string& url) = 0;
    virtual void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) = 0;
    // The page source, handed to the visitor on the main thread once it is read.
    virtual void GetSource(CefRefPtr<ICefStringVisitor> visitor) = 0;
    // Render side: the frame's script context (null on the browser side).
    virtual CefRefPtr<ICefv8Context> GetV8Context() const = 0;
};

class ICefBrowserHost;

enum TCefFileDialogMode { FILE_DIALOG_OPEN = 0, FILE_DIALOG_OPEN_MULTIPLE = 1, FILE_DIALOG_SAVE = 2 };

class ICefRunFileDialogCallback : public ICefBase {
public:
    // Main thread: the chosen paths, none when the dialog was cancelled.
    virtual void OnFileDialogDismissed(CefRefPtr<ICefBrowserHost> host, const std::vector<std::string>& paths) = 0;
};

class ICefBrowserHost : public ICefBase {
public:
    virtual CefRefPtr<ICefBrowser> GetBrowser() const = 0;
    // Ends the browser; its client hears OnBeforeClose.
    virtual void CloseBrowser(bool forceClose) = 0;
    // Keyboard focus to the view (true) or away from it (false).
    virtual void SetFocus(bool focus) = 0;
    // The developer tools for this browser's page, in a window of their own.
    virtual void ShowDevTools() = 0;
    // The developer tools inside the given GTK container (a GtkContainer*), which they fill.
    virtual void ShowDevToolsIn(void* containerWidget) = 0;
    virtual void CloseDevTools() = 0;
    virtual bool IsDevToolsShown() const = 0;
    // The address of the remote developer tools when remote debugging is on; "" otherwise.
    virtual std::string GetDevToolsUrl(bool httpScheme) const = 0;
    virtual void Print() = 0;
    // A file dialog for this browser; returns at once, the callback hears the answer.
    // acceptTypes: MIME types, ".ext" or "description|*.a;*.b".
    virtual void RunFileDialog(TCefFileDialogMode mode, const std::string& title, const std::string& defaultFileName,
                               const std::vector<std::string>& acceptTypes, CefRefPtr<ICefRunFileDialogCallback> callback) = 0;
    // The browser's widget (a GtkWidget*), for placing and for snapshots.
    virtual void* GetWindowHandle() const = 0;
};

class ICefBrowser : public ICefBase {
public:
    virtual int32_t GetIdentifier() const = 0;
    virtual bool IsSame(CefRefPtr<ICefBrowser> that) const = 0;
    virtual CefRefPtr<ICefBrowserHost> GetHost() = 0;
    virtual bool IsLoading() const = 0;
    virtual void Reload() = 0;
    virtual void StopLoad() = 0;
    virtual CefRefPtr<ICefFrame> GetMainFrame() = 0;
    virtual CefRefPtr<ICefFrame> GetFrame(int64_t identifier) = 0;
    virtual std::vector<int64_t> GetFrameIdentifiers() = 0;
    virtual std::string GetTitle() const = 0;
    // Browser side: to PID_RENDERER, from any thread. Render side: to PID_BROWSER.
    // Messages of one sender arrive in the order sent.
    virtual bool SendProcessMessage(TCefProcessId target, CefRefPtr<ICefProcessMessage> message) = 0;
};

}  // namespace engine
