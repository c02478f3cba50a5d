/*
 * Holds the stateless rules of the cache: the key of a resource, which URLs and answers may be
 * stored, and which names count as content files.
 */
#include "Hostcore/offline/ResourceData.h"

#include <cctype>

#include "platform/CodePage.h"

void DisposeRes(PCvResoureData pRes) { delete pRes; }


std::string MakeCacheKey(const TCvResoureData& res, const std::string& catchKey) {
    std::string key = catchKey;
    if (key.empty()) {
        std::string rest = res.sUrl.size() > res.sBufferHost.size() ? res.sUrl.substr(res.sBufferHost.size()) : "";
        std::size_t pos = 0;
        // The position isn't moved on after an erase, as the next parameter slides into it:
        // "a.js?v=1&_=5&_t=9&x=2" first becomes "a.js?v=1&_t=9&x=2", then "a.js?v=1&x=2".
        while ((pos = rest.find("&_", pos)) != std::string::npos) {
            std::size_t end = rest.find('&', pos + 1);
            rest.erase(pos, end == std::string::npos ? std::string::npos : end - pos);
        }
        key = rest;
    }
    return platform::LowerAscii(key);
}

bool IsCacheableUrl(const std::string& url) {
    std::size_t q = url.find('?');
    if (q == std::string::npos) return true;
    const std::string query = platform::LowerAscii(url.substr(q + 1));
    return query.find("time=") == std::string::npos;
}

bool StoreAllowed(const TCvResoureData& rec, bool replacesGoodEntry) {
    if (rec.iHttpStatus == 206 || rec.bRangeRequest) return false;
    return !(rec.iHttpStatus >= 500 && replacesGoodEntry);
}

bool IsBracedGuidName(const std::string& name) {
    // 38 characters are 32 hex digits, 4 dashes and 2 braces; groups of 8, 4, 4, 4 and 12 put the
    // dashes at 9, 14, 19 and 24.
    if (name.size() != 38 || name.front() != '{' || name.back() != '}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}
