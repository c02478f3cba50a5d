/*
 * Keeps two flags for each browser id, one for the taint and one for its log line. A main-frame
 * load clears both and is then judged like any other load, so it can set the taint again itself.
 */
#include "Hostcore/render/ViewTaint.h"

#include "Hostcore/render/FrameTrust.h"

bool TViewTaint::FrameLoaded(std::int32_t browserId, bool mainFrame, const std::string& url) {
    TState& state = views_[browserId];
    // A main frame that navigates starts the view afresh.
    if (mainFrame) state = TState{};
    if (state.tainted || IsBlankFrameUrl(url) || FrameUrlTrusted(url)) return false;
    state.tainted = true;
    return true;
}

bool TViewTaint::Tainted(std::int32_t browserId) const {
    // find, unlike the index operator, adds no entry for a browser that has none.
    auto it = views_.find(browserId);
    return it != views_.end() && it->second.tainted;
}

bool TViewTaint::FirstRefusal(std::int32_t browserId) {
    TState& state = views_[browserId];
    if (state.refusalLogged) return false;
    state.refusalLogged = true;
    return true;
}

void TViewTaint::BrowserGone(std::int32_t browserId) { views_.erase(browserId); }
