#include "core/fixedtext.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace fixedtext {

int fixed(char* out, double v, int width, int precision) {
    if (!std::isfinite(v)) return -1;
    char digits[352];
    const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return -1;
    const int n = static_cast<int>(r.ptr - digits);
    const int pad = width > n ? width - n : 0;
    std::memset(out, ' ', static_cast<std::size_t>(pad));
    std::memcpy(out + pad, digits, static_cast<std::size_t>(n));
    return pad + n;
}

int integer(char* out, int v) {
    const auto r = std::to_chars(out, out + 11, v);
    return static_cast<int>(r.ptr - out);
}

}  // namespace fixedtext
