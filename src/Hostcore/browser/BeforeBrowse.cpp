/*
 * Decides whether a navigation goes ahead by asking in turn the chat link opener, the pseudo-URL
 * handler and the host. The first two cancel the navigation when they take the URL, so the host
 * gets no event for it.
 */
#include "Hostcore/browser/BeforeBrowse.h"

#include "Hostcore/browser/AppContextFactory.h"
#include "Hostcore/browser/ChatLink.h"
#include "Hostcore/browser/EventReply.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/browser/PseudoUrl.h"
#include "shared/TextValues.h"

bool PseudoUrlTrusted(TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser,
                      engine::CefRefPtr<engine::ICefFrame> frame, bool isRedirect) {
    // The frame is tested before it is passed on, so a navigation without one counts as untrusted.
    return !isRedirect && frame && view.IsOwnMainFrame(browser, frame) && PageCallTrusted(view, browser, frame);
}

bool cefBrowserBeforeBrowse(TMyBrowser& view, engine::CefRefPtr<engine::ICefBrowser> browser,
                            engine::CefRefPtr<engine::ICefFrame> frame, engine::CefRefPtr<engine::ICefRequest> request,
                            bool isRedirect) {
    const std::string url = request ? request->GetUrl() : std::string();
    if (OpenChatLinkInIE(url)) return true;
    // Trust is passed in as a flag, so the handler sees untrusted pseudo-URLs as well.
    if (HandlePseudoUrl(view, url, PseudoUrlTrusted(view, browser, frame, isRedirect))) return true;
    if (!view.HasEventTarget()) return false;
    TIntfPtr<TAppcontext> context = NewAppContext(view, {"URL", "Cancel"}, {url, "0"});
    std::string reply;
    if (!SendEvent(view, 5, "OnBeforeNavigate2", reply, *context, 0)) return false;
    // The navigation is cancelled only by a clear yes: a failed event, or a "Cancel" value that
    // does not read as a boolean, lets it continue.
    return TextToBoolean(EventReplyValue(*context, reply, "Cancel")).value_or(false);
}
