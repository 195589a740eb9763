#include "core/printformat.h"

#include <cfenv>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using u128 = unsigned __int128;

// The text so far: at most cap characters kept, every character counted. An empty piece
// (no prefix: a null pointer) copies nothing.
struct Sink {
    char* out;
    std::size_t cap;
    std::size_t len = 0;

    void put(const char* s, std::size_t n) {
        if (n != 0 && len < cap) std::memcpy(out + len, s, n < cap - len ? n : cap - len);
        len += n;
    }
    void put(char c) {
        if (len < cap) out[len] = c;
        ++len;
    }
    void fill(char c, std::size_t n) {
        if (n != 0 && len < cap) std::memset(out + len, c, n < cap - len ? n : cap - len);
        len += n;
    }
};

struct Spec {
    bool minus = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;  // -1: none given
};

// A field: the prefix (sign, 0x), then the body, padded to the width with blanks on the
// left or right, or with zeros between prefix and body.
void field(Sink& s, const Spec& f, const char* prefix, std::size_t plen, const char* body, std::size_t blen,
           bool zeros) {
    const std::size_t total = plen + blen;
    const std::size_t pad = static_cast<std::size_t>(f.width) > total ? static_cast<std::size_t>(f.width) - total : 0;
    if (f.minus) {
        s.put(prefix, plen);
        s.put(body, blen);
        s.fill(' ', pad);
    } else if (zeros) {
        s.put(prefix, plen);
        s.fill('0', pad);
        s.put(body, blen);
    } else {
        s.fill(' ', pad);
        s.put(prefix, plen);
        s.put(body, blen);
    }
}

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v, written to end at `end`; returns where they begin.
char* decimal(char* end, std::uint64_t v) {
    while (v >= 100) {
        const unsigned d = static_cast<unsigned>(v % 100);
        v /= 100;
        end -= 2;
        std::memcpy(end, digitPairs + 2 * d, 2);
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, digitPairs + 2 * v, 2);
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

constexpr std::uint64_t tenTo19 = 10000000000000000000ull;

char* decimal(char* end, u128 v) {
    if (v <= UINT64_MAX) return decimal(end, static_cast<std::uint64_t>(v));
    // v < 2^128: at most two steps of nineteen digits below a head of at most two digits.
    while (v > UINT64_MAX) {
        std::uint64_t low = static_cast<std::uint64_t>(v % tenTo19);
        v /= tenTo19;
        for (int i = 0; i < 19; ++i) {
            *--end = static_cast<char>('0' + low % 10);
            low /= 10;
        }
    }
    return decimal(end, static_cast<std::uint64_t>(v));
}

constexpr std::uint64_t powersOfTen[20] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull,
                                           10000000000000000000ull};

