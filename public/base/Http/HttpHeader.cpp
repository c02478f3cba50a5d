/*
 * Keeps response or request headers as an ordered vector of pairs and offers access by position or
 * by name. Every lookup by name is a linear scan through IndexOf, so the first of several equal
 * names wins. Positions outside the list read as empty text, and writes or deletes there do
 * nothing. LoadRawHeaders fills the list from a text block, and Assign copies another header
 * object through its interface.
 */
#include "public/base/Http/HttpHeader.h"

#include <string_view>

#include "platform/CodePage.h"

namespace {

bool SameName(const std::u16string& a, const std::u16string& b) {
    return platform::SameTextAscii(platform::Utf16ToUtf8(a), platform::Utf16ToUtf8(b));
}

}  // namespace

std::int32_t THttpHeader::GetCount() { return static_cast<std::int32_t>(items_.size()); }

std::u16string THttpHeader::GetName(std::int32_t index) { return Valid(index) ? items_[index].first : u""; }

void THttpHeader::SetName(std::int32_t index, const std::u16string& name) {
    if (Valid(index)) items_[index].first = name;
}

std::u16string THttpHeader::GetValue(std::int32_t index) { return Valid(index) ? items_[index].second : u""; }

void THttpHeader::SetValue(std::int32_t index, const std::u16string& value) {
    if (Valid(index)) items_[index].second = value;
}

// Appends without looking for an equal name, so repeated headers can stand side by side;
// SetValueByName is the call that replaces.
std::int32_t THttpHeader::Add(const std::u16string& name, const std::u16string& value) {
    items_.emplace_back(name, value);
    return static_cast<std::int32_t>(items_.size()) - 1;
}

void THttpHeader::Delete(std::int32_t index) {
    if (Valid(index)) items_.erase(items_.begin() + index);
}

void THttpHeader::Clear() {
    items_.clear();
    statusLine_.clear();
    rawText_.clear();
    lastModified_ = 0;
}

std::int32_t THttpHeader::IndexOf(const std::u16string& name) {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameName(items_[i].first, name)) return static_cast<std::int32_t>(i);
    return -1;
}

void THttpHeader::SetLastModified(TDateTime value) { lastModified_ = value; }

TDateTime THttpHeader::GetLastModified() { return lastModified_; }

std::u16string THttpHeader::GetValueByName(const std::u16string& name) {
    std::int32_t i = IndexOf(name);
    return i < 0 ? u"" : items_[i].second;
}

// Changes the first match only; later duplicates keep their values.
void THttpHeader::SetValueByName(const std::u16string& name, const std::u16string& value) {
    std::int32_t i = IndexOf(name);
    if (i < 0) Add(name, value);
    else items_[i].second = value;
}

std::u16string THttpHeader::GetStatusLine() { return statusLine_; }

std::u16string THttpHeader::GetRawText() { return rawText_; }

// The block must end with a zero byte, since the length argument is not used; null counts as an
// empty block.
void THttpHeader::LoadRawHeaders(const char* raw, std::int32_t) {
    items_.clear();
    statusLine_.clear();
    std::string_view rest = raw ? std::string_view(raw) : std::string_view();
    rawText_ = platform::Utf8ToUtf16(rest);
    bool first = true;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = platform::TrimChars(rest.substr(0, end), " \t\r");
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) continue;
        // The status line is accepted only as the first non-blank line. Later lines without a
        // colon are dropped.
        if (first && line.substr(0, 5) == "HTTP/") {
            statusLine_ = platform::Utf8ToUtf16(line);
        } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            // Splitting at the first colon keeps the others in the value: "Host: a:80" gives
            // "Host" and "a:80".
            items_.emplace_back(platform::Utf8ToUtf16(platform::TrimChars(line.substr(0, colon), " \t\r")),
                                platform::Utf8ToUtf16(platform::TrimChars(line.substr(colon + 1), " \t\r")));
        }
        first = false;
    }
}

void THttpHeader::Assign(IHttpHeader* source) {
    Clear();
    if (!source) return;
    for (std::int32_t i = 0; i < source->GetCount(); ++i) Add(source->GetName(i), source->GetValue(i));
    statusLine_ = source->GetStatusLine();
    rawText_ = source->GetRawText();
    lastModified_ = source->GetLastModified();
}
