/*
 * Creates a view's page-call state on first use; a reference from ReplyChannel lasts only until a
 * call with another key replaces the channel it keeps.
 */
#include "Hostcore/browser/PageCallState.h"

#include "Hostcore/browser/MyBrowser.h"

TPageCallState& PageCallState(TMyBrowser& view) {
    if (!view.PageCalls) view.PageCalls = std::make_shared<TPageCallState>();
    return *view.PageCalls;
}

TShareMem& ReplyChannel(TMyBrowser& view, const std::string& key) {
    TPageCallState& state = PageCallState(view);
    if (!state.FRetDataMem || state.FRetDataKey != key) {
        state.FRetDataMem = std::make_unique<TShareMem>(key, false);
        state.FRetDataKey = key;
    }
    return *state.FRetDataMem;
}
