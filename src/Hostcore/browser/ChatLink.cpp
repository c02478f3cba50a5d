#include "Hostcore/browser/ChatLink.h"

#include <exception>

#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"
#include "platform/ProgramStart.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace {

bool Contains(const std::string& lowerUrl, const std::string& text) {
    // An empty setting names no link at all.
    return !text.empty() && lowerUrl.find(platform::LowerAscii(text)) != std::string::npos;
}

}  // namespace

bool OpenChatLinkInIE(const std::string& url) {
    const TControlParams& cp = GetPortico().ControlParams;
    const std::string lower = platform::LowerAscii(url);
    if (!Contains(lower, cp.sChatHost) && !Contains(lower, cp.sChatScheme)) return false;
    try {
        platform::OpenDocument(url);
    } catch (const std::exception& e) {
        WriteLogLine("OpenChatLinkInIE " + UrlForLog(url) + ": " + e.what());
    }
    return true;
}
