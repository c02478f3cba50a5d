// Pages as the document engine reads them: whatever the bytes and the charset they claim, the
// decoded text is valid UTF-8, and so are the title and the scripts scanned from it; a title has
// its blanks collapsed and trimmed.
#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/iecontrol/DocumentCharset.h"
#include "engine/iecontrol/HtmlScan.h"
#include "fuzz/FuzzCheck.h"

namespace {

// NUL is a character here; glib's check stops at it, so each run between NULs is checked.
bool ValidUtf8(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        if (!g_utf8_validate(text.data() + start, static_cast<gssize>(end - start), nullptr)) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first line may name the server's charset, as a Content-Type value does.
    const std::size_t eol = bytes.find('\n');
    const std::string_view contentType = eol == std::string_view::npos ? std::string_view() : bytes.substr(0, eol);
    const std::string_view body = eol == std::string_view::npos ? bytes : bytes.substr(eol + 1);

    const std::string charset = iecontrol::DetectPageCharset(body, iecontrol::CharsetOfContentType(contentType));
    const std::string text = iecontrol::DecodeToUtf8(body, charset);
    FUZZ_CHECK(ValidUtf8(text));
    FUZZ_CHECK(ValidUtf8(iecontrol::DecodeToUtf8(body, "gbk")));

    const iecontrol::THtmlScan scan = iecontrol::ScanHtml(text);
    FUZZ_CHECK(ValidUtf8(scan.title));
    FUZZ_CHECK(scan.title.find("  ") == std::string::npos);
    FUZZ_CHECK(scan.title.empty() || (scan.title.front() != ' ' && scan.title.back() != ' '));
    for (const auto& script : scan.scripts) FUZZ_CHECK(ValidUtf8(script.src) && ValidUtf8(script.code));
    FUZZ_CHECK(ValidUtf8(iecontrol::DecodeHtmlEntities(text)));
    return 0;
}
