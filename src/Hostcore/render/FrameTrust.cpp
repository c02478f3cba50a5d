/*
 * Sorts frame addresses by prefix, ignoring ASCII case, against the list held in the engine's
 * render info.
 */
#include "Hostcore/render/FrameTrust.h"

#include "engine/EngineApi.h"
#include "platform/CodePage.h"

bool OriginTrustedBy(const std::vector<std::string>& trustedPrefixes, const std::string& url) {
    const std::string lower = platform::LowerAscii(url);
    // An empty prefix is skipped because it would match every address. An address shorter than the
    // prefix compares unequal.
    for (const std::string& prefix : trustedPrefixes)
        if (!prefix.empty() && lower.compare(0, prefix.size(), platform::LowerAscii(prefix)) == 0) return true;
    return false;
}

bool FrameUrlTrusted(const std::string& url) {
    const engine::TCefRenderInfo* info = engine::CefGetRenderInfo();
    return info && OriginTrustedBy(info->trustedOrigins, url);
}

bool IsBlankFrameUrl(const std::string& url) {
    return url.empty() || platform::LowerAscii(url.substr(0, 6)) == "about:";
}
