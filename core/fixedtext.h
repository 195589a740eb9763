// Numbers as printf's "%*d" and "%*.*f" write them, without printf: the same characters
// (the decimal digits of the binary value rounded half to even, as glibc rounds them), made
// with std::to_chars, which costs a small part of a printf call. For logs that write a line
// per row or column of a matrix.
#pragma once

#include <cstddef>

namespace fixedtext {

// Writes v as "%<width>.<precision>f" would at out (room for at least 350 characters) and
// gives the count written; -1 (nothing written) when v is an infinity or a NaN, whose text
// the caller leaves to printf.
int fixed(char* out, double v, int width, int precision);

// Writes v as "%d" would; gives the count (at most 11).
int integer(char* out, int v);

}  // namespace fixedtext
