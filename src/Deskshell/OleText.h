#pragma once
// OLE strings held for one call to an outside library: a text handed in, or a slot the library
// fills with a text of its own; either is freed with its holder.
#include <string>
#include <string_view>

#include "platform/OleString.h"

class TOleText {
public:
    TOleText() = default;
    explicit TOleText(std::string_view utf8);
    ~TOleText();
    TOleText(const TOleText&) = delete;
    TOleText& operator=(const TOleText&) = delete;

    platform::BSTR get() const { return FText; }
    // The slot for an out text; a text held before is freed first.
    platform::BSTR* Out();
    // The text as UTF-8, by its length prefix.
    std::string Utf8() const;

private:
    platform::BSTR FText = nullptr;
};
