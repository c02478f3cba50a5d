/*
 * Connects a page's script engine to the browser control: calls from outside run code through
 * TPageScript, and what the page asks for comes back through the IPageHost overrides, which pass
 * requests on to browser_. Addresses the page navigates to or opens are resolved against url_ on
 * the way. Once Close has dropped script_, running code throws.
 */
#include "engine/iecontrol/IeDocument.h"

#include "engine/iecontrol/DocumentUrl.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace iecontrol {

void TIeWindow::execScript(const std::string& script, const std::string& language) {
    std::string lang = platform::LowerAscii(language);
    if (!lang.empty() && lang != "javascript" && lang != "jscript")
        throw ECorvane("不支持的脚本语言：" + language);
    try {
        document_.RunScript(script, document_.URL());
    } catch (const ECorvane& e) {
        WriteLogLine(UrlForLog(std::string("execScript出错：") + e.what()));
        throw;
    }
}

// script_ must stay the last member: Create already runs bootstrap code that asks this host for
// its URL and external binding.
TIeDocument::TIeDocument(TIeWebBrowser& browser, std::string url, std::uint64_t serialNo)
    : serial(serialNo), browser_(browser), url_(std::move(url)), window_(*this),
      script_(TPageScript::Create(*this)) {}

TIeDocument::~TIeDocument() { Close(); }

void TIeDocument::RunScript(const std::string& code, const std::string& fileName) {
    if (!script_) throw ECorvane("页面已关闭");
    auto script = script_;  // the page may close while its code runs
    script->Run(code, fileName);
}

// Detaches the script from this host before letting go, as a running call may still hold it. A
// second Close does nothing, so the destructor may repeat it.
void TIeDocument::Close() {
    if (script_) script_->Close();
    script_.reset();
}

void TIeDocument::SetPageTitle(const std::string& title) {
    // Setting the same title again raises no event.
    if (title == title_) return;
    title_ = title;
    browser_.PageTitleChanged(*this, title);
}

void TIeDocument::PageNavigate(const std::string& url) { browser_.PageWantsNavigate(*this, ResolveUrl(url_, url)); }

void TIeDocument::PageClose() { browser_.PageWantsClose(*this); }

std::string TIeDocument::PageStatus() { return browser_.StatusText(); }

void TIeDocument::SetPageStatus(const std::string& text) { browser_.PageStatusChanged(text); }

void TIeDocument::PageOpen(const std::string& url, const std::string& name) {
    browser_.PageWantsWindow(*this, url.empty() ? "about:blank" : ResolveUrl(url_, url));
}

void TIeDocument::PageAlert(const std::string& text) {
    platform::ShowMessageBox(text, "来自网页的消息", platform::MB_OK | platform::MB_ICONWARNING);
}

void TIeDocument::PageScriptError(const std::string& message) { browser_.ReportScriptError(message); }

std::shared_ptr<IExternalBinding> TIeDocument::PageExternal() { return browser_.External(); }

}  // namespace iecontrol
