#pragma once
// A request's headers as WebKit hands them over, in the seam's form (order and repeats kept).
#include <libsoup/soup.h>

#include "engine/CefRequest.h"

namespace engine::wk {

// An empty map for no headers.
TCefStringMultimap HeaderMapOf(SoupMessageHeaders* headers);

}  // namespace engine::wk
