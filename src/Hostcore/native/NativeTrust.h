#pragma once
// Whether a native request comes from a page of a trusted origin: only those may read under a
// drive root or call plug-in libraries.
#include "engine/CefBrowser.h"
#include "engine/CefRequest.h"

// The requesting document is the sending frame's URL when the engine names a sub-frame, else the
// request's "Referer", else the frame's URL, else the request's first party; a request that names none is trusted only as a main-frame
// navigation (the host's own). Trusted are the address prefixes the render side is told
// ("native:", "file:", the routed native host, the index page's origin, the offline hosts).
bool NativeRequestTrusted(engine::CefRefPtr<engine::ICefFrame> frame, engine::CefRefPtr<engine::ICefRequest> request);

// The rule on one document URL.
bool NativeOriginTrusted(const std::string& documentUrl);
