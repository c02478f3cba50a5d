#pragma once
// A loaded page of the document engine: its address, its title and its window, whose execScript
// runs code in the page. Owned by its control; gone when the control loads another page or the
// page closes its own window.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/iecontrol/PageScript.h"

namespace iecontrol {

class TIeWebBrowser;
class TIeDocument;

class TIeWindow {
public:
    // language "JavaScript" or "JScript" (any case; empty counts as JScript). Throws ECorvane
    // for another language, a page that is gone, or an error of the script (its text).
    void execScript(const std::string& script, const std::string& language);

private:
    friend class TIeDocument;
    explicit TIeWindow(TIeDocument& document) : document_(document) {}
    TIeDocument& document_;
};

class TIeDocument : private IPageHost {
public:
    TIeDocument(TIeWebBrowser& browser, std::string url, std::uint64_t serial);
    ~TIeDocument() override;
    TIeDocument(const TIeDocument&) = delete;
    TIeDocument& operator=(const TIeDocument&) = delete;

    // Tells this page from the pages the control showed before it.
    const std::uint64_t serial;

    const std::string& URL() const { return url_; }
    const std::string& title() const { return title_; }
    TIeWindow* parentWindow() { return &window_; }

    // Used by the control while it loads the page.
    void SetTitleFromPage(const std::string& title) { title_ = title; }
    void RunScript(const std::string& code, const std::string& fileName);  // throws ECorvane
    void Close();

private:
    friend class TIeWindow;
    std::string PageUrl() override { return url_; }
    std::string PageTitle() override { return title_; }
    void SetPageTitle(const std::string& title) override;
    void PageNavigate(const std::string& url) override;
    void PageClose() override;
    std::string PageStatus() override;
    void SetPageStatus(const std::string& text) override;
    void PageOpen(const std::string& url, const std::string& name) override;
    void PageAlert(const std::string& text) override;
    void PageScriptError(const std::string& message) override;
    std::shared_ptr<IExternalBinding> PageExternal() override;

    TIeWebBrowser& browser_;
    std::string url_;
    std::string title_;
    TIeWindow window_;
    std::shared_ptr<TPageScript> script_;
};

}  // namespace iecontrol
