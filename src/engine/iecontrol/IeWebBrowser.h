#pragma once
// The stand-in for the WebBrowser control: an in-process document engine placed inside a form.
// It draws nothing. Documents come through the document router (file, about:blank, "native" and
// routed addresses, http(s) once a fetcher is set); their <title> and their scripts (inline and
// src, in document order) are read and the scripts run in Duktape. Main thread only: fetches run
// on a thread of their own and their results come back through the main loop, so the events of
// a navigation arrive from the loop, in the control's order.
#include <functional>
#include <memory>
#include <string>

#include "engine/iecontrol/DocumentRouter.h"
#include "engine/iecontrol/IeDocument.h"
#include "engine/iecontrol/ScriptValue.h"
#include "platform/ui/Control.h"

namespace iecontrol {

// The control as other controls and hosts drive it (the automation object a new-window request
// hands back to be navigated).
class IWebBrowserAutomation {
public:
    virtual void Navigate(const std::string& url) = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    virtual TIeDocument* Document() = 0;
    virtual std::string LocationURL() const = 0;
    virtual bool Busy() const = 0;
    virtual bool Silent() const = 0;
    virtual void SetSilent(bool silent) = 0;

protected:
    ~IWebBrowserAutomation() = default;
};

class TIeWebBrowser : public ui::TWinControl, public IWebBrowserAutomation {
public:
    using TBeforeNavigate2Event = std::function<void(TIeWebBrowser* sender, const std::string& url, bool& cancel)>;
    using TUrlEvent = std::function<void(TIeWebBrowser* sender, const std::string& url)>;
    using TTextEvent = std::function<void(TIeWebBrowser* sender, const std::string& text)>;
    using TNewWindow2Event = std::function<void(TIeWebBrowser* sender, IWebBrowserAutomation*& ppDisp, bool& cancel)>;
    using TSimpleEvent = std::function<void(TIeWebBrowser* sender)>;

    explicit TIeWebBrowser(ui::TComponent* owner);
    ~TIeWebBrowser() override;

    // An absolute path counts as its file URL. BeforeNavigate2 may cancel; the rest arrives from
    // the loop: DownloadBegin at once, then DownloadComplete, NavigateComplete2, TitleChange,
    // the scripts, DocumentComplete. A page that cannot be loaded is replaced by the error page
    // (its URL begins "res://ieframe.dll/").
    void Navigate(const std::string& url) override;
    // Loads the current page again (no BeforeNavigate2); nothing without a page.
    void Refresh() override;
    // Drops the load in progress; the page shown stays.
    void Stop() override;
    // The page shown; none before the first load and once the page has closed its own window.
    TIeDocument* Document() override { return document_.get(); }
    std::string LocationURL() const override;
    bool Busy() const override { return loading_ != nullptr; }
    // Silent: script errors are only logged, never shown in a message box.
    bool Silent() const override { return silent_; }
    void SetSilent(bool silent) override { silent_ = silent; }

    // Document()->parentWindow()->execScript; throws ECorvane without a page.
    void execScript(const std::string& script, const std::string& language);

    IWebBrowserAutomation* Application() { return this; }

    // The view's request routing, asked first for every request of this control's pages.
    void SetRequestRoute(TResourceRoute route) { route_ = std::move(route); }
    // What the pages' objects answer; none = window.external without members and no other object.
    void SetExternal(std::shared_ptr<IExternalBinding> binding) { external_ = std::move(binding); }
    std::shared_ptr<IExternalBinding> External() const { return external_; }
    const std::string& StatusText() const { return statusText_; }

    TBeforeNavigate2Event OnBeforeNavigate2;
    TUrlEvent OnNavigateComplete2;
    TUrlEvent OnDocumentComplete;
    TTextEvent OnTitleChange;
    TNewWindow2Event OnNewWindow2;
    TTextEvent OnStatusTextChange;
    TSimpleEvent OnDownloadBegin;
    TSimpleEvent OnDownloadComplete;

private:
    friend class TIeDocument;
    struct TLoad;
    struct TLoadResult;

    void StartLoad(const std::string& url);
    void FinishLoad(const std::shared_ptr<TLoad>& load, TLoadResult result);
    void ShowDocument(const std::string& url, const TLoadResult& result);
    // Whether page `serial` is still the one shown (ask only while the control lives).
    bool IsCurrent(std::uint64_t serial) const;
    void ReportScriptError(const std::string& message);

    // From the page (TIeDocument).
    void PageTitleChanged(TIeDocument& document, const std::string& title);
    void PageWantsNavigate(TIeDocument& document, const std::string& url);
    void PageWantsClose(TIeDocument& document);
    void PageStatusChanged(const std::string& text);
    void PageWantsWindow(TIeDocument& document, const std::string& url);

    std::shared_ptr<bool> alive_;
    std::unique_ptr<TIeDocument> document_;
    std::shared_ptr<TLoad> loading_;
    std::string requestedUrl_;  // what the shown page was asked for as (Refresh loads it again)
    std::uint64_t serial_ = 0;
    TResourceRoute route_;
    std::shared_ptr<IExternalBinding> external_;
    std::string statusText_;
    bool silent_ = false;
};

}  // namespace iecontrol
