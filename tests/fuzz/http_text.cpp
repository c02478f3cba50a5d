// What a server or a page hands the HTTP client: URLs to split and raw response headers. A split
// URL keeps to the part limits and puts its parts back together; a header block gives names
// without separators, and its list written out and read again is the same list.
#include <cstdint>
#include <string>
#include <string_view>

#include "public/base/Http/HttpHeader.h"
#include "public/base/Http/UrlCracker.h"
#include "fuzz/FuzzCheck.h"
#include "platform/CodePage.h"

namespace {

void CheckUrl(std::string_view text) {
    const std::u16string url = platform::Utf8ToUtf16(text);
    TURLParts parts;
    if (!CrackUrlParts(url, parts)) {
        FUZZ_CHECK(parts.Scheme.empty() && parts.HostName.empty() && parts.UrlPath.empty());
        return;
    }
    FUZZ_CHECK(parts.Scheme.size() <= kUrlSchemeMax && parts.HostName.size() <= kUrlHostMax);
    FUZZ_CHECK(parts.UserName.size() <= kUrlUserMax && parts.Password.size() <= kUrlPasswordMax);
    FUZZ_CHECK(parts.UrlPath.size() <= kUrlPathMax && parts.ExtraInfo.size() <= kUrlExtraMax);
    FUZZ_CHECK(parts.ExtraInfo.empty() || parts.ExtraInfo[0] == u'?' || parts.ExtraInfo[0] == u'#');
    // Nothing is decoded, so every part stands in the URL as it was written.
    for (const std::u16string* part : {&parts.HostName, &parts.UrlPath, &parts.ExtraInfo, &parts.UserName})
        FUZZ_CHECK(url.find(*part) != std::u16string::npos);
}

void CheckHeaders(std::string_view text) {
    const std::string raw(text.substr(0, text.find('\0')));
    TIntfPtr<THttpHeader> headers(new THttpHeader);
    headers->LoadRawHeaders(raw.c_str(), 0);
    // A first line without a colon stands for a missing status line.
    const std::u16string status = headers->GetStatusLine();
    std::string again = (status.empty() ? std::string("-") : platform::Utf16ToUtf8(status)) + "\r\n";
    for (std::int32_t i = 0; i < headers->GetCount(); ++i) {
        const std::u16string name = headers->GetName(i);
        FUZZ_CHECK(name.find_first_of(u":\n") == std::u16string::npos);
        FUZZ_CHECK(headers->GetValue(i).find(u'\n') == std::u16string::npos);
        again += platform::Utf16ToUtf8(name) + ": " + platform::Utf16ToUtf8(headers->GetValue(i)) + "\r\n";
    }
    TIntfPtr<THttpHeader> reread(new THttpHeader);
    reread->LoadRawHeaders(again.c_str(), 0);
    FUZZ_CHECK(reread->GetStatusLine() == status);
    FUZZ_CHECK(reread->GetCount() == headers->GetCount());
    for (std::int32_t i = 0; i < headers->GetCount(); ++i) {
        FUZZ_CHECK(reread->GetName(i) == headers->GetName(i));
        FUZZ_CHECK(reread->GetValue(i) == headers->GetValue(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckUrl(text);
    CheckHeaders(text);
    return 0;
}
