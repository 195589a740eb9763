#include "excel/numformat.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>

namespace xlmodel {

namespace {

// Walks the codes of a number format: quoted text and the characters shown (or padded) as
// they are after a backslash, an underscore or an asterisk are passed by; what a bracketed
// part holds ([Red], [h]) goes to `bracket`, each other character to `code`. True as soon as
// either says true; false at the end, or at a quote or bracket never closed.
template <typename Code, typename Bracket>
bool findcode(const std::string& f, Code code, Bracket bracket) {
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"' || c == '[') {
            const std::size_t end = f.find(c == '"' ? '"' : ']', i + 1);
            if (end == std::string::npos) return false;
            if (c == '[' && bracket(f.substr(i + 1, end - i - 1))) return true;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (code(c)) {
            return true;
        }
    }
    return false;
}

bool oneof(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

bool isDateFormat(const std::string& f) {
    if (strcasecmp(f.c_str(), "General") == 0) return false;
    return findcode(f, [](char c) { return oneof(c, "dDmMyYhHsS"); }, [](const std::string&) { return false; });
}

std::string builtinFormat(int id) {
    switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);(\"$\"#,##0)";
    case 6: return "\"$\"#,##0_);[Red](\"$\"#,##0)";
    case 7: return "\"$\"#,##0.00_);(\"$\"#,##0.00)";
    case 8: return "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?" "?/?" "?";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "";
    }
}

bool isBuiltinDateId(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

namespace {

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
long daysfromcivil(long y, int m, int d) {
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilfromdays(long z, int& year, int& month, int& day) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

const long epoch = daysfromcivil(1899, 12, 30);

bool leap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }
int monthdays(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Digits only, 1..maxLength of them; false otherwise.
bool digits(const std::string& s, std::size_t maxLength, int& out) {
    if (s.empty() || s.size() > maxLength) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// x with `decimals` decimals, thousands grouped by commas when `grouped`.
std::string fixedtext(double x, int decimals, bool grouped) {
    // Halves round away from zero, as the spreadsheet shows them.
    double scale = std::pow(10.0, decimals);
    if (std::fabs(x * scale) < 1e15) x = std::round(x * scale) / scale;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    std::string s = buffer;
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) {
        if (s[0] == '-') s.erase(0, 1);  // no "-0.00"
    }
    if (!grouped) return s;
    std::size_t start = s[0] == '-' ? 1 : 0;
    std::size_t point = s.find('.');
    if (point == std::string::npos) point = s.size();
    for (std::size_t i = point; i > start + 3; i -= 3) s.insert(i - 3, ",");
    return s;
}

const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

double dateserial(int year, int month, int day) {
    return static_cast<double>(daysfromcivil(year, month, day) - epoch);
}

void serialdate(double serial, int& year, int& month, int& day) {
    double d = std::floor(serial);
    if (!(d > -1e7 && d < 1e7)) d = 0;  // far outside any calendar the server shows
    civilfromdays(static_cast<long>(d) + epoch, year, month, day);
}

std::string numbertext(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    char buffer[400];
    double a = std::fabs(x);
    auto format = (a != 0 && (a < 1e-5 || a >= 1e15)) ? std::chars_format::scientific
                                                       : std::chars_format::fixed;
    auto r = std::to_chars(buffer, buffer + sizeof buffer, x, format);
    return std::string(buffer, r.ptr);
}

std::string generaltext(double x) {
    if (!std::isfinite(x)) return numbertext(x);
    if (x == 0) return "0";
    // The significant digits and the exponent of the first: a value that is exactly a
    // single-precision number (and no whole number) with the digits that number needs, else
    // the shortest that read back as the same double, at most 15 of them.
    char buffer[64];
    const float single = static_cast<float>(x);
    std::to_chars_result r;
    if (static_cast<double>(single) == x && std::floor(x) != x)
        r = std::to_chars(buffer, buffer + sizeof buffer, single, std::chars_format::scientific);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    std::string digits;
    int exponent = 0;
    auto split = [&](const std::string& s) {
        const std::size_t e = s.find('e');
        digits.clear();
        for (std::size_t i = 0; i < e; ++i)
            if (s[i] >= '0' && s[i] <= '9') digits += s[i];
        exponent = std::atoi(s.c_str() + e + 1);
    };
    split(std::string(buffer, r.ptr));
    if (digits.size() > 15) {
        std::snprintf(buffer, sizeof buffer, "%.14e", x);
        split(buffer);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const std::string sign = x < 0 ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        std::string m = digits.substr(0, 1);
        if (digits.size() > 1) m += "." + digits.substr(1);
        std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + m + buffer;
    }
    if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string datetext(double serial) {
    int y, m, d;
    serialdate(serial, y, m, d);
    return std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
}

std::string isodatetext(double serial) {
    int y, m, d;
    serialdate(serial, y, m, d);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    return buffer;
}

bool showsTime(const std::string& f) {
    // An elapsed time ([h], [mm], [ss]) too; colours and locales are no part of it.
    return findcode(f, [](char c) { return oneof(c, "hHsS"); },
                    [](const std::string& inside) {
                        return !inside.empty() && inside.find_first_not_of("hHmMsS") == std::string::npos;
                    });
}

namespace {

// h:mm or h:mm:ss with hours of 1 to maxHourDigits digits, minutes and seconds of two below
// 60: the seconds, and whether the text held them.
bool clockseconds(const std::string& text, std::size_t maxHourDigits, long& seconds, bool& withSeconds) {
    const std::size_t a = text.find(':');
    if (a == std::string::npos) return false;
    const std::size_t b = text.find(':', a + 1);
    int hours, minutes, secs = 0;
    if (!digits(text.substr(0, a), maxHourDigits, hours)) return false;
    const std::string m = text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (m.size() != 2 || !digits(m, 2, minutes) || minutes > 59) return false;
    withSeconds = b != std::string::npos;
    if (withSeconds && (text.size() - b - 1 != 2 || !digits(text.substr(b + 1), 2, secs) || secs > 59)) return false;
    seconds = (hours * 60L + minutes) * 60L + secs;
    return true;
}

}  // namespace

bool typeddate(const std::string& text, double& serial, std::string& format) {
    // yyyy-mm-dd hh:mm and yyyy-mm-dd hh:mm:ss, as our text files write a date with a time.
    if ((text.size() == 16 || text.size() == 19) && text[10] == ' ') {
        long seconds;
        bool withSeconds;
        if (!typeddate(text.substr(0, 10), serial, format) || format != "yyyy-mm-dd" ||
            text[13] != ':' || !clockseconds(text.substr(11), 2, seconds, withSeconds) || seconds >= 86400)
            return false;
        serial += seconds / 86400.0;
        format = withSeconds ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd hh:mm";
        return true;
    }
    // A time of day (hh:mm, h:mm:ss), or a duration of 24 hours or more ([h]:mm:ss), as a
    // spreadsheet takes it: the part of a day.
    {
        long seconds;
        bool withSeconds;
        if (clockseconds(text, 4, seconds, withSeconds)) {
            serial = seconds / 86400.0;
            format = seconds >= 86400 ? (withSeconds ? "[h]:mm:ss" : "[h]:mm") : (withSeconds ? "hh:mm:ss" : "hh:mm");
            return true;
        }
    }
    // yyyy-mm-dd, as our text files write a date (ISO 8601).
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        int year, month, day;
        if (!digits(text.substr(0, 4), 4, year) || !digits(text.substr(5, 2), 2, month) ||
            !digits(text.substr(8, 2), 2, day))
            return false;
        if (year < 1900 || month < 1 || month > 12 || day < 1 || day > monthdays(year, month)) return false;
        serial = dateserial(year, month, day);
        format = "yyyy-mm-dd";
        return true;
    }
    // Mmm-yy, as a date of format mmm-yy shows: the first of that month, its two-digit year
    // read as the spreadsheet reads one (00 to 29 in 2000 to 2029, 30 to 99 in 1930 to 1999).
    if (text.size() == 6 && text[3] == '-') {
        int year;
        if (!digits(text.substr(4), 2, year)) return false;
        for (int m = 0; m < 12; ++m)
            if (strncasecmp(text.c_str(), monthNames[m], 3) == 0) {
                serial = dateserial(year < 30 ? 2000 + year : 1900 + year, m + 1, 1);
                format = "mmm-yy";
                return true;
            }
        return false;
    }
    std::size_t a = text.find('/');
    if (a == std::string::npos) return false;
    std::size_t b = text.find('/', a + 1);
    int month, day = 1, year;
    if (!digits(text.substr(0, a), 2, month)) return false;
    if (b == std::string::npos) {
        if (!digits(text.substr(a + 1), 4, year)) return false;
        format = "mmm-yy";
    } else {
        if (!digits(text.substr(a + 1, b - a - 1), 2, day)) return false;
        if (!digits(text.substr(b + 1), 4, year)) return false;
        format = "m/d/yyyy";
    }
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > monthdays(year, month))
        return false;
    serial = dateserial(year, month, day);
    return true;
}

std::string displaytext(double x, const std::string& f) {
    if (f == "m/d/yyyy") return datetext(x);
    if (f == "yyyy-mm-dd") return isodatetext(x);
    if (f == "mmm-yy") {
        int y, m, d;
        serialdate(x, y, m, d);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s-%02d", monthNames[m - 1], ((y % 100) + 100) % 100);
        return buffer;
    }
    // 0, 0.0..., #,##0, #,##0.0..., each optionally followed by %.
    std::string body = f;
    bool percent = !body.empty() && body.back() == '%';
    if (percent) body.pop_back();
    bool grouped = body.rfind("#,##0", 0) == 0;
    std::string rest = grouped ? body.substr(5) : body.rfind("0", 0) == 0 ? body.substr(1) : "?";
    bool plain = rest.empty() || (rest[0] == '.' && rest.size() > 1 &&
                                  rest.find_first_not_of('0', 1) == std::string::npos);
    if (plain && std::isfinite(x)) {
        int decimals = rest.empty() ? 0 : static_cast<int>(rest.size()) - 1;
        return fixedtext(percent ? x * 100 : x, decimals, grouped) + (percent ? "%" : "");
    }
    return generaltext(x);
}

namespace {

// What a date or time format shows: a day (d, y, or an m that is a month), a time of day or
// a duration, seconds, and the unit of an elapsed time ('h', 'm' or 's' for [h], [mm], [ss];
// 0 for none). An m is a minute right after an h or right before an s, as a spreadsheet
// reads it; AM/PM and A/P are no codes of their own.
struct DateParts {
    bool day = false, time = false, seconds = false;
    char elapsed = 0;
};

DateParts dateparts(const std::string& f) {
    std::string codes;  // the date and time letters in order, lower case
    DateParts p;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"' || c == '[') {
            const std::size_t end = f.find(c == '"' ? '"' : ']', i + 1);
            if (end == std::string::npos) break;
            const std::string inside = f.substr(i + 1, end - i - 1);
            if (c == '[' && !inside.empty() && inside.find_first_not_of("hHmMsS") == std::string::npos) {
                const char unit = static_cast<char>(std::tolower(static_cast<unsigned char>(inside[0])));
                if (!p.elapsed) p.elapsed = unit;
                codes += unit;
            }
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (strncasecmp(f.c_str() + i, "AM/PM", 5) == 0) {
            i += 4;
        } else if (strncasecmp(f.c_str() + i, "A/P", 3) == 0) {
            i += 2;
        } else {
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (oneof(lower, "dmyhs")) codes += lower;
        }
    }
    for (std::size_t i = 0; i < codes.size();) {
        const char c = codes[i];
        std::size_t end = i;
        while (end < codes.size() && codes[end] == c) ++end;
        if (c == 'd' || c == 'y') p.day = true;
        if (c == 'h' || c == 's') p.time = true;
        if (c == 's') p.seconds = true;
        if (c == 'm') {
            const bool minute = (i > 0 && codes[i - 1] == 'h') || (end < codes.size() && codes[end] == 's');
            (minute ? p.time : p.day) = true;
        }
        i = end;
    }
    return p;
}

// Seconds as h:mm or h:mm:ss (hours with two digits at least).
std::string clocktext(long long seconds, bool withSeconds) {
    char buffer[48];
    if (withSeconds)
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", seconds / 3600, seconds / 60 % 60);
    return buffer;
}

}  // namespace

std::string textfiletext(double x, const std::string& f) {
    static const double first = dateserial(1900, 1, 1), end = dateserial(10000, 1, 1);
    if (!isDateFormat(f) || !std::isfinite(x)) return displaytext(x, f);
    const DateParts p = dateparts(f);
    if (!p.time) return x >= first && x < end ? isodatetext(x) : displaytext(x, f);
    if (x < 0 || x >= end) return displaytext(x, f);
    // Times to the second, rounded as a spreadsheet rounds them before it shows them.
    const long long total = std::llround(x * 86400.0);
    if (p.elapsed) {
        // A duration: its hours (or minutes, or seconds) counted whole.
        char buffer[48];
        if (p.elapsed == 'h') return clocktext(total, p.seconds);
        if (p.elapsed == 'm')
            std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
        else
            std::snprintf(buffer, sizeof buffer, "%lld", total);
        return buffer;
    }
    const long long days = total / 86400, seconds = total % 86400;
    // A day and its time (a format that shows only the time of a day's date writes the date
    // too, so that the day is not lost); at midnight as shown (the dates xl write writes), the
    // day alone, which other programs' default imports take as a date where some take a date
    // and time as a text. A time of day alone (below 1) as its time.
    if (p.day || x >= first) {
        if (static_cast<double>(days) < first) return displaytext(x, f);
        const long long shown = p.seconds ? seconds : seconds - seconds % 60;
        if (shown == 0) return isodatetext(static_cast<double>(days));
        return isodatetext(static_cast<double>(days)) + " " + clocktext(seconds, p.seconds);
    }
    if (x >= 1) return displaytext(x, f);
    return clocktext(seconds, p.seconds);
}

}  // namespace xlmodel
