#pragma once
// Requests of the routed origins, as the local proxy receives them, answered by the handler the
// client's GetResourceHandler gives for the page that made them. The web process names that
// page in a header of its own, which never leaves the browser side.
#include "engine/webkit/LocalProxy.h"

namespace engine::wk {

// "<page id>" or "<page id>;main" for a page's main resource.
inline constexpr const char* kRoutedPageHeader = "X-Corvane-Page";

// The local proxy's router: false when no handler takes the request (it goes on to the network).
bool AnswerRoutedRequest(TRoutedRequest& request, IRoutedAnswer& answer);

}  // namespace engine::wk
