/*
 * Fills a format text from a list of typed values. FormatConsts scans the format once, copies
 * plain characters, and takes the next value for each placeholder in order. Integers and
 * floating-point values get their own formatting when the placeholder type fits; the rest goes
 * through ConstToText, and Pad applies the width last. For example, "%-5d|%x" with 42 and 255
 * gives "42   |FF".
 */
#include "Deskshell/ConstFormat.h"

#include <cstdio>

#include "platform/CodePage.h"
#include "shared/TextValues.h"

namespace {

bool IsIntegerKind(const TVarRec& v) { return v.VType == vtInteger || v.VType == vtInt64; }
bool IsFloatKind(const TVarRec& v) { return v.VType == vtExtended || v.VType == vtCurrency; }
double FloatOf(const TVarRec& v) {
    // Currency is held as an integer scaled by 10000, so 12345 stands for 1.2345.
    return v.VType == vtCurrency ? static_cast<double>(v.VInteger) / 10000.0 : v.VExtended;
}

// Width is a minimum counted in bytes, not characters: longer text is left whole, and a multi-byte
// UTF-8 character uses up several positions.
std::string Pad(std::string text, int width, bool left) {
    if (width > 0 && static_cast<int>(text.size()) < width) {
        std::string fill(static_cast<std::size_t>(width) - text.size(), ' ');
        text = left ? text + fill : fill + text;
    }
    return text;
}

}  // namespace

std::string ConstToText(const TVarRec& v) {
    switch (v.VType) {
        case vtInteger:
        case vtInt64:
            return std::to_string(v.VInteger);
        case vtBoolean:
            return v.VInteger ? "True" : "False";
        case vtExtended:
        case vtCurrency:
            return FloatToText(FloatOf(v));
        case vtChar:
        case vtString:
        case vtPChar:
        case vtAnsiString:
            return v.VAnsi;
        case vtWideChar:
        case vtPWideChar:
        case vtWideString:
        case vtUnicodeString:
            // Wide kinds become UTF-8, so the output stays in a single encoding.
            return platform::Utf16ToUtf8(v.VWide);
        default: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", v.VPointer);
            return buf;
        }
    }
}

std::string FormatConsts(std::string_view format, const TConstArray& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out.push_back('%');
            i = j;
            continue;
        }
        bool left = false;
        // A precision of -1 means none was given, which differs from "%.f", where the dot alone
        // sets it to 0. A leading zero is just a width digit, so "%05d" with 42 pads with spaces.
        int width = 0, precision = -1;
        if (j < format.size() && format[j] == '-') left = true, ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') width = width * 10 + (format[j++] - '0');
        if (j < format.size() && format[j] == '.') {
            precision = 0;
            ++j;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9')
                precision = precision * 10 + (format[j++] - '0');
        }
        if (j >= format.size()) {  // a lone "%" at the end stays as it is
            out.append(format.substr(i));
            break;
        }
        // Setting bit 0x20 lower-cases an ASCII letter, so "%D" works like "%d".
        char type = static_cast<char>(format[j] | 0x20);
        // Moves past the whole placeholder before the check below, so one without a value leaves
        // nothing behind in the output.
        i = j;
        if (next >= args.size()) continue;
        const TVarRec& v = args[next++];
        std::string text;
        char buf[64];
        if ((type == 'd' || type == 'u') && IsIntegerKind(v)) {
            text = std::to_string(v.VInteger);
        } else if (type == 'x' && IsIntegerKind(v)) {
            std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v.VInteger));
            text = buf;
        } else if ((type == 'f' || type == 'e' || type == 'g') && (IsFloatKind(v) || IsIntegerKind(v))) {
            double d = IsIntegerKind(v) ? static_cast<double>(v.VInteger) : FloatOf(v);
            char spec[8] = {'%', '.', '*', type, 0};
            // Without a precision, f and e use 2 digits and g uses 15: 2.5 becomes "2.50" with
            // "%f" and "2.5" with "%g". Integers are accepted too, so 3 with "%.1f" gives "3.0".
            std::snprintf(buf, sizeof buf, spec, precision < 0 ? (type == 'g' ? 15 : 2) : precision, d);
            text = buf;
        } else {
            // Reached by "%s" and by mismatches alike: "%d" with the text "abc" writes "abc".
            // Precision shortens the text only for s.
            text = ConstToText(v);
            if (type == 's' && precision >= 0) text = platform::Utf8Cut(text, static_cast<std::size_t>(precision));
        }
        out += Pad(std::move(text), width, left);
    }
    return out;
}
