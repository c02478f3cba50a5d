#pragma once
// Origins of http(s) addresses in the one form both sides of the engine compare.
#include <string>

namespace engine::wk {

// "scheme://host:port" in lower case with the port always written; "" when `url` is no http(s)
// address with a host.
std::string OriginKey(const std::string& url);

}  // namespace engine::wk
