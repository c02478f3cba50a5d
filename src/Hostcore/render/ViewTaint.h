#pragma once
// Views that have loaded a frame of a foreign origin. With web security off a script of that
// frame can reach a trusted frame's page objects, so such a view answers no native power until
// its main frame navigates again. Render thread only.
#include <cstdint>
#include <map>
#include <string>

class TViewTaint {
public:
    // A new script context of a frame. True when this load is the one that taints the view.
    bool FrameLoaded(std::int32_t browserId, bool mainFrame, const std::string& url);
    bool Tainted(std::int32_t browserId) const;
    // True the first time a refused call is seen since the view was tainted (one log line).
    bool FirstRefusal(std::int32_t browserId);
    void BrowserGone(std::int32_t browserId);

private:
    struct TState {
        bool tainted = false;
        bool refusalLogged = false;
    };
    std::map<std::int32_t, TState> views_;
};
