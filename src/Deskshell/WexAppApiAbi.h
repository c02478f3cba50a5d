#pragma once
// How the binding meets the portable product's outside libraries: the product API library and
// the removable disk's device library. Both are bound by export name; texts are zero-terminated,
// UTF-16 in the host's copy and 8-bit (the system code page) in the launcher's copy. A "var" text
// is passed as the address of the caller's pointer, which the library may replace. Every export
// of the product API library answers a signed 32-bit integer; Boolean is one byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/OleString.h"

template <class TChar>
struct TWexApiTypes {
    using TText = const TChar*;
    // A progress text and a removable-disk monitor event text.
    using TCallBack = void (*)(const TChar* aShowPosStr);
    using TCallUDiskMonit = void (*)(const TChar* aMsg);
};

extern "C" {
// A data-sync request and its answer; the answer is an OLE string the library frees. The text
// is a wide string in both copies.
using TDataMgrCallback = platform::BSTR (*)(platform::BSTR aParams);
}

// The device library's context block: this many zero bytes, the library's to fill.
inline constexpr std::size_t kWexDeviceContextSize = 1024;

template <class TChar>
struct TWexDeviceEntries {
    using TInit = std::int32_t (*)(const TChar* aParams, void* context);   // 0: ready
    using TSelectDevice = std::int32_t (*)(std::int32_t index, void* context);
    using TFileIsExist = std::int32_t (*)(const TChar* fileName, std::uint8_t* exists, void* context);
    using TReadFile = std::int32_t (*)(const TChar* fileName, const TChar* copyTo, void* context);
    using TFree = std::int32_t (*)(void* context);
};

// A text of the system (UTF-8) as the copy's libraries take it.
template <class TChar>
std::basic_string<TChar> WexText(std::string_view text);
template <>
inline std::string WexText<char>(std::string_view text) { return std::string(text); }
template <>
inline std::u16string WexText<char16_t>(std::string_view text) { return platform::Utf8ToUtf16(text); }
