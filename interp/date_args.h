// Date arguments as the workbook and vector commands read them.
#pragma once

#include <cstdio>

#include "core/date.h"

// Up to two date numbers from the input: 0 (none; the token is given back), 1 (both dates
// the same), 2, or -1 when the second is earlier or of another frequency, or for a number no
// date holds. Prints nothing but readdatenumber's refusal of such a number.
int xldatesarg(std::FILE* in, JexDate& first, JexDate& second);
