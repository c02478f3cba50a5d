#pragma once
// Addresses as the document engine handles them: resolving a script's src against its page,
// file URLs and paths, and the error-page address the control shows for a failed navigation.
#include <string>
#include <string_view>

namespace iecontrol {

// The scheme in lower case ("" when the text has none: a relative reference or a path).
std::string UrlScheme(std::string_view url);

// An absolute path ("/srv/a.html") becomes its file URL; everything else is kept.
std::string NormalizeNavigationUrl(std::string_view url);

// Resolves a reference against the page's address (RFC 3986 merge with dot segments removed).
std::string ResolveUrl(std::string_view base, std::string_view ref);

// The local path of a file URL ("file:///a/b%20c.html" -> "/a/b c.html"); query and fragment
// dropped. Throws ECorvane for anything that is no local file URL or whose path holds a NUL byte.
std::string FileUrlToPath(std::string_view url);

// The address of the error page the control shows in place of a page that could not be loaded.
std::string ErrorPageUrl(std::string_view failedUrl);

}  // namespace iecontrol
