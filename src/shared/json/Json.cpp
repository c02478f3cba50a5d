/*
 * Wraps nlohmann's parser and serialiser and reads loosely typed values. The scalar conversions
 * test the stored kind before they touch the value, so a mismatch ends in the caller's default
 * rather than a type exception; strings go through the TextTo helpers, whose empty result becomes
 * that default too. Nothing is kept between calls, and the member lookups return pointers into the
 * caller's own object.
 */
#include "shared/json/Json.h"

#include <cmath>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "shared/TextValues.h"

namespace cvjson {

std::optional<TJson> Parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    TJson value = TJson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                               /*ignore_comments=*/false);
    // With exceptions off, a syntax error comes back as a discarded value; a valid "null" document
    // is not discarded and is returned.
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<TJson> ParseFile(const std::string& path) {
    auto text = platform::ReadWholeFile(path);
    if (!text) return std::nullopt;
    return Parse(*text);
}

std::string Dump(const TJson& value) {
    return value.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

std::string AsText(const TJson& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    return Dump(value);
}

bool AsBoolean(const TJson& value, bool def) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return TextToBoolean(value.get_ref<const std::string&>()).value_or(def);
    return def;
}

std::int64_t AsInteger(const TJson& value, std::int64_t def) {
    if (value.is_number_integer()) {
        // nlohmann keeps large positive integers as unsigned; 9223372036854775808 would turn
        // negative in the conversion, so it gives the default.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return def;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Cutting comes first, so -2.7 gives -2. NaN fails both comparisons and, through the
        // negated test, gives the default.
        double d = std::trunc(value.get<double>());
        // 2^63 itself does not fit; the lower bound -2^63 does.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return def;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return TextToInt64(value.get_ref<const std::string&>()).value_or(def);
    return def;
}

double AsFloat(const TJson& value, double def) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return TextToFloat(value.get_ref<const std::string&>()).value_or(def);
    return def;
}

const TJson* FindMember(const TJson& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(name));
    // Points into `object`, so it must not be used after that object is changed or destroyed.
    return it == object.end() ? nullptr : &*it;
}

const TJson* FindMemberNoCase(const TJson& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (platform::SameTextAscii(it.key(), name)) return &it.value();
    return nullptr;
}

std::string MemberText(const TJson& object, std::string_view name, std::string_view def) {
    const TJson* member = FindMember(object, name);
    // A member that is present but null gives "null", not the default.
    return member ? AsText(*member) : std::string(def);
}

}  // namespace cvjson
