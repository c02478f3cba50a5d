#pragma once
// The files of the sample's web site, as its local server finds them.
#include <optional>
#include <string>

// The file a request path names inside the site folder; none for a path that leaves it (".."
// or a NUL byte) or names no regular file. The query is not part of `path`.
std::optional<std::string> SiteFile(const std::string& site, const std::string& path);

// The content type of a file by its extension.
std::string SiteContentType(const std::string& file);
