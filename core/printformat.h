// printf's formatting without the C library's general machinery: the same bytes as the
// C library's vsnprintf gives in the "C" locale while rounding to nearest, made several times
// faster for the conversions that reports use (d i u o x X c s f F e E g G with their flags,
// widths and precisions, and %%). Doubles are converted exactly (correctly rounded, ties to
// even, as the C library does); anything else (%a, %p, %n, wide characters, long doubles,
// positional arguments, a null string, infinities and NaNs, another rounding mode) is handed
// to vsnprintf for the whole call.
#pragma once

#include <cstdarg>
#include <cstddef>

// Writes at most size - 1 characters of the formatted text and a NUL (nothing when size is 0)
// and returns the length of the whole text, as vsnprintf does.
int formatv(char* out, std::size_t size, const char* format, std::va_list args);
int formatf(char* out, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
