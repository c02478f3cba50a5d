#pragma once
// What the page-call dispatcher keeps per view: the synchronous reply channel and whether a frame
// of a foreign origin has tainted the view's current document.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Hostcore/ShareMem.h"

class TMyBrowser;

struct TPageCallState {
    // Opened for the first reply key; opened anew when a call names another key (a new render
    // process of the same view has its own block).
    std::unique_ptr<TShareMem> FRetDataMem;
    std::string FRetDataKey;
    bool bTainted = false;
    // The main frame's document when the view was tainted; another document lifts the taint.
    std::string sTaintedDocument;
    // Synchronous calls made in this process (the document engine), by reply key, while their
    // caller waits: the answer lands here instead of a shared block.
    std::map<std::string, std::optional<std::string>> FLocalReplies;
};

TPageCallState& PageCallState(TMyBrowser& view);

// The reply channel for `key` (its block not necessarily open).
TShareMem& ReplyChannel(TMyBrowser& view, const std::string& key);
