#pragma once
// The request headers of one request, in the order they were added; names compared without
// regard to case, so that a replacement keeps the place of the header it replaces.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inet {

inline constexpr std::uint32_t HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000u;
inline constexpr std::uint32_t HTTP_ADDREQ_FLAG_ADD = 0x20000000u;
inline constexpr std::uint32_t HTTP_ADDREQ_FLAG_REPLACE = 0x80000000u;

class TRequestHeaderList {
public:
    // One "Name:value" line. REPLACE changes the value of a header of the same name (an empty
    // value removes it); ADD appends when REPLACE found none or was not asked; ADD_IF_NEW
    // appends only when the name is new. A line with CR, LF or NUL, or without a name, is
    // refused.
    bool Apply(std::string_view line, std::uint32_t modifiers);

    const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace inet
