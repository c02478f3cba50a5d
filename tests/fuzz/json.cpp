// JSON texts (manifests, packed arguments, page calls): whatever parses dumps to a text that
// parses again and dumps the same (a number too large for a double dumps as null, so the values
// are compared through their texts).
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "shared/json/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = cvjson::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    const std::string dumped = cvjson::Dump(*value);
    auto again = cvjson::Parse(dumped);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(cvjson::Dump(*again) == dumped);
    return 0;
}
