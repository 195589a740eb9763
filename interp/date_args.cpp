#include "interp/date_args.h"

#include <cstdlib>

#include "interp/reader.h"
#include "interp/tokens.h"

namespace {
constexpr int tokenSize = 78;
}  // namespace

int xldatesarg(std::FILE* in, JexDate& first, JexDate& second) {
    char token[tokenSize];
    if (gettoken(token, in, 0, tokenSize) != 'n') {
        ungettoken();
        return 0;
    }
    first = JexDate(static_cast<float>(std::atof(token)));
    second = first;
    if (gettoken(token, in, 0, tokenSize) != 'n') {
        ungettoken();
        return 1;
    }
    second = JexDate(static_cast<float>(std::atof(token)));
    if (second < first) return -1;  // earlier, or of another frequency (-1)
    return 2;
}
