/*
 * Decides what a view tries or shows after a page fails to load. Failures are posted to the view's
 * window as WM_LOAD_FAILED with a code, on which ShowOfflinePage acts. Code 4 requests the page
 * source, whose visitor calls CheckPageSource; that may post code 2 or 3 and so start another
 * round. The retry mark and the offline address live in the view and carry over between rounds.
 */
#include "Hostcore/browser/PageFailures.h"

#include <exception>

#include "Hostcore/browser/AppContextFactory.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/EventReply.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/WindowOpening.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/Messages.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace {

// The file-sharing service whose missing-file page is worth one retry.
constexpr const char* kFileShareHost = "share.corvane.net";

// Hands the source to the check for the view that asked, by its handle: a view gone meanwhile
// gets nothing.
class TSourceCheck : public engine::CefRefCounted<engine::ICefStringVisitor> {
public:
    explicit TSourceCheck(platform::HWND target) : target_(target) {}
    void Visit(const std::string& text) override { CheckPageSource(target_, text); }

private:
    platform::HWND target_;
};

std::string FailureText(int code, const std::string& text, const std::string& url) {
    return "errorCode=" + std::to_string(code) + ";errorText=" + text + ";failedUrl= " + UrlForLog(url);
}

// Event 11: the host may give the offline page (or none).
void AskHostForOfflinePage(TMyBrowser& view) {
    TIntfPtr<TAppcontext> context = NewAppContext(view, {"URL", "OfflineUrl"}, {view.url(), view.OfflineUrl()});
    FillDefaultControlParams(context->FControlParamsInf);
    std::string reply;
    // The host's value replaces the offline address only if the event succeeded; an empty value
    // leaves ShowOfflinePage with no page to open.
    if (SendEvent(view, 11, "OnLoadFailed", reply, *context, 0))
        view.SetOfflineUrl(EventReplyValue(*context, reply, "OfflineUrl"));
}

}  // namespace

void cefBrowserLoadError(TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser,
                         engine::CefRefPtr<engine::ICefFrame> frame, int errorCode, const std::string& errorText,
                         const std::string& failedUrl) {
    if (errorCode >= 0 || errorCode == engine::ERR_ABORTED) return;
    if (view.IsOwnMainFrame(browser, frame)) {
        platform::PostMessage(view.Handle(), WM_LOAD_FAILED, 2, 2);
        WriteLogLine("目标页加载失败： " + FailureText(errorCode, errorText, failedUrl));
    } else {
        WriteLogLine("子页面加载失败：" + FailureText(errorCode, errorText, failedUrl));
    }
}

std::string GetOfflinePagePath() {
    const std::string path = HostcoreFolder() + "offLine/OffLine.html";
    return platform::FileExists(path) ? path : std::string();
}

// An address with "offline.html" but no "ceflib" is ruled out first, even if it also names
// ieframe.dll. `url` is changed only when the result is true.
bool IsIeErrorPage(std::string& url) {
    const std::string lower = platform::LowerAscii(url);
    if (lower.find("offline.html") != std::string::npos && lower.find("ceflib") == std::string::npos) return false;
    if (lower.find("res://ieframe.dll") == std::string::npos) return false;
    url = GetOfflinePagePath();
    return true;
}

void ShowOfflinePage(TMyBrowser& view, int code) {
    switch (code) {
        case 5: return;
        case 4: {
            auto browser = view.EngineBrowser();
            auto main = browser ? browser->GetMainFrame() : nullptr;
            if (main) main->GetSource(engine::CefRefPtr<engine::ICefStringVisitor>(new TSourceCheck(view.Handle())));
            return;
        }
        case 3:
            // Bit 0 of FTagHis marks the retry as used. The first code 3 reloads and sets it, even
            // if OpenUrl throws a standard exception; a later one does nothing.
            if ((view.FTagHis & 1u) == 0) {
                WriteLogLine("重试：" + UrlForLog(view.url()));
                try {
                    view.OpenUrl(view.url());
                } catch (const std::exception&) {
                }
            }
            view.FTagHis |= 1u;
            return;
        case 2:
            if (view.url().empty() || view.url() == "about:blank") return;
            // The default goes in before the host is asked, so the host is given it and may
            // replace it; with no event target it stands.
            if (view.OfflineUrl().empty()) view.SetOfflineUrl(GetOfflinePagePath());
            if (view.HasEventTarget()) AskHostForOfflinePage(view);
            break;
        default: break;
    }
    const std::string page = view.OfflineUrl();
    if (!page.empty() && platform::FileExists(page)) view.OpenUrl(platform::IsAbsolutePath(page) ? "file://" + page : page);
    view.SetOfflined(true);
}

void CheckPageSource(platform::HWND target, const std::string& source) {
    if (target == 0) return;
    const std::string lower = platform::LowerAscii(source);
    // Only a very short source can count as blank: "<html><head></head><body></body></html>" has
    // 39 characters and matches, while a longer page with an empty body does not.
    if (lower.size() <= 50) {
        if (lower.find("<body></body>") != std::string::npos) platform::PostMessage(target, WM_LOAD_FAILED, 2, 2);
        return;
    }
    // The host name must appear in the first 500 bytes, the error class anywhere.
    if (lower.substr(0, 500).find(kFileShareHost) != std::string::npos &&
        lower.find("class=\"error-404\">") != std::string::npos)
        platform::PostMessage(target, WM_LOAD_FAILED, 3, 3);
}
