#pragma once
// Network requests the engine makes for its caller; the client hears of them on the IO thread.
#include "engine/CefResource.h"

namespace engine::wk {

// The request with one reference for the caller; null without a request or client.
ICefUrlRequest* StartUrlRequest(CefRefPtr<ICefRequest> request, CefRefPtr<ICefUrlRequestClient> client);

}  // namespace engine::wk
