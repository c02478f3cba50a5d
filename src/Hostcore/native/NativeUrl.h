#pragma once
// The URL routines of the native scheme: splitting, percent-encoding and decoding, and the
// resolution of ".." in a path taken from a URL. Texts are UTF-8.
#include <string>
#include <string_view>

#include "shared/native/WebNativeIntf.h"

// The parts of a URL in UTF-8, as CrackNativeUrl gives them.
struct TNativeUrlParts {
    std::string Scheme, Host, UserName, Password, Path, Fragment, Query;
    std::uint16_t Port = 0;
};

// Splits "scheme://[user[:password]@]host[:port]path[?query][#fragment]". False when the URL has
// no "://", a part is longer than its limit (path 2,083 characters) or the port is not a number
// up to 65535. The extra part after the path: "#f?q" gives Fragment "f" and Query "q"; "#f"
// gives Fragment "#f"; "?q" gives Query "q". "native://public://a.dll" gives host "public" and
// path "//a.dll".
bool CrackNativeUrl(std::string_view url, TNativeUrlParts& parts);
bool CrackNativeUrl(const WideString& url, TURLParts& parts);
TURLParts ToPluginParts(const TNativeUrlParts& parts);

// Every byte outside ! $ ' ( ) * - . 0-9 @ A-Z _ a-z becomes "%xx" (lower case), a blank "+".
std::string UrlEncodeUtf8(std::string_view text);
// Only the characters above 127 are encoded, run by run, as UrlEncodeUtf8 does.
std::string UrlEncodeNonAscii(std::string_view text);
// "%xx" is a byte (dropped when not hexadecimal); "%uXXXX" is a UTF-16 code unit, written as
// UTF-8 (a surrogate pair as one character, a lone surrogate as U+FFFD). "+" stays.
std::string UrlDecodeUtf8(std::string_view text);

// Splits at "\" and "/" (blanks at the start of a part dropped), drops empty parts, lets each
// ".." remove the nearest earlier part (or nothing), joins with "/": no separator at either end.
std::string ResolveNativePath(std::string_view path);
