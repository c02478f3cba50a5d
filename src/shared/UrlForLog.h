#pragma once
// Addresses in log lines lose their user information: every "scheme://user:password@host" in a text
// is written as "scheme://host".
#include <string>
#include <string_view>

std::string UrlForLog(std::string_view text);
