/*
 * Converts between UTF-8 and length-prefixed OLE strings; Out and the destructor both free the
 * held pointer, so Out nulls it before handing out the slot.
 */
#include "Deskshell/OleText.h"

#include "platform/CodePage.h"

TOleText::TOleText(std::string_view utf8) : FText(platform::SysAllocString(platform::Utf8ToUtf16(utf8))) {}

TOleText::~TOleText() { platform::SysFreeString(FText); }

platform::BSTR* TOleText::Out() {
    platform::SysFreeString(FText);
    FText = nullptr;
    return &FText;
}

std::string TOleText::Utf8() const {
    if (!FText) return {};
    return platform::Utf16ToUtf8(std::u16string_view(FText, platform::SysStringLen(FText)));
}
