#include "Hostcore/native/NativeTrust.h"

#include "Hostcore/portico/Portico.h"
#include "Hostcore/startup/EngineApp.h"
#include "platform/CodePage.h"

bool NativeOriginTrusted(const std::string& documentUrl) {
    // The same prefixes the render side is told at its start.
    const std::string url = platform::LowerAscii(documentUrl);
    for (const std::string& prefix : MakeRenderInfo(GetPortico()).trustedOrigins)
        if (!prefix.empty() && url.compare(0, prefix.size(), platform::LowerAscii(prefix)) == 0) return true;
    return false;
}

bool NativeRequestTrusted(engine::CefRefPtr<engine::ICefFrame> frame, engine::CefRefPtr<engine::ICefRequest> request) {
    std::string document;
    // A sub-frame named by the engine is the sender itself; the main frame may only stand for it.
    if (frame && !frame->IsMain()) document = frame->GetUrl();
    if (document.empty() && request)
        for (const auto& [name, value] : request->GetHeaderMap())
            if (platform::SameTextAscii(name, "Referer") && !value.empty()) document = value;
    if (document.empty() && frame) document = frame->GetUrl();
    if (document.empty() && request) document = request->GetFirstPartyForCookies();
    if (document.empty()) return request && request->GetResourceType() == engine::RT_MAIN_FRAME;
    return NativeOriginTrusted(document);
}
