/*
 * Turns GLib and WebKit load errors into the engine's error codes and refines them with what the
 * local proxy found out. The one-argument ErrorCodeOf decides by error domain and code; the
 * two-argument form then looks up the load's origin in a short-lived map that RememberUnreachable
 * fills. One mutex guards the map, since findings arrive on the proxy's threads.
 */
#include "engine/webkit/ErrorCodes.h"

#include <chrono>
#include <gio/gio.h>
#include <map>
#include <mutex>
#include <webkit2/webkit2.h>
#include "engine/CefClient.h"
#include "engine/webkit/Origins.h"

namespace engine::wk {
namespace {

using Clock = std::chrono::steady_clock;
// How long a finding may explain a failed load; an older one is taken to belong to an earlier
// attempt.
constexpr auto kUnreachableMemory = std::chrono::seconds(10);
std::mutex gUnreachableLock;
// Origin key to error code and time noted; a newer finding for the same origin replaces the older.
std::map<std::string, std::pair<int, Clock::time_point>> gUnreachable;

}  // namespace

int ErrorCodeOf(const GError* e) {
    if (!e) return ERR_NONE;
    if (e->domain == WEBKIT_NETWORK_ERROR) {
        switch (e->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED: return ERR_ABORTED;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return ERR_FILE_NOT_FOUND;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return ERR_UNKNOWN_URL_SCHEME;
        default: return ERR_FAILED;
        }
    }
    // A redirect to a port the engine never connects to fails as policy; other policy ends are cancels.
    if (e->domain == WEBKIT_POLICY_ERROR)
        return e->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT ? ERR_UNSAFE_PORT : ERR_ABORTED;
    if (e->domain == G_RESOLVER_ERROR) return ERR_NAME_NOT_RESOLVED;
    if (e->domain == G_TLS_ERROR) return ERR_SSL_PROTOCOL_ERROR;
    if (e->domain == G_IO_ERROR) {
        switch (e->code) {
        case G_IO_ERROR_CONNECTION_REFUSED: return ERR_CONNECTION_REFUSED;
        case G_IO_ERROR_TIMED_OUT: return ERR_TIMED_OUT;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE: return ERR_ADDRESS_UNREACHABLE;
        case G_IO_ERROR_CANCELLED: return ERR_ABORTED;
        case G_IO_ERROR_CONNECTION_CLOSED: return ERR_CONNECTION_CLOSED;
        case G_IO_ERROR_HOST_NOT_FOUND: return ERR_NAME_NOT_RESOLVED;
        default: return ERR_FAILED;
        }
    }
    if (g_str_has_prefix(g_quark_to_string(e->domain), "soup")) return ERR_FAILED;
    return ERR_FAILED;
}

void RememberUnreachable(const std::string& originKey, int code) {
    std::lock_guard g(gUnreachableLock);
    const auto now = Clock::now();
    // Expired entries are swept at each insertion, so origins that are not asked about again do
    // not pile up.
    for (auto it = gUnreachable.begin(); it != gUnreachable.end();)
        it = now - it->second.second > kUnreachableMemory ? gUnreachable.erase(it) : std::next(it);
    gUnreachable[originKey] = {code, now};
}

int ErrorCodeOf(const GError* e, const std::string& url) {
    const int code = ErrorCodeOf(e);
    // Success and cancellation say nothing about the host, so the finding stays for a later load.
    if (code == ERR_NONE || code == ERR_ABORTED) return code;
    std::lock_guard g(gUnreachableLock);
    auto it = gUnreachable.find(OriginKey(url));
    if (it == gUnreachable.end()) return code;
    // Copied out before the erase invalidates `it`. A finding serves one load: refused two seconds
    // ago, it replaces ERR_FAILED; noted eleven seconds ago, it is dropped and ERR_FAILED stands.
    const auto [found, when] = it->second;
    gUnreachable.erase(it);
    return Clock::now() - when > kUnreachableMemory ? code : found;
}

}  // namespace engine::wk
