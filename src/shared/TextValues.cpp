#include "shared/TextValues.h"

#include <charconv>
#include <cmath>

#include "platform/CodePage.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
std::optional<T> ParseInteger(std::string_view text) {
    // from_chars takes no "+"; a lone sign or an empty text is no number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty() || (text.front() == '-' && text.size() == 1)) return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
bool IsDecimalNumber(std::string_view t) {
    std::size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < n && IsDigit(t[i])) ++i, ++intDigits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && IsDigit(t[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && IsDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == n;
}

}  // namespace

std::string FloatToText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string BooleanToText(bool value) { return value ? "-1" : "0"; }

std::optional<std::int32_t> TextToInt32(std::string_view text) { return ParseInteger<std::int32_t>(text); }

std::optional<std::int64_t> TextToInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }

std::optional<double> TextToFloat(std::string_view text) {
    if (!IsDecimalNumber(text)) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<bool> TextToBoolean(std::string_view text) {
    if (platform::SameTextAscii(text, "true")) return true;
    if (platform::SameTextAscii(text, "false")) return false;
    if (auto number = TextToFloat(text)) return *number != 0;
    return std::nullopt;
}
