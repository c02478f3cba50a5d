/*
 * Splits addresses into their parts, resolves references against a base, and converts between
 * local paths and file URLs. Split and Join are counterparts: resolving splits both addresses,
 * picks each part from one or the other, cleans the path and joins the result. Scheme detection
 * underlies all the splitting and treats a single letter before a colon as no scheme. The
 * functions share no state.
 */
#include "engine/iecontrol/DocumentUrl.h"

#include <cctype>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Error.h"

namespace iecontrol {
namespace {

struct TParts {
    std::string scheme, authority, path, query, fragment;
    bool hasAuthority = false, hasQuery = false, hasFragment = false;
};

TParts Split(std::string_view url) {
    TParts p;
    std::string s = UrlScheme(url);
    std::string_view rest = url;
    if (!s.empty()) {
        p.scheme = s;
        rest = url.substr(s.size() + 1);
    }
    // The fragment is cut before the query because it may itself hold a '?': "a#b?c" has the
    // fragment "b?c" and no query.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        p.hasFragment = true;
        p.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    size_t q = rest.find('?');
    if (q != std::string_view::npos) {
        p.hasQuery = true;
        p.query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    if (rest.substr(0, 2) == "//") {
        p.hasAuthority = true;
        size_t slash = rest.find('/', 2);
        p.authority = rest.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    p.path = rest;
    return p;
}

std::string Join(const TParts& p) {
    std::string out;
    if (!p.scheme.empty()) out += p.scheme + ":";
    if (p.hasAuthority) out += "//" + p.authority;
    out += p.path;
    if (p.hasQuery) out += "?" + p.query;
    if (p.hasFragment) out += "#" + p.fragment;
    return out;
}

// Works segment by segment with `out` as a stack. "/a/b/../c" pushes a and b, pops b, pushes c and
// gives "/a/c". A ".." with nothing left to pop is dropped, so "/../x" gives "/x".
std::string RemoveDotSegments(const std::string& path) {
    std::vector<std::string> out;
    bool absolute = !path.empty() && path[0] == '/';
    size_t i = absolute ? 1 : 0;
    bool trailing = false;
    // The bound includes path.size() so that a path ending in '/' yields a last empty segment,
    // which puts the slash back when joined.
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        std::string seg = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        bool last = slash == std::string::npos;
        trailing = false;
        if (seg == "..") {
            if (!out.empty()) out.pop_back();
            trailing = true;
        } else if (seg == ".") {
            trailing = true;
        } else {
            out.push_back(seg);
        }
        if (last) break;
        i = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t k = 0; k < out.size(); ++k) {
        if (k) result += "/";
        result += out[k];
    }
    // A final "." or ".." names a directory: "/a/b/.." becomes "/a/".
    if (trailing && (result.empty() || result.back() != '/')) result += "/";
    return result;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string UrlScheme(std::string_view url) {
    size_t i = 0;
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.'))
        ++i;
    // One letter before ':' is a drive, not a scheme.
    if (i < 2 || i >= url.size() || url[i] != ':' || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
    return platform::LowerAscii(url.substr(0, i));
}

std::string NormalizeNavigationUrl(std::string_view url) {
    // Text starting with "//" names a host rather than a local path, so it is left alone.
    if (!url.empty() && url[0] == '/' && url.substr(0, 2) != "//") return "file://" + std::string(url);
    return std::string(url);
}

std::string ResolveUrl(std::string_view base, std::string_view ref) {
    TParts r = Split(ref);
    // A reference with its own scheme is complete; the base plays no part.
    if (!r.scheme.empty()) {
        r.path = RemoveDotSegments(r.path);
        return Join(r);
    }
    TParts b = Split(base);
    TParts t;
    t.scheme = b.scheme;
    // The fragment comes from the reference alone; the base's is dropped.
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    if (r.hasAuthority) {
        t.hasAuthority = true;
        t.authority = r.authority;
        t.path = RemoveDotSegments(r.path);
        t.hasQuery = r.hasQuery;
        t.query = r.query;
        return Join(t);
    }
    t.hasAuthority = b.hasAuthority;
    t.authority = b.authority;
    if (r.path.empty()) {
        t.path = b.path;
        t.hasQuery = r.hasQuery || b.hasQuery;
        t.query = r.hasQuery ? r.query : b.query;
    } else {
        if (r.path[0] == '/') {
            t.path = RemoveDotSegments(r.path);
        } else {
            size_t slash = b.path.rfind('/');
            // Replaces what follows the base's last slash: "../c.js" on "/a/b.html" merges to
            // "/a/../c.js" and ends as "/c.js". A base with a host but no path counts as "/".
            std::string merged = (slash == std::string::npos ? (b.hasAuthority ? "/" : "") : b.path.substr(0, slash + 1)) + r.path;
            t.path = RemoveDotSegments(merged);
        }
        t.hasQuery = r.hasQuery;
        t.query = r.query;
    }
    return Join(t);
}

std::string FileUrlToPath(std::string_view url) {
    TParts p = Split(url);
    if (p.scheme != "file") throw ECorvane("不是文件地址：" + std::string(url));
    // An empty host and "localhost" both mean this machine; other hosts are refused.
    if (p.hasAuthority && !p.authority.empty() && platform::LowerAscii(p.authority) != "localhost")
        throw ECorvane("不是本机文件地址：" + std::string(url));
    std::string path;
    for (size_t i = 0; i < p.path.size(); ++i) {
        char c = p.path[i];
        // Decoding comes after the split, so "%23" becomes a '#' in the file name instead of
        // starting a fragment. A '%' without two hex digits after it stays as it is.
        if (c == '%' && i + 2 < p.path.size() && HexValue(p.path[i + 1]) >= 0 && HexValue(p.path[i + 2]) >= 0) {
            c = static_cast<char>(HexValue(p.path[i + 1]) * 16 + HexValue(p.path[i + 2]));
            i += 2;
        }
        // A NUL would end the path early once it is passed on as a C string.
        if (c == '\0') throw ECorvane("文件地址无效：" + std::string(url));
        path += c;
    }
    if (path.empty() || path[0] != '/') throw ECorvane("文件地址无效：" + std::string(url));
    return path;
}

std::string ErrorPageUrl(std::string_view failedUrl) {
    // The failed address is appended as it stands, without escaping.
    return "res://ieframe.dll/navcancl.htm#" + std::string(failedUrl);
}

}  // namespace iecontrol