// |x| with p digits after the point (none and no point for p = 0), correctly rounded, ties
// to even; returns the length written to buf, which holds at least 360 + p characters.
int fixedbody(double a, int p, char* buf, std::size_t room) {
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((1ull << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= 1ull << 52;
        e = biased - 1075;
    }
    if (e < 0 && p <= 19) {
        // a * 10^p = m * 10^p / 2^s exactly, m * 10^p < 2^117: the integer part and the
        // remainder against one half decide the rounding.
        const u128 scaled = static_cast<u128>(m) * powersOfTen[p];
        const int s = -e;
        u128 q = 0;
        if (s < 128) {
            q = scaled >> s;
            const u128 rest = scaled & ((static_cast<u128>(1) << s) - 1);
            const u128 half = static_cast<u128>(1) << (s - 1);
            if (rest > half || (rest == half && (q & 1))) ++q;
        }  // else scaled < 2^117 < one half of 2^s: rounds to 0
        char digits[48];
        char* end = digits + sizeof digits;
        char* d = decimal(end, q);
        const int n = static_cast<int>(end - d);
        char* o = buf;
        if (p == 0) {
            std::memcpy(o, d, n);
            return n;
        }
        if (n <= p) {
            *o++ = '0';
            *o++ = '.';
            std::memset(o, '0', p - n);
            o += p - n;
            std::memcpy(o, d, n);
            return static_cast<int>(o + n - buf);
        }
        std::memcpy(o, d, n - p);
        o += n - p;
        *o++ = '.';
        std::memcpy(o, d + n - p, p);
        return static_cast<int>(o + p - buf);
    }
    const auto r = std::to_chars(buf, buf + room, a, std::chars_format::fixed, p);
    return r.ec == std::errc() ? static_cast<int>(r.ptr - buf) : -1;
}

// One floating conversion of a finite double; false when the text could not be made here.
bool floating(Sink& s, const Spec& f, char conv, double x) {
    const bool negative = std::signbit(x);
    const double a = std::fabs(x);
    int p = f.precision < 0 ? 6 : f.precision;
    char buf[1024];
    int n = -1;
    const std::size_t room = sizeof buf - 2;
    switch (conv) {
    case 'f':
    case 'F':
        n = fixedbody(a, p, buf, room);
        if (n >= 0 && f.alt && p == 0) buf[n++] = '.';
        break;
    case 'e':
    case 'E': {
        const auto r = std::to_chars(buf, buf + room, a, std::chars_format::scientific, p);
        if (r.ec != std::errc()) return false;
        n = static_cast<int>(r.ptr - buf);
        if (f.alt && p == 0) {  // d.e+XX
            std::memmove(buf + 2, buf + 1, n - 1);
            buf[1] = '.';
            ++n;
        }
        break;
    }
    case 'g':
    case 'G': {
        if (p == 0) p = 1;
        if (f.alt) return false;
        const auto r = std::to_chars(buf, buf + room, a, std::chars_format::general, p);
        if (r.ec != std::errc()) return false;
        n = static_cast<int>(r.ptr - buf);
        break;
    }
    default:
        return false;
    }
    if (n < 0) return false;
    if (conv == 'E' || conv == 'G')
        for (int i = 0; i < n; ++i)
            if (buf[i] == 'e') buf[i] = 'E';
    char sign = 0;
    if (negative) sign = '-';
    else if (f.plus) sign = '+';
    else if (f.space) sign = ' ';
    field(s, f, &sign, sign ? 1 : 0, buf, static_cast<std::size_t>(n), f.zero && !f.minus);
    return true;
}

// One integer conversion of the value's magnitude, its sign given apart.
void integer(Sink& s, const Spec& f, char conv, std::uint64_t v, bool negative) {
    char buf[72];
    char* end = buf + sizeof buf;
    char* d = end;
    if (conv == 'o') {
        do {
            *--d = static_cast<char>('0' + (v & 7));
            v >>= 3;
        } while (v != 0);
    } else if (conv == 'x' || conv == 'X') {
        const char* hex = conv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
            *--d = hex[v & 15];
            v >>= 4;
        } while (v != 0);
    } else {
        d = decimal(end, v);
    }
    const bool isZero = d == end - 1 && *d == '0';
    std::size_t n = static_cast<std::size_t>(end - d);
    std::size_t leading = 0;  // zeros the precision asks for
    if (f.precision >= 0) {
        if (f.precision == 0 && isZero) n = 0;
        if (static_cast<std::size_t>(f.precision) > n) leading = static_cast<std::size_t>(f.precision) - n;
    }
    char prefix[2];
    std::size_t plen = 0;
    if (conv == 'd' || conv == 'i') {
        if (negative) prefix[plen++] = '-';
        else if (f.plus) prefix[plen++] = '+';
        else if (f.space) prefix[plen++] = ' ';
    } else if (f.alt) {
        if (conv == 'o') {
            if (leading == 0 && (n == 0 || *d != '0')) leading = 1;
        } else if ((conv == 'x' || conv == 'X') && !isZero) {
            prefix[plen++] = '0';
            prefix[plen++] = conv;
        }
    }
    const std::size_t total = plen + leading + n;
    const std::size_t pad = static_cast<std::size_t>(f.width) > total ? static_cast<std::size_t>(f.width) - total : 0;
    if (f.minus) {
        s.put(prefix, plen);
        s.fill('0', leading);
        s.put(end - n, n);
        s.fill(' ', pad);
    } else if (f.zero && f.precision < 0) {
        s.put(prefix, plen);
        s.fill('0', pad + leading);
        s.put(end - n, n);
    } else {
        s.fill(' ', pad);
        s.put(prefix, plen);
        s.fill('0', leading);
        s.put(end - n, n);
    }
}

// A width or precision written as digits: false when it is too long to be sure of.
bool number(const char*& p, int& value) {
    int v = 0, count = 0;
    while (*p >= '0' && *p <= '9') {
        if (++count > 8) return false;
        v = v * 10 + (*p++ - '0');
    }
    value = v;
    return true;
}

enum class Length { none, hh, h, l, ll, j, z, t, L };

