/*
 * Parses one header line and merges it into an ordered list according to the modifier bits. A
 * false result leaves the list untouched. With REPLACE a match is settled first; what remains
 * falls through to the append, which accepts duplicate names unless ADD_IF_NEW is set.
 */
#include "public/base/Http/RequestHeaderList.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace inet {

namespace {

}  // namespace

bool TRequestHeaderList::Apply(std::string_view line, std::uint32_t modifiers) {
    // A header that could end the line early would let a value smuggle headers of its own.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = platform::TrimChars(line.substr(0, colon));
    std::string_view value = platform::TrimChars(line.substr(colon + 1));
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) return false;

    // Finds the first match only: with duplicates, REPLACE touches just the earliest.
    auto same = std::find_if(items_.begin(), items_.end(),
                             [&](const auto& item) { return platform::SameTextAscii(item.first, name); });
    if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
        if (same != items_.end()) {
            if (value.empty()) items_.erase(same);
            else same->second = std::string(value);
            return true;
        }
        // REPLACE alone found nothing: a removal still succeeds, a new value fails.
        if (!(modifiers & (HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_ADD_IF_NEW))) return value.empty();
    }
    if ((modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) && same != items_.end()) return false;
    items_.emplace_back(std::string(name), std::string(value));
    return true;
}

}  // namespace inet
