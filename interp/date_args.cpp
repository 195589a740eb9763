/*
 * Reads one or two date numbers from the input for the commands that take a date range.
 */
#include "interp/date_args.h"

#include "interp/reader.h"
#include "interp/tokens.h"

int xldatesarg(std::FILE* in, JexDate& first, JexDate& second) {
    char token[tokenSize];
    // When the first token is not a number it is pushed back, and both dates stay as they were.
    if (gettoken(token, in, 0, tokenSize) != numberToken) {
        ungettoken();
        return 0;
    }
    float number = 0;
    if (!readdatenumber(token, number)) return -1;
    first = JexDate(number);
    // A single date serves as both ends of the range.
    second = first;
    if (gettoken(token, in, 0, tokenSize) != numberToken) {
        ungettoken();
        return 1;
    }
    if (!readdatenumber(token, number)) return -1;
    second = JexDate(number);
    if (second < first) return -1;  // earlier, or of another frequency (-1)
    return 2;
}
