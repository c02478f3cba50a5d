/*
 * Turns script values, numbers and dates into text by walking format strings, and converts
 * calendar dates to and from a double that counts days from 1899-12-30 with the time of day as its
 * fraction. FormatText pulls its values one by one out of a script array, while FormatFloatText
 * handles one number; both round through RoundHalfAway and group digits through Thousands.
 * FormatDateTimeText first splits its value with DecodeDateValue and DecodeTimeValue, then picks a
 * field for each run of letters. No state is kept between calls, and bad formats or dates are
 * reported through RaiseError.
 */
#include "script/TextFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "script/Runtime.h"

namespace script {

namespace {

// Fetches argument i and follows one level of reference, so callers test the kind of the real
// value. The lines after the check rely on RaiseError not returning, since they index the array
// without another test.
const Value& Arg(const Value& args, std::size_t i) {
    if (args.k != VK::Arr || !args.h || i >= args.A()->items.size())
        RaiseError("EConvertError", "No argument for format");
    const Value& v = args.A()->items[i];
    return v.k == VK::Ref ? *v.r : v;
}

// Builds the result from the right, adding a comma before every third digit already placed:
// "1234567" becomes "1,234,567". The input must be bare digits, because a sign or point would be
// counted as a digit.
std::string Thousands(const std::string& digits) {
    std::string out;
    int n = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (n && n % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++n;
    }
    return out;
}

// Decimal places are rounded half away from zero, as the classic formatting routines do.
double RoundHalfAway(double v, int decimals) {
    // Outside these limits the value goes back unchanged and snprintf does the rounding. Within
    // them 2.5 at 0 decimals becomes 3, where printf's half-to-even rule would print 2.
    if (decimals < 0 || decimals > 15) return v;
    double scale = std::pow(10.0, decimals);
    double scaled = v * scale;
    if (std::fabs(scaled) >= 1e15) return v;
    return std::round(scaled) / scale;
}

}  // namespace

// Each specifier is read in the order index and colon, "-", width, "." and precision, then the
// conversion letter in either case. Text outside specifiers is copied as it stands, and "%%" gives
// one percent sign.
std::string FormatText(const std::string& fmt, const Value& args) {
    std::string out;
    std::size_t argNo = 0;
    for (std::size_t p = 0; p < fmt.size(); ++p) {
        char c = fmt[p];
        if (c != '%') { out += c; continue; }
        ++p;
        if (p >= fmt.size()) RaiseError("EConvertError", "Format '" + fmt + "' invalid or incompatible with argument");
        if (fmt[p] == '%') { out += '%'; continue; }
        auto bad = [&]() { RaiseError("EConvertError", "Format '" + fmt + "' invalid or incompatible with argument"); };
        // An index, width or precision; "*" takes it from the next argument, which must be an integer.
        auto number = [&](int& v) {
            // Tells the caller whether a number was present at all, since v is set to 0 in both
            // cases.
            bool any = false;
            v = 0;
            if (p < fmt.size() && fmt[p] == '*') {
                const Value& n = Arg(args, argNo++);
                if (n.k != VK::Int) bad();
                // Clamping comes before the cast so that a large 64-bit argument cannot wrap to an
                // unrelated int.
                v = static_cast<int>(std::clamp<std::int64_t>(n.i, INT32_MIN, INT32_MAX));
                ++p;
                return true;
            }
            while (p < fmt.size() && fmt[p] >= '0' && fmt[p] <= '9') { v = v * 10 + (fmt[p++] - '0'); any = true; }
            return any;
        };
        int first = 0;
        // The first number may be an index or already the width, and only a following ":" decides.
        // For "%5d" the position is put back and 5 is read again as the width; argNo is put back
        // too, because "*" may have used up an argument.
        std::size_t save = p, saveArg = argNo;
        // The index moves the running position for good: after "%1:s" a plain "%s" takes argument
        // 2.
        if (number(first) && p < fmt.size() && fmt[p] == ':') { argNo = static_cast<std::size_t>(first); ++p; }
        else { p = save; argNo = saveArg; }
        bool left = false;
        if (p < fmt.size() && fmt[p] == '-') { left = true; ++p; }
        int width = 0, prec = -1;
        number(width);
        // A precision of -1 means none was given. A "." without digits gives 0, so "%.f" prints no
        // decimals while "%f" prints two.
        if (p < fmt.size() && fmt[p] == '.') { ++p; number(prec); }
        if (p >= fmt.size()) bad();
        char conv = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[p])));
        // The value is taken after any "*" width and precision, so "%*.*f" uses three arguments in
        // that order.
        const Value& a = Arg(args, argNo++);
        std::string piece;
        char buf[512];
        switch (conv) {
            case 'd':
            case 'u': {
                if (a.k != VK::Int && a.k != VK::Empty && a.k != VK::Null) bad();
                std::int64_t v = ToInt(a);
                // Only the low 32 bits are kept, so -1 prints as 4294967295.
                if (conv == 'u') v = static_cast<std::uint32_t>(v);
                // The sign is held back until the zeros are in place, and precision counts digits
                // only: -7 with "%.4d" gives "-0007".
                piece = std::to_string(v < 0 ? -v : v);
                if (prec > 0 && static_cast<int>(piece.size()) < prec) piece.insert(0, prec - piece.size(), '0');
                if (v < 0) piece.insert(0, "-");
                break;
            }
            case 'x': {
                if (a.k != VK::Int && a.k != VK::Empty && a.k != VK::Null) bad();
                // Negative values that fit in 32 bits are masked to eight digits, so -1 gives
                // FFFFFFFF rather than sixteen F's.
                std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(ToInt(a)) & (ToInt(a) < 0 && ToInt(a) >= INT32_MIN ? 0xFFFFFFFFull : ~0ull));
                piece = buf;
                if (prec > 0 && static_cast<int>(piece.size()) < prec) piece.insert(0, prec - piece.size(), '0');
                break;
            }
            case 's': {
                if (a.k == VK::Int || a.k == VK::Real || a.k == VK::Bool) bad();
                piece = ToStr(a);
                // For strings the precision is a maximum, compared with the length in bytes.
                if (prec >= 0 && static_cast<int>(piece.size()) > prec) piece = platform::Utf8Cut(piece, prec);
                break;
            }
            case 'f':
            case 'n':
            case 'm':
            case 'e':
            case 'g': {
                if (a.k == VK::Str) bad();
                double v = ToReal(a);
                if (conv == 'g') {
                    std::snprintf(buf, sizeof buf, "%.*G", prec < 0 ? 15 : prec, v);
                    piece = buf;
                } else if (conv == 'e') {
                    // Precision here counts significant digits, but printf counts those after the
                    // point, hence the minus one: 1234.5 with "%.3e" gives "1.23E+003". With no
                    // precision, 15 significant digits are shown.
                    std::snprintf(buf, sizeof buf, "%.*E", prec < 0 || prec > 18 ? 14 : (prec > 0 ? prec - 1 : 0), v);
                    piece = buf;
                    // The exponent has at least three digits.
                    auto ep = piece.find('E');
                    // ep + 2 skips the "E" and its sign, so "1.5E+05" has two exponent digits and
                    // gets one zero, giving "1.5E+005". Text without an "E", such as INF, is left
                    // alone.
                    if (ep != std::string::npos && piece.size() - ep - 2 < 3) piece.insert(ep + 2, 3 - (piece.size() - ep - 2), '0');
                } else {
                    std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : prec, RoundHalfAway(v, prec < 0 ? 2 : prec));
                    piece = buf;
                    if (conv != 'f') {
                        // The sign must come off before grouping, otherwise "-123456" would turn
                        // into "-,123,456".
                        bool neg = piece[0] == '-';
                        if (neg) piece.erase(0, 1);
                        auto dot = piece.find('.');
                        std::string ip = piece.substr(0, dot), fp = dot == std::string::npos ? "" : piece.substr(dot);
                        piece = (neg ? "-" : "") + Thousands(ip) + fp;
                    }
                }
                break;
            }
            case 'p': {
                std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(ToInt(a)));
                piece = buf;
                break;
            }
            default: bad();
        }
        // Width is a minimum counted in bytes; longer text is never cut, and a negative width from
        // "*" adds no padding.
        if (static_cast<int>(piece.size()) < width) {
            std::string pad(width - piece.size(), ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

// Works on the absolute value and adds the sign last. With "#,##0.0#", 1234.5 is printed as
// "1234.50", loses its optional last zero and is grouped to "1,234.5". Other characters in the
// format have no effect.
std::string FormatFloatText(const std::string& fmt, double value) {
    // Sections: digits before and after the point, "0" forced, "#" optional, "," thousands.
    auto dot = fmt.find('.');
    std::string ip = fmt.substr(0, dot), fp = dot == std::string::npos ? "" : fmt.substr(dot + 1);
    int decimals = 0, minDecimals = 0;
    for (char c : fp) {
        if (c == '0') { ++decimals; ++minDecimals; }
        else if (c == '#') ++decimals;
    }
    int minInt = 0;
    bool thousands = ip.find(',') != std::string::npos;
    for (char c : ip) if (c == '0') ++minInt;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, RoundHalfAway(std::fabs(value), decimals));
    std::string s = buf;
    auto d = s.find('.');
    std::string intPart = s.substr(0, d), frac = d == std::string::npos ? "" : s.substr(d + 1);
    while (static_cast<int>(frac.size()) > minDecimals && !frac.empty() && frac.back() == '0') frac.pop_back();
    // Without a "0" before the point a lone zero is dropped, so 0.5 with "#.00" gives ".50".
    if (intPart == "0" && minInt == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < minInt) intPart.insert(0, "0");
    // Grouping follows the zero padding so that added zeros are grouped too: 12 with "0,000" gives
    // "0,012".
    if (thousands) intPart = Thousands(intPart);
    std::string out = intPart;
    if (!frac.empty()) out += "." + frac;
    // Zero with "#.##" loses all its digits, and this still yields a visible "0".
    if (out.empty()) out = "0";
    // A value that rounds to nothing gets no minus sign: -0.001 with "0.00" gives "0.00".
    bool zero = true;
    for (char c : out) if (c >= '1' && c <= '9') zero = false;
    if (value < 0 && !zero) out.insert(0, "-");
    return out;
}

double EncodeDateValue(int y, int m, int d) {
    static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is tested before dim is indexed, so an invalid month never reads outside the
    // table.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > dim[m - 1] + (m == 2 && leap ? 1 : 0))
        RaiseError("EConvertError", "Invalid argument to date encode");
    // Days from civil (proleptic Gregorian), shifted to 1899-12-30.
    int yy = y - (m <= 2);
    int era = (yy >= 0 ? yy : yy - 399) / 400;
    int yoe = yy - era * 400;
    // Day of the March-based year: March 1 gives 0 and January 1 gives 306.
    int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years. For 1970-01-01, era 4 and doe 135080 add up to
    // 719468, so the result is 0 and the returned value 25569.
    long days = static_cast<long>(era) * 146097 + doe - 719468;  // days since 1970-01-01
    return static_cast<double>(days + 25569);
}

// Reverses EncodeDateValue without a range check. Flooring puts negative values on the earlier
// day: -0.25 is 1899-12-29, and DecodeTimeValue, which floors the same way, reads it as 18:00.
void DecodeDateValue(double dt, int& y, int& m, int& d) {
    long z = static_cast<long>(std::floor(dt)) - 25569 + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    // The corrections take out leap days before dividing, so the last day of a leap year stays in
    // that year: day 1460 gives 3, where plain division by 365 would give 4.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long yy = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

void DecodeTimeValue(double dt, int& h, int& mi, int& s, int& ms) {
    double frac = dt - std::floor(dt);
    long total = std::lround(frac * 86400000.0);
    // Rounding can reach a full 24 hours. The date is decoded separately and would not move on, so
    // the time stops at 23:59:59.999.
    if (total >= 86400000) total = 86399999;
    h = static_cast<int>(total / 3600000);
    mi = static_cast<int>(total / 60000 % 60);
    s = static_cast<int>(total / 1000 % 60);
    ms = static_cast<int>(total % 1000);
}

double NowValue() {
    auto now = platform::GetClock().Now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&t, &lt);
    // Conversion to time_t loses the milliseconds, so they are taken from the clock reading and
    // added to the local time below.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return EncodeDateValue(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
           (lt.tm_hour * 3600000.0 + lt.tm_min * 60000.0 + lt.tm_sec * 1000.0 + static_cast<double>(ms)) / 86400000.0;
}

std::string FormatDateTimeText(const std::string& fmt, double dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateValue(dt, y, mo, d);
    DecodeTimeValue(dt, h, mi, s, ms);
    static const char* shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* longDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* longMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                       "August", "September", "October", "November", "December"};
    // Day 1, 1899-12-31, was a Sunday and maps to index 0. The remainder is negative for earlier
    // days, which the next line corrects.
    int dow = static_cast<int>((static_cast<long>(std::floor(dt)) - 1) % 7);
    if (dow < 0) dow += 7;
    std::string out;
    auto two = [](int v) { char b[8]; std::snprintf(b, sizeof b, "%02d", v); return std::string(b); };
    // "am/pm", "a/p" and "ampm" anywhere outside quotes turn the hours to the 12-hour clock.
    auto marker = [&](std::size_t at) -> std::size_t {
        for (const char* m : {"am/pm", "a/p", "ampm"}) {
            std::size_t len = std::char_traits<char>::length(m);
            if (platform::SameTextAscii(std::string_view(fmt).substr(at, len), m)) return len;
        }
        return 0;
    };
    // A separate pass is needed because the hour usually comes before the marker, as in "h:nn
    // am/pm". An unclosed quote ends the search.
    bool twelveHour = false;
    for (std::size_t p = 0; p < fmt.size() && !twelveHour; ++p) {
        if (fmt[p] == '\'' || fmt[p] == '"') {
            p = fmt.find(fmt[p], p + 1);
            if (p == std::string::npos) break;
        } else {
            twelveHour = marker(p) > 0;
        }
    }
    // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
    int hour = twelveHour ? (h % 12 == 0 ? 12 : h % 12) : h;
    bool lastWasHour = false;
    for (std::size_t p = 0; p < fmt.size();) {
        char c = fmt[p];
        char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t run = 1;
        while (p + run < fmt.size() && std::tolower(static_cast<unsigned char>(fmt[p + run])) == lc) ++run;
        if (c == '\'' || c == '"') {
            // Quoted text is copied without its quotes, and an unclosed quote takes the rest of
            // the format. This path leaves lastWasHour as it was.
            std::size_t e = fmt.find(c, p + 1);
            if (e == std::string::npos) e = fmt.size();
            out += fmt.substr(p + 1, e - p - 1);
            p = e + 1;
            continue;
        }
        switch (lc) {
            case 'y': out += run <= 2 ? two(y % 100) : std::to_string(y); break;
            case 'm':
                // One or two letters right after an hour mean minutes, so "hh:mm" shows minutes
                // while "yyyy-mm" shows the month. Longer runs remain month names.
                if (lastWasHour && run <= 2) out += run == 1 ? std::to_string(mi) : two(mi);
                else if (run == 1) out += std::to_string(mo);
                else if (run == 2) out += two(mo);
                else if (run == 3) out += shortMonths[mo - 1];
                else out += longMonths[mo - 1];
                break;
            // Runs of five or more call this function again with fixed formats that hold no such
            // run, so the nesting stops after one level.
            case 'd':
                if (run == 1) out += std::to_string(d);
                else if (run == 2) out += two(d);
                else if (run == 3) out += shortDays[dow];
                else if (run == 4) out += longDays[dow];
                else if (run == 5) { out += FormatDateTimeText("yyyy-mm-dd", dt); }
                else out += FormatDateTimeText("yyyy-mm-dd hh:nn:ss", dt);
                break;
            case 'h': out += run == 1 ? std::to_string(hour) : two(hour); break;
            case 'a': {
                // The marker is written in the letter case the format gives it.
                std::size_t len = marker(p);
                // The text is cut from the format itself: the first half before noon, otherwise
                // the part after the slash.
                if (len == 5) out += fmt.substr(h < 12 ? p : p + 3, 2);
                else if (len == 3) out += fmt[h < 12 ? p : p + 2];
                else if (len == 4) out += h < 12 ? "AM" : "PM";
                else out += c;
                // Moves on by the marker's length rather than by the run of equal letters; an "a"
                // that starts no marker is copied alone.
                p += len ? len : 1;
                lastWasHour = false;
                continue;
            }
            case 'n': out += run == 1 ? std::to_string(mi) : two(mi); break;
            case 's': out += run == 1 ? std::to_string(s) : two(s); break;
            case 'z': {
                char b[8];
                std::snprintf(b, sizeof b, run >= 3 ? "%03d" : "%d", ms);
                out += b;
                break;
            }
            case 'c': out += FormatDateTimeText("yyyy-mm-dd hh:nn:ss", dt); break;
            default: out += fmt.substr(p, run); break;
        }
        // Colons and spaces keep the hour context alive, so "hh: mm" still gives minutes; any
        // other field or character ends it.
        if (lc == 'h') lastWasHour = true;
        else if (lc != ':' && lc != ' ') lastWasHour = false;
        p += run;
    }
    return out;
}

}  // namespace script
