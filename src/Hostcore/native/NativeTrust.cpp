#include "Hostcore/native/NativeTrust.h"

#include "Hostcore/native/NativeUrl.h"
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"

namespace {

// "scheme://host:port" in lower case; "" when the URL has none.
std::string OriginOf(const std::string& url) {
    TNativeUrlParts p;
    if (!CrackNativeUrl(url, p) || p.Host.empty()) return {};
    std::string origin = platform::LowerAscii(p.Scheme) + "://" + platform::LowerAscii(p.Host);
    if (p.Port) origin += ":" + std::to_string(p.Port);
    return origin;
}

}  // namespace

bool NativeOriginTrusted(const std::string& documentUrl) {
    const std::size_t colon = documentUrl.find(':');
    if (colon == std::string::npos) return false;
    const std::string scheme = platform::LowerAscii(documentUrl.substr(0, colon));
    if (scheme == "native" || scheme == "file") return true;
    const std::string origin = OriginOf(documentUrl);
    if (origin.empty()) return false;
    TPortico& portico = GetPortico();
    if (!portico.ControlParams.surl.empty() && OriginOf(portico.ControlParams.surl) == origin) return true;
    std::string prefix;
    if (!portico.GetBufferDir(documentUrl, prefix).empty()) return true;
    // The routed form of the native host answers in its own origin.
    return origin == "http://native" || origin == "https://native";
}

bool NativeRequestTrusted(engine::CefRefPtr<engine::ICefFrame> frame, engine::CefRefPtr<engine::ICefRequest> request) {
    std::string document;
    if (request)
        for (const auto& [name, value] : request->GetHeaderMap())
            if (platform::SameTextAscii(name, "Referer") && !value.empty()) document = value;
    if (document.empty() && frame) document = frame->GetUrl();
    if (document.empty() && request) document = request->GetFirstPartyForCookies();
    if (document.empty()) return request && request->GetResourceType() == engine::RT_MAIN_FRAME;
    return NativeOriginTrusted(document);
}