// The formatting itself; false at the first conversion it leaves to the C library.
bool formatinto(Sink& s, const char* format, std::va_list* ap) {
    const char* p = format;
    for (;;) {
        const char* start = p;
        while (*p != '\0' && *p != '%') ++p;
        if (p != start) s.put(start, static_cast<std::size_t>(p - start));
        if (*p == '\0') return true;
        ++p;  // '%'
        if (*p == '%') {
            s.put('%');
            ++p;
            continue;
        }
        Spec f;
        for (;; ++p) {
            if (*p == '-') f.minus = true;
            else if (*p == '+') f.plus = true;
            else if (*p == ' ') f.space = true;
            else if (*p == '#') f.alt = true;
            else if (*p == '0') f.zero = true;
            else break;
        }
        if (*p == '*') {
            ++p;
            if (*p >= '0' && *p <= '9') return false;  // *m$
            const int w = va_arg(*ap, int);
            if (w < 0) {
                if (w == INT_MIN) return false;
                f.minus = true;
                f.width = -w;
            } else {
                f.width = w;
            }
        } else if (*p >= '1' && *p <= '9') {
            if (!number(p, f.width)) return false;
            if (*p == '$') return false;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                if (*p >= '0' && *p <= '9') return false;
                const int q = va_arg(*ap, int);
                f.precision = q < 0 ? -1 : q;
            } else {
                if (!number(p, f.precision)) return false;
            }
        }
        Length len = Length::none;
        switch (*p) {
        case 'h':
            ++p;
            if (*p == 'h') {
                ++p;
                len = Length::hh;
            } else {
                len = Length::h;
            }
            break;
        case 'l':
            ++p;
            if (*p == 'l') {
                ++p;
                len = Length::ll;
            } else {
                len = Length::l;
            }
            break;
        case 'q': ++p; len = Length::ll; break;
        case 'j': ++p; len = Length::j; break;
        case 'z':
        case 'Z': ++p; len = Length::z; break;
        case 't': ++p; len = Length::t; break;
        case 'L': ++p; len = Length::L; break;
        default: break;
        }
        const char conv = *p++;
        switch (conv) {
        case 'd':
        case 'i': {
            long long v;
            switch (len) {
            case Length::none: v = va_arg(*ap, int); break;
            case Length::hh: v = static_cast<signed char>(va_arg(*ap, int)); break;
            case Length::h: v = static_cast<short>(va_arg(*ap, int)); break;
            case Length::l: v = va_arg(*ap, long); break;
            case Length::ll:
            case Length::L: v = va_arg(*ap, long long); break;
            case Length::j: v = va_arg(*ap, std::intmax_t); break;
            case Length::z: v = va_arg(*ap, std::ptrdiff_t); break;  // the signed size_t
            case Length::t: v = va_arg(*ap, std::ptrdiff_t); break;
            default: return false;
            }
            const bool negative = v < 0;
            const std::uint64_t magnitude =
                negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            integer(s, f, conv, magnitude, negative);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            std::uint64_t v;
            switch (len) {
            case Length::none: v = va_arg(*ap, unsigned); break;
            case Length::hh: v = static_cast<unsigned char>(va_arg(*ap, unsigned)); break;
            case Length::h: v = static_cast<unsigned short>(va_arg(*ap, unsigned)); break;
            case Length::l: v = va_arg(*ap, unsigned long); break;
            case Length::ll:
            case Length::L: v = va_arg(*ap, unsigned long long); break;
            case Length::j: v = va_arg(*ap, std::uintmax_t); break;
            case Length::z: v = va_arg(*ap, std::size_t); break;
            case Length::t: v = static_cast<std::uint64_t>(va_arg(*ap, std::ptrdiff_t)); break;
            default: return false;
            }
            integer(s, f, conv, v, false);
            break;
        }
        case 'c': {
            if (len != Length::none) return false;
            const char c = static_cast<char>(static_cast<unsigned char>(va_arg(*ap, int)));
            field(s, f, nullptr, 0, &c, 1, false);
            break;
        }
        case 's': {
            if (len != Length::none) return false;
            const char* text = va_arg(*ap, const char*);
            if (!text) return false;
            const std::size_t n =
                f.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<std::size_t>(f.precision));
            field(s, f, nullptr, 0, text, n, false);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            if (len != Length::none && len != Length::l) return false;
            const double x = va_arg(*ap, double);
            if (!std::isfinite(x) || f.precision > 300 || std::fegetround() != FE_TONEAREST) return false;
            if (!floating(s, f, conv, x)) return false;
            break;
        }
        default:
            return false;
        }
    }
}

}  // namespace

int formatv(char* out, std::size_t size, const char* format, std::va_list args) {
    std::va_list mine;
    va_copy(mine, args);
    Sink s{out, size > 0 ? size - 1 : 0};
    const bool done = formatinto(s, format, &mine);
    va_end(mine);
    if (!done || s.len > static_cast<std::size_t>(INT_MAX)) return std::vsnprintf(out, size, format, args);
    if (size > 0) out[s.len < s.cap ? s.len : s.cap] = '\0';
    return static_cast<int>(s.len);
}

int formatf(char* out, std::size_t size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = formatv(out, size, format, args);
    va_end(args);
    return n;
}
