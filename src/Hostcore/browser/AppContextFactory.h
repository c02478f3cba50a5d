#pragma once
// The context of a host event: the view's window handle, the standard control parameters and
// the caller's pairs.
#include <string>
#include <vector>

#include "Hostcore/contexts/AppContext.h"

class TMyBrowser;

// "IsUserIE", "OpenState", "SrcUrl", "RootHandle", then keys[i] = values[i] (only when both
// lists have the same length).
TIntfPtr<TAppcontext> NewAppContext(TMyBrowser& view, const std::vector<std::string>& keys = {},
                                    const std::vector<std::string>& values = {});
