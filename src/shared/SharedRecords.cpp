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
    std::memcpy(frameCode, code.data(), std::min(code.size(), sizeof frameCode));
}

std::string TOpenNewFormSet::FrameCode() const { return platform::ReadFixedText(frameCode, sizeof frameCode); }
