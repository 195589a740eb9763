// Numbers as the spreadsheet takes them: compared and summed within the last bits, rounded
// at decimal digits, read from a text and written as its general format writes them.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "excel/formula_internal.h"

namespace xlmodel {

namespace formulainternal {

namespace {

// The number rounded to 15 significant digits: what the spreadsheet takes a computed
// number to be when it rounds or truncates it.
double snap15(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", x);
    double y = x;
    std::from_chars(buffer, buffer + std::strlen(buffer), y);
    return y;
}

}  // namespace

bool approxequal(double a, double b) {
    if (a == b) return true;
    if (a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b)) return false;
    const double e48 = 1.0 / (16777216.0 * 16777216.0);
    double d = std::fabs(a - b);
    return d < std::fabs(a) * e48 && d < std::fabs(b) * e48;
}

double approxadd(double a, double b) {
    if (((a < 0 && b > 0) || (a > 0 && b < 0)) && approxequal(a, -b)) return 0.0;
    return a + b;
}

double approxfloor(double x) { return std::floor(snap15(x)); }

double rounddigits(double x, double digitsArg, int mode) {
    if (x == 0 || !std::isfinite(x)) return x;
    double d = std::trunc(digitsArg);
    if (d > 308) d = 308;
    if (d < -308) d = -308;
    int digits = static_cast<int>(d);
    double scale = std::pow(10.0, std::abs(digits));
    double v = digits >= 0 ? std::fabs(x) * scale : std::fabs(x) / scale;
    if (!std::isfinite(v) || v >= 4503599627370496.0) return x;  // no decimals left to round
    v = snap15(v);
    double r = mode == 0 ? std::floor(v + 0.5) : mode > 0 ? std::ceil(v) : std::floor(v);
    r = digits >= 0 ? r / scale : r * scale;
    return x < 0 ? -r : r;
}

bool textnumber(const std::string& s, double& out) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    std::size_t e = s.find_last_not_of(' ') + 1;
    bool percent = false;
    if (s[e - 1] == '%') {
        percent = true;
        --e;
    }
    bool negative = false;
    if (b < e && (s[b] == '+' || s[b] == '-')) negative = s[b++] == '-';
    if (b >= e || !(std::isdigit(static_cast<unsigned char>(s[b])) || s[b] == '.')) return false;
    double x = 0;
    auto r = std::from_chars(s.data() + b, s.data() + e, x, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + e || !std::isfinite(x)) return false;
    x = negative ? -x : x;
    out = percent ? x / 100 : x;
    return true;
}

}  // namespace formulainternal

std::string numbertextgeneral(double x) {
    if (x == 0) return "0";
    if (!std::isfinite(x)) return "#NUM!";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", x);
    // Mantissa digits and the exponent of the number rounded to 15 significant digits.
    std::string s = buffer;
    std::size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string sign = x < 0 ? "-" : "";
    if (exponent >= 15 || exponent < -9) {
        std::string m = digits.substr(0, 1);
        if (digits.size() > 1) m += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + m + ex;
    }
    if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

}  // namespace xlmodel
