#include "shared/SharedRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"

void TOpenNewFormSet::SetUrl(std::string_view url) {
    std::memset(sUrl, 0, sizeof sUrl);
    platform::CopyToBuffer(sUrl, sizeof sUrl, url);
}

std::string TOpenNewFormSet::Url() const { return platform::ReadFixedText(sUrl, sizeof sUrl); }

void TOpenNewFormSet::SetFrameCode(std::string_view code) {
    std::memset(frameCode, 0, sizeof frameCode);
    // All four bytes may be text (no zero then), but never part of a character.
    std::memcpy(frameCode, code.data(), platform::Utf8FitLength(code, sizeof frameCode));
}

std::string TOpenNewFormSet::FrameCode() const { return platform::ReadFixedText(frameCode, sizeof frameCode); }
