#pragma once
// The host's log lines: a format text with the ordinary placeholders filled from typed values.
#include <string>
#include <string_view>

#include "shared/ConstArray.h"

// Placeholders: "%" [ "-" ] [ width ] [ "." precision ] type, with the types d (integers), u,
// x (hexadecimal, upper case), s (any value as text), f, e, g (floating point); "%%" is "%".
// A placeholder without a value, or whose value does not fit its type, is written as the
// value's text (or left out when there is no value): a log line never fails.
std::string FormatConsts(std::string_view format, const TConstArray& args);

// The text form of one value as "%s" writes it (booleans "True"/"False", pointers in hex).
std::string ConstToText(const TVarRec& value);
