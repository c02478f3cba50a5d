#pragma once
// The class-room loading page shown while a new window's page loads: "Loading.html" of the
// Hostcore folder with "#targetURL#" replaced, written under "Temp/", with "loading.gif" beside it.
#include <string>

// The URL as it may stand inside the page: quotes, "<", ">", backslash, backtick, blanks and
// control characters percent-encoded.
std::string EncodeUrlForLoadingPage(const std::string& url);
// The written page's path; "" when class-room mode is off or there is no "Loading.html".
std::string WriteLoadingPage(const std::string& url);
// Deletes the written loading pages and "Temp/loading.gif"; the rest of "Temp" (the log) stays.
void RemoveLoadingPages();
