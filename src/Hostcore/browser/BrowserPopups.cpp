// A view's pop-ups: outside chat links, downloads (the text download posts WM_SAVE_TEXT_URL,
// others load in the view for the engine's download), loading in the same view, and new windows
// of the root window after asking the host (event 2 "OnNewWindow2").
#include "Hostcore/browser/BrowserPopups.h"

#include <exception>

#include "Hostcore/browser/AppContextFactory.h"
#include "Hostcore/browser/BrowserList.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/ChatLink.h"
#include "Hostcore/browser/EventReply.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/WindowOpening.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "shared/LogWriter.h"
#include "shared/TextValues.h"
#include "shared/UrlForLog.h"

namespace {

// Dots on both sides make only a whole extension match: ".doc." is found, ".do." is not.
constexpr std::string_view kDownloadTypes = ".png.jpg.jpeg.bmp.doc.docx.xls.xlsx.txt.zip.rar.ini.";

void RelayEvent(void* self, void* Sender, void* userContext, std::int32_t iEventType, const char* sEventName,
                IAppContext* aAppContext) {
    auto* view = static_cast<TMyBrowser*>(self);
    bool live = false;
    // The pointer is only compared until it is found in the list. The list's lock is free again
    // when the event is passed on, so its handler may use the list.
    ForEachBrowser([&](TMyBrowser* b) {
        live = b == view;
        return !live;
    });
    if (live) OnSubWindowEvent(*view, Sender, userContext, iEventType, sEventName, aAppContext);
}

}  // namespace

bool IsDownloadFileUrl(const std::string& url, bool& isText) {
    isText = false;
    const std::string_view u = platform::TrimChars(url, " \t\r\n");
    if (u.size() <= 4) return false;
    const std::size_t dot = u.rfind('.');
    // Takes what follows the last dot: "dir/A.TXT" gives ".txt.", while "dir/a.txt?v=1" gives
    // ".txt?v=1." and is no download.
    const std::string key = "." + platform::LowerAscii(dot == std::string_view::npos ? u : u.substr(dot + 1)) + ".";
    if (kDownloadTypes.find(key) == std::string_view::npos) return false;
    isText = key == ".txt.";
    return true;
}

TProcWebBrowserEventEx SubWindowRelay(TMyBrowser& view) { return TProcWebBrowserEventEx{&RelayEvent, &view}; }

TSubWindowRequest::TSubWindowRequest(TMainForm& root, TMyBrowser& view, IControlParamsInf* params, bool asSubWindow)
    : root_(root), asSubWindow_(asSubWindow) {
    if (!asSubWindow_) return;
    // Saved before the fields are overwritten, for the destructor to restore.
    savedState_ = root_.OpenFormSet().iOpenStat;
    savedPopout_ = root_.FbSelfIsPopoutForm;
    root_.FbSelfIsPopoutForm = true;
    root_.FSubFormParams = TIntfPtr<IControlParamsInf>(params);
    root_.OpenFormSet().iOpenStat = TOpenState::OSNewWindow;
    root_.FOnSubWebEventEx = SubWindowRelay(view);
}

TSubWindowRequest::~TSubWindowRequest() {
    if (asSubWindow_) {
        root_.OpenFormSet().iOpenStat = savedState_;
        root_.FbSelfIsPopoutForm = savedPopout_;
        root_.FOnSubWebEventEx = {};
    }
    // Runs for both kinds of request, so no control parameters are left over for the next opening.
    root_.FSubFormParams = nullptr;
}

bool TMyBrowser::OpenInNewForm(const std::string& url, TOpenNewFormSet formSet, IControlParamsInf* params) {
    TMainForm* root = GetRootForm();
    if (!root) return false;
    const bool asSubWindow = formSet.iOpenStat == TOpenState::OSNewWindow || formSet.iOpenStat == TOpenState::OSAuto;
    // Has to come before FOnSubWebEventEx is read below, as its constructor sets it, and to live
    // until showUrlInNewForm returns, so that the root's fields hold during the call.
    TSubWindowRequest request(*root, *this, params, asSubWindow);
    // Changes the by-value copy handed to the new window; the root's own state reads OSNewWindow
    // until the request ends.
    if (asSubWindow) formSet.iOpenStat = TOpenState::OSInSelf;
    // The new window relays its events to this view, as the cross-thread road does with the
    // pending request's callback.
    TMainForm* opened = nullptr;
    return root->showUrlInNewForm(url, formSet, root->FOnSubWebEventEx, opened);
}

// True stops the engine's own pop-up, false lets it open. Chat links and downloads are taken out
// first, before the target could become the view's address through Seturl.
bool TMyBrowser::cefBrowserBeforePopup(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame>,
                                       const std::string& targetUrl, const std::string& targetFrameName) {
    if (OpenChatLinkInIE(targetUrl)) return true;
    WriteLogLine("cefBrowserBeforePopup " + UrlForLog(targetUrl));
    if (targetUrl.empty()) return true;
    bool isText = false;
    if (IsDownloadFileUrl(targetUrl, isText)) {
        if (isText) {
            // The message carries no text, so the address waits in FcurTxtUrl.
            FcurTxtUrl = targetUrl;
            platform::PostMessage(Handle(), WM_SAVE_TEXT_URL, 1, 1);
        } else if (auto b = EngineBrowser()) {
            // Loads without Seturl, so Furl keeps the page's address.
            b->GetMainFrame()->LoadUrl(targetUrl);
        }
        return true;
    }
    if (OpenFormSet().iOpenStat == TOpenState::OSInSelf) {
        Seturl(targetUrl);
        return true;
    }
    // Without a host to ask, the engine opens the pop-up.
    if (!HasEventTarget()) return false;
    try {
        TIntfPtr<TAppcontext> context = NewAppContext(*this, {"URL", "targetFrameName"}, {targetUrl, targetFrameName});
        FillDefaultControlParams(context->FControlParamsInf);
        std::string reply;
        // When SendEvent answers false, the target opens unchanged and without control parameters.
        if (!SendEvent(*this, 2, "OnNewWindow2", reply, *context, 0)) return OpenInNewForm(targetUrl, OpenFormSet(), nullptr);
        // A Cancel value that is no boolean counts as not cancelled.
        if (TextToBoolean(EventReplyValue(*context, reply, "Cancel")).value_or(false)) return true;
        // The address is read from the host's reply, so the host can send the window elsewhere; if
        // no window opens, false leaves the original target to the engine.
        return OpenInNewForm(EventReplyValue(*context, reply, "URL"), OpenFormSet(), context->FControlParamsInf);
    } catch (const std::exception& e) {
        // Not opened: the engine's own pop-up takes over.
        WriteLogLine(std::string("Error:") + e.what());
        return false;
    }
}
