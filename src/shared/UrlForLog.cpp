#include "shared/UrlForLog.h"

std::string UrlForLog(std::string_view text) {
    std::string out;
    size_t pos = 0;
    for (size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", pos)) {
        size_t start = at + 3;
        size_t end = text.find_first_of("/?# \t\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        size_t userEnd = text.substr(start, end - start).rfind('@');
        out.append(text.substr(pos, start - pos));
        pos = userEnd == std::string_view::npos ? start : start + userEnd + 1;
    }
    out.append(text.substr(pos));
    return out;
}
