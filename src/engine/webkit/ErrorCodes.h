#pragma once
// Load errors as engine error codes.
#include <glib.h>
#include <string>

namespace engine::wk {

int ErrorCodeOf(const GError* error);
// The same for a load of `url`: when the local proxy could not reach its host a moment ago, the
// engine only saw a failed load, and the proxy's finding is the code.
int ErrorCodeOf(const GError* error, const std::string& url);
// Any thread: the proxy could not reach `originKey` (as OriginKey writes it).
void RememberUnreachable(const std::string& originKey, int code);

}  // namespace engine::wk
