#pragma once
// The address of the tax-calendar page: its host setting followed by the encrypted parameters.
#include <string>

// DES (URL-parameter key) of the text, Base64, then URL-encoded with spaces as "%20".
std::string EncryptCalendarParam(const std::string& text);
// The page's parameters as compact JSON; the area code is the first 4 characters of the reply
// of app.areaCode.
std::string BuildCalendarParams(const std::string& ywlx);
// "DyncConfig"/"DyncParams"/"TaxCalendarHost" + EncryptCalendarParam(BuildCalendarParams(ywlx)).
std::string BuildTaxCalendarUrl(const std::string& ywlx);
std::string GetTaxCalendarURL();  // BuildTaxCalendarUrl("008")

// The default of "TaxCalendarHost": the calendar page, with the parameter as the value of "mivo=".
inline constexpr const char* kDefaultTaxCalendarHost = "http://rili.corvane.cn/client.php?mivo=";
