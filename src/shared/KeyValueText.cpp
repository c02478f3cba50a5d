/*
 * Edits and reads texts of the form "key=value;key=value". Values are escaped on the way in, so
 * that "=" and ";" inside them can't be taken for separators, and unescaped when looked up by key.
 * Both directions rest on a general replace routine that can also cap the size of its result.
 */
#include "shared/KeyValueText.h"

#include <algorithm>
#include <vector>

#include "platform/CodePage.h"

// Returns false, with text untouched, when the result would exceed maxSize. Hits are found in the
// lowered copy but cut from the original, which requires LowerAscii to keep the length.
bool ReplaceTextWithin(std::string& text, std::string_view oldText, std::string_view newText, bool caseSensitive,
                       std::size_t maxSize) {
    // An empty needle would match without moving forward and loop forever, so only the size is
    // checked.
    if (oldText.empty()) return text.size() <= maxSize;
    const std::string hay = caseSensitive ? text : platform::LowerAscii(text);
    const std::string needle = caseSensitive ? std::string(oldText) : platform::LowerAscii(oldText);
    std::vector<std::size_t> hits;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size()))
        hits.push_back(at);
    if (hits.empty()) return text.size() <= maxSize;
    const std::size_t kept = text.size() - hits.size() * needle.size();
    // Dividing avoids an overflow in hits times length. With maxSize 10, kept 4 and a new text of
    // 3, the room of 6 takes two hits and a third fails. The min stops the subtraction from
    // wrapping when kept is already too large.
    if (newText.size() > 0 && hits.size() > (maxSize - std::min(kept, maxSize)) / newText.size()) return false;
    // Decides the case of an empty newText, which the test above skips.
    if (kept > maxSize) return false;
    std::string out;
    out.reserve(kept + hits.size() * newText.size());
    std::size_t pos = 0;
    for (std::size_t hit : hits) {
        out.append(text, pos, hit - pos);
        out.append(newText);
        pos = hit + needle.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
    return true;
}

std::string ReplaceTextA(std::string_view text, std::string_view oldText, std::string_view newText, bool caseSensitive) {
    std::string out(text);
    ReplaceTextWithin(out, oldText, newText, caseSensitive, std::string::npos);
    return out;
}

// "a=b;c" becomes "a&eq%b&lim%c". Neither marker contains "=" or ";", so the second pass leaves
// the first one's output intact.
std::string EscapeValueA(std::string_view value) {
    return ReplaceTextA(ReplaceTextA(value, "=", "&eq%", true), ";", "&lim%", true);
}

std::string UnescapeValueA(std::string_view value) {
    return ReplaceTextA(ReplaceTextA(value, "&eq%", "=", true), "&lim%", ";", true);
}

// Empty pieces are dropped: "a;;b;" gives "a" and "b".
std::vector<std::string> SplitTextA(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

namespace {
struct Pair {
    std::string_view key, value;
};
// Cuts at the first "=", so "a=b=c" has the value "b=c"; without "=" both parts are empty. The
// views point into the argument, which must outlive them.
Pair SplitPair(std::string_view pair) {
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) return {std::string_view(), pair.substr(pair.size())};
    return {pair.substr(0, eq), pair.substr(eq + 1)};
}
}  // namespace

// Returns the value as it stands, still escaped, unlike GetKeyValueA.
std::string GetPairValueA(std::string_view pair, std::string_view key) {
    Pair p = SplitPair(pair);
    return platform::SameTextAscii(p.key, key) ? std::string(p.value) : std::string();
}

// For "a=;a=1;b=2" the key a gives "1", because the empty first pair is passed over. A missing key
// and an empty value both come back as "".
std::string GetKeyValueA(std::string_view text, std::string_view key) {
    std::size_t last = text.rfind(';');
    std::string_view head = last == std::string_view::npos ? std::string_view() : text.substr(0, last);
    std::string_view tail = last == std::string_view::npos ? text : text.substr(last + 1);
    // Pairs before the last ";": the first match with a value wins.
    std::size_t start = 0;
    while (!head.empty() && start <= head.size()) {
        std::size_t end = head.find(';', start);
        if (end == std::string_view::npos) end = head.size();
        Pair p = SplitPair(head.substr(start, end - start));
        if (platform::SameTextAscii(p.key, key) && !p.value.empty()) return UnescapeValueA(p.value);
        start = end + 1;
    }
    // The text after the last ";" counts even when its value is empty.
    Pair p = SplitPair(tail);
    if (platform::SameTextAscii(p.key, key)) return UnescapeValueA(p.value);
    return {};
}

// Only the first matching piece is replaced, keeping the key's spelling from the text. Setting a
// to 3 in "a=1;b=2" gives "a=3;b=2;", while a new key is appended without a closing ";". The key
// itself is not escaped.
std::string SetKeyValueA(std::string_view text, std::string_view key, std::string_view value) {
    std::string escaped = EscapeValueA(value);
    if (text.empty()) return std::string(key) + "=" + escaped;
    std::vector<std::string> pieces = SplitTextA(text, ';');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Pair p = SplitPair(pieces[i]);
        if (!platform::SameTextAscii(p.key, key)) continue;
        std::string out;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (k == i) {
                out.append(p.key).append("=").append(escaped).append(";");
            } else {
                out.append(pieces[k]).append(";");  // kept as it stood, also a piece without "="
            }
        }
        return out;
    }
    std::string out(text);
    // back() needs a non-empty string, which the early return for empty text ensures.
    if (out.back() != ';') out.push_back(';');
    return out + std::string(key) + "=" + escaped;
}
