#pragma once
// The script text of IWebContext::Call: a page function called by name with typed arguments.
#include <string>
#include <string_view>

#include "shared/native/WebNativeIntf.h"

// A script string literal in single quotes: backslash, quotes, tab, CR, LF, U+2028 and U+2029
// are escaped, so that no text can end the literal or the line.
std::string QuoteJsString(std::string_view text);

// "Method(a,b,...);" with each argument formatted by its tag: numbers in decimal ("." for
// floats whatever the locale), Booleans, quoted texts, null for a nil pointer, the text of an
// IWebRawArgument unquoted. Raises ECorvane for a method name that is not an identifier
// and for an argument of another kind ("not support type: %d", "not support interface: %d").
std::string BuildJsCall(std::string_view method, const TConstArray& args);

// The script that runs: the call only when the page has the function.
std::string GuardedJsCall(std::string_view method, const TConstArray& args);
