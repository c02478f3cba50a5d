/*
 * Forwards the engine's callbacks for one browser to a TMyBrowser through a single atomic pointer.
 * Each callback reads that pointer once and, if it is null, does nothing or returns a neutral
 * value. Where a hook is consulted, it takes the place of the view's own handling and does not run
 * in addition to it.
 */
#pragma once
// The engine's events for one view, handed to the view and to the hooks of BrowserHooks.h. It
// forgets the view when the view releases its engine control.
#include <atomic>

#include "Hostcore/browser/BeforeBrowse.h"
#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/browser/PageFailures.h"
#include "engine/CefClient.h"

namespace engine {
// Reference counted, so the engine may keep it after the view has let go. It does not own the
// view, and its pointer alone does not keep the view alive.
class TCefViewClient : public CefRefCounted<ICefClient> {
public:
    explicit TCefViewClient(TMyBrowser* view) : view_(view) {}
    // Stops callbacks that start later. One that has already copied the pointer carries on with
    // it, so the view must outlive any callback still running.
    void Forget() { view_ = nullptr; }

    void OnAfterCreated(CefRefPtr<ICefBrowser> browser) override {
        // The pointer is copied into a local before the test. Reading view_ a second time for the
        // call could give null if Forget ran in between. The other callbacks follow the same
        // pattern.
        if (TMyBrowser* v = view_) v->cefBrowserAfterCreated(browser);
    }
    void OnLoadEnd(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> f, int status) override {
        if (TMyBrowser* v = view_) v->cefBrowserLoadEnd(b, f, status);
    }
    void OnTitleChange(CefRefPtr<ICefBrowser> b, const std::string& title) override {
        if (TMyBrowser* v = view_) v->cefBrowserTitleChange(b, title);
    }
    void OnLoadError(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> f, int code, const std::string& text,
                     const std::string& url) override {
        if (TMyBrowser* v = view_) cefBrowserLoadError(*v, b, f, code, text, url);
    }
    // In CEF, true cancels the navigation, so a forgotten view lets it proceed.
    bool OnBeforeBrowse(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> f, CefRefPtr<ICefRequest> r, bool redirect) override {
        TMyBrowser* v = view_;
        return v && cefBrowserBeforeBrowse(*v, b, f, r, redirect);
    }
    // IO thread: the view lives as long as its engine browser (freed on the main thread after it).
    CefRefPtr<ICefResourceHandler> GetResourceHandler(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> f,
                                                      CefRefPtr<ICefRequest> r) override {
        TMyBrowser* view = view_;
        // An empty reference leaves the request to the engine's own loading. This is also the
        // result until InstallResourceRouting, or a test, has filled the hook.
        if (!view || !BrowserHooks().ResourceHandler) return {};
        return BrowserHooks().ResourceHandler(*view, b, f, r);
    }
    // Pop-ups, downloads and the context menu: the hook when a test set one, else the view.
    bool OnBeforePopup(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> f, const std::string& url,
                       const std::string& name) override {
        TMyBrowser* v = view_;
        // False does not block the pop-up: in CEF it lets the engine go on and create the window.
        if (!v) return false;
        if (BrowserHooks().BeforePopup) return BrowserHooks().BeforePopup(*v, b, f, url, name);
        return v->cefBrowserBeforePopup(b, f, url, name);
    }
    void OnBeforeDownload(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefDownloadItem> item, const std::string& name,
                          CefRefPtr<ICefBeforeDownloadCallback> cb) override {
        TMyBrowser* v = view_;
        // With no view, the callback object is dropped here without being run.
        if (!v) return;
        if (BrowserHooks().BeforeDownload) BrowserHooks().BeforeDownload(*v, b, item, name, cb);
        else v->cefBrowserBeforeDownload(b, item, name, cb);
    }
    void OnDownloadUpdated(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefDownloadItem> item) override {
        TMyBrowser* v = view_;
        if (!v) return;
        if (BrowserHooks().DownloadUpdated) BrowserHooks().DownloadUpdated(*v, b, item);
        else v->cefBrowserDownloadUpdated(b, item);
    }
    void OnBeforeContextMenu(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> f, CefRefPtr<ICefContextMenuParams> p,
                             CefRefPtr<ICefMenuModel> m) override {
        TMyBrowser* v = view_;
        if (!v) return;
        if (BrowserHooks().BeforeContextMenu) BrowserHooks().BeforeContextMenu(*v, b, f, p, m);
        else v->cefBrowserBeforeContextMenu(b, f, p, m);
    }
    bool OnContextMenuCommand(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> f, CefRefPtr<ICefContextMenuParams> p,
                              int id) override {
        TMyBrowser* v = view_;
        // False tells CEF the command was not handled, so its own action for that id applies.
        if (!v) return false;
        if (BrowserHooks().ContextMenuCommand) return BrowserHooks().ContextMenuCommand(*v, b, f, p, id);
        return v->cefBrowserContextMenuCommand(b, f, p, id);
    }
    bool OnProcessMessageReceived(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> f, TCefProcessId,
                                  CefRefPtr<ICefProcessMessage> m) override {
        TMyBrowser* view = view_;
        if (!view) return false;
        // A hook set here receives the message instead of the page call dispatcher, so page calls
        // get no answer unless the hook gives one or passes them on.
        if (BrowserHooks().ProcessMessage) return BrowserHooks().ProcessMessage(*view, b, f, m);
        return cefBrowserProcessMessageReceived(*view, b, f, m);
    }

private:
    // Atomic because GetResourceHandler reads it on the IO thread while other threads may use or
    // clear it. This protects the pointer's value only; how long the view lives is settled by the
    // order in which browser and view are freed.
    std::atomic<TMyBrowser*> view_;
};

}  // namespace engine

using engine::TCefViewClient;
