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

// Only web addresses and the client's own scheme leave the view: a file or any other address
// that merely mentions the texts is not handed to the desktop's opener.
bool IsChatLink(const std::string& lowerUrl, const TControlParams& cp) {
    const bool web = lowerUrl.rfind("http://", 0) == 0 || lowerUrl.rfind("https://", 0) == 0;
    if (web && Contains(lowerUrl, cp.sChatHost)) return true;
    return !cp.sChatScheme.empty() && lowerUrl.rfind(platform::LowerAscii(cp.sChatScheme), 0) == 0;
}

}  // namespace

bool OpenChatLinkInIE(const std::string& url) {
    const TControlParams& cp = GetPortico().ControlParams;
    if (!IsChatLink(platform::LowerAscii(url), cp)) return false;
    try {
        platform::OpenDocument(url);
    } catch (const std::exception& e) {
        WriteLogLine("OpenChatLinkInIE " + UrlForLog(url) + ": " + e.what());
    }
    return true;
}
