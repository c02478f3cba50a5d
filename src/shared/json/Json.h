#pragma once
// The one JSON reader and writer of the system: nlohmann ordered_json (members keep document
// order) with the loose conversions the system's callers rely on, written once here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cvjson {

using TJson = nlohmann::ordered_json;

// Standard JSON only (no comments, no trailing commas); a leading UTF-8 byte-order mark is
// skipped. Nothing when the text is not valid JSON.
std::optional<TJson> Parse(std::string_view text);
// As Parse, reading the whole file first; nothing when it cannot be read or is not valid JSON.
std::optional<TJson> ParseFile(const std::string& path);

// Compact JSON text. Bytes that are not UTF-8 inside strings are replaced; it never throws.
std::string Dump(const TJson& value);

// The text form of a value: a string gives its characters, any other value its JSON text
// ("true", "12", "null", "{...}").
std::string AsText(const TJson& value);
// true/false; a number is true unless zero; a string reads as "true"/"false" in any letter
// case or as a number. Anything else gives `def`.
bool AsBoolean(const TJson& value, bool def = false);
// An integer number; a fractional number cut toward zero when it fits; a boolean as 1/0; a
// string holding a decimal integer. Anything else gives `def`.
std::int64_t AsInteger(const TJson& value, std::int64_t def = 0);
// A number; a boolean as 1/0; a string holding a decimal number. Anything else gives `def`.
double AsFloat(const TJson& value, double def = 0);

// A member of an object, or null when `object` is no object or lacks it. Exact names.
const TJson* FindMember(const TJson& object, std::string_view name);
// The same with names compared without regard to ASCII letter case (the first match).
const TJson* FindMemberNoCase(const TJson& object, std::string_view name);

// A member's text form, or `def` when the member is absent.
std::string MemberText(const TJson& object, std::string_view name, std::string_view def = {});

}  // namespace cvjson
