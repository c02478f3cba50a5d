/*
 * Maps a request path to a regular file below the site folder and names its content type. A path
 * is first checked as text, then again after links are resolved.
 */
#include "SiteFiles.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::optional<std::string> SiteFile(const std::string& site, const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    // Normalising leaves ".." only where it climbs out: "a/../b" becomes "b", "a/../../b" becomes
    // "../b" and is refused.
    const fs::path relative = fs::path(path.substr(1)).lexically_normal();
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    fs::path file = fs::path(site) / relative;
    std::error_code ec;
    if (fs::is_directory(file, ec)) file /= "index.html";
    // A link inside the site could still point out of it.
    const fs::path real = fs::weakly_canonical(file, ec), root = fs::weakly_canonical(site, ec);
    if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
    // Compares whole components, so /site is no prefix of /site2. This also refuses "//etc/x",
    // whose absolute remainder replaces the site folder in the join above.
    const auto [end, unused] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (end != root.end()) return std::nullopt;
    return real.string();
}

std::string SiteContentType(const std::string& file) {
    const std::string ext = fs::path(file).extension().string();
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".js") return "application/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".txt" || ext == ".pas") return "text/plain; charset=utf-8";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}
