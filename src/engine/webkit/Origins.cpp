/*
 * Reduces an address to a key that can be compared as plain text. GLib splits the address, and
 * whatever has no usable host or another scheme falls through to the empty key.
 */
#include "engine/webkit/Origins.h"

#include <glib.h>

namespace engine::wk {

std::string OriginKey(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    std::string key;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const std::string s = scheme ? scheme : "";
    if ((s == "http" || s == "https") && host && *host) {
        gchar* lower = g_ascii_strdown(host, -1);
        int port = g_uri_get_port(uri);
        if (port < 0) port = s == "https" ? 443 : 80;
        // Only an IPv6 host holds a colon; "::1" becomes "[::1]:80".
        const bool v6 = std::string(lower).find(':') != std::string::npos;
        key = s + "://" + (v6 ? "[" + std::string(lower) + "]" : std::string(lower)) + ":" + std::to_string(port);
        g_free(lower);
    }
    g_uri_unref(uri);
    return key;
}

}  // namespace engine::wk
