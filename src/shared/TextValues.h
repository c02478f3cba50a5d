#pragma once
// Values kept as text: how numbers and booleans are written and read back.
// Reading is strict decimal: no hexadecimal, no "nan"/"inf", no surrounding blanks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Up to 15 significant digits in the shortest general form, "." as the decimal point
// (1.5 -> "1.5", 2.0 -> "2").
std::string FloatToText(double value);
// "-1" for true, "0" for false.
std::string BooleanToText(bool value);

// An optional sign and decimal digits that fit the type.
std::optional<std::int32_t> TextToInt32(std::string_view text);
std::optional<std::int64_t> TextToInt64(std::string_view text);
// A decimal number with optional fraction and exponent ("-1.5", ".5", "2e3").
std::optional<double> TextToFloat(std::string_view text);
// "true"/"false" in any letter case, or a number (true unless zero).
std::optional<bool> TextToBoolean(std::string_view text);
