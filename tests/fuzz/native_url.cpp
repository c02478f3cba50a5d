// URLs of the native scheme and the paths taken from them: a split URL keeps to its limits,
// encoding is undone exactly, and a resolved path has no ".." part left and resolves to itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "Hostcore/native/NativeUrl.h"
#include "fuzz/FuzzCheck.h"
#include "shared/KeyValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TNativeUrlParts parts;
    if (CrackNativeUrl(text, parts)) {
        FUZZ_CHECK(parts.Path.size() <= 2083);
        FUZZ_CHECK(text.find("://") != std::string_view::npos);
    }
    // A blank is written "+", which decoding keeps as it is.
    if (text.find(' ') == std::string_view::npos) {
        FUZZ_CHECK(UrlDecodeUtf8(UrlEncodeUtf8(text)) == text);
        FUZZ_CHECK(UrlDecodeUtf8(UrlEncodeNonAscii(text)) == text || text.find('%') != std::string_view::npos);
    }
    (void)UrlDecodeUtf8(text);

    const std::string path = ResolveNativePath(text);
    FUZZ_CHECK(ResolveNativePath(path) == path);
    FUZZ_CHECK(path.empty() || (path.front() != '/' && path.back() != '/'));
    FUZZ_CHECK(path.find('\\') == std::string::npos);
    for (const std::string& part : SplitTextA(path, '/')) FUZZ_CHECK(part != ".." && part.front() != ' ');
    FUZZ_CHECK(path.find("//") == std::string::npos);
    return 0;
}
