/*
 * Holds the process-wide state of the browser side and the small helpers around it. State() hands
 * out one shared object, and scheme registration reads the web context from it, so the context
 * must be set before a scheme can take effect. Apart from that, a bounded list guarded by its own
 * lock pairs addresses with served statuses.
 */
#include "engine/webkit/BrowserSide.h"

#include <deque>
#include <map>
#include "platform/CodePage.h"
#include "engine/webkit/IoThread.h"

namespace engine::wk {
namespace {

// A short memory of served statuses, so that load ends of frames served by resource handlers
// carry the status their handler gave.
std::mutex gStatusLock;
std::deque<std::pair<std::string, int>> gStatuses;
constexpr size_t kStatusMemory = 256;

}  // namespace

TCefResourceType GuessResourceType(const std::string& url) {
    // The query goes first, since a dot in it would win the search: "/a/b.CSS?v=1.2" becomes
    // "/a/b.CSS", then ".css".
    std::string path = url.substr(0, url.find_first_of("?#"));
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : platform::LowerAscii(path.substr(dot));
    if (ext == ".js" || ext == ".pas") return RT_SCRIPT;
    if (ext == ".css") return RT_STYLESHEET;
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".bmp" || ext == ".ico") return RT_IMAGE;
    return RT_OTHER;
}

TEngineState& State() {
    // Never deleted, so code still running during process exit finds it intact.
    static auto* state = new TEngineState;
    return *state;
}

void EnsureSchemeRegistered(const std::string& scheme, const TSchemeInfo& info) {
    auto& st = State();
    // Without a context nothing is recorded, so a later call can still register the scheme; once
    // recorded, the first info stays.
    if (!st.context || st.schemes.count(scheme)) return;
    st.schemes[scheme] = info;
    webkit_web_context_register_uri_scheme(st.context, scheme.c_str(), HandleSchemeRequest, nullptr, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(st.context);
    if (info.local) webkit_security_manager_register_uri_scheme_as_local(sm, scheme.c_str());
    if (info.displayIsolated) webkit_security_manager_register_uri_scheme_as_display_isolated(sm, scheme.c_str());
    // Pages of the framework's schemes call each other with XMLHttpRequest.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
    if (info.standard) webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
}

void RememberStatus(const std::string& url, int status) {
    std::lock_guard g(gStatusLock);
    gStatuses.emplace_back(url, status);
    if (gStatuses.size() > kStatusMemory) gStatuses.pop_front();
}

int RememberedStatus(const std::string& url) {
    std::lock_guard g(gStatusLock);
    // Newest first, because an address may be stored repeatedly: after 404 and then 200, the
    // answer is 200.
    for (auto it = gStatuses.rbegin(); it != gStatuses.rend(); ++it)
        if (it->first == url) return it->second;
    return 0;
}

}  // namespace engine::wk
