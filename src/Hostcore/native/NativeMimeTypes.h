#pragma once
// The native scheme's table of mime types by file extension.
#include <string>
#include <string_view>

class IWebResponse;

// The mime type of an extension (dot included, letter case counts); "application/octet-stream"
// for any other. For the gzip variants (".jsgz", ".gzcss" ...) the header "Content-Encoding:
// gzip" is appended to the response's headers when a response is given.
std::string MimeTypeForExt(std::string_view ext, IWebResponse* response = nullptr);

// True when the extension is one of the gzip variants.
bool IsGzipExt(std::string_view ext);
