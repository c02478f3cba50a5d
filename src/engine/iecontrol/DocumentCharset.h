#pragma once
// Pages and scripts arrive in their own character sets (many pages of these services are GBK);
// the scanner, the window titles and the script engine work in UTF-8.
#include <string>
#include <string_view>

namespace iecontrol {

// The charset parameter of a Content-Type value, lower case; "" when none.
std::string CharsetOfContentType(std::string_view contentType);

// The charset a byte-order mark names; "" when there is none.
std::string BomCharset(std::string_view body);

// A page's character set: its byte-order mark, else the server's word, else its <meta> in the
// first 1024 bytes, else UTF-8. Lower case.
std::string DetectPageCharset(std::string_view body, std::string_view serverCharset);

// The bytes as UTF-8 (a byte-order mark dropped). Bytes that are not valid in the charset, and
// text in a charset this system does not know, come out as U+FFFD, never as invalid UTF-8.
std::string DecodeToUtf8(std::string_view bytes, const std::string& charset);

}  // namespace iecontrol
