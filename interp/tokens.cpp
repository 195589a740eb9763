/*
 * Reads numbers and statements token by token through gettoken, drops raw lines through chop, and
 * works on names held in C strings. The number readers skip other tokens and use only the one just
 * before the number for its sign. The skippers pass back the class that stopped them. The name
 * helpers split trailing digits off a name, and wildmatch compares a name with a pattern of
 * literal characters, '^' and '*'.
 */
#include "interp/tokens.h"

#include <cstdlib>
#include <cstring>

#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "interp/state.h"

namespace {

const char* const endOfFileMessage = "\r\nEnd of File on input \n";

}  // namespace

double readnumber(std::FILE* in) {
    char buf[tokenSize];
    // Only the token right before the number counts: "x - 3" gives -3, while "- x 3" gives 3.
    int previous = 0;
    for (;;) {
        int cls = gettoken(buf, in, 0, sizeof buf);
        if (cls == numberToken) {
            double v = std::strtod(buf, nullptr);
            return previous == '-' ? -v : v;
        }
        if (cls == '?') return MISSING;
        if (cls == inputEnd) {
            printout("%s", endOfFileMessage);
            return 0;
        }
        if (cls == abortToken) {
            printout("\nError:  error encountered when attempting to read a number.\n");
            return -1;
        }
        previous = cls;
    }
}

int readinteger(std::FILE* in, bool* inRange) {
    char buf[tokenSize];
    int previous = 0;
    // Set true first, so end of input and an abort leave it true; only a number that readintoftext
    // refuses can clear it.
    if (inRange) *inRange = true;
    for (;;) {
        int cls = gettoken(buf, in, 0, sizeof buf);
        if (cls == numberToken) {
            // Its value cut toward zero (7.9 is 7, 1e2 is 100); beyond int, said, its nearest
            // end, which the caller's range then refuses.
            int r = 0;
            const bool read = readintoftext(buf, r);
            if (inRange) *inRange = read;
            return previous == '-' ? -r : r;
        }
        if (cls == inputEnd) {
            printout("%s", endOfFileMessage);
            return 0;
        }
        if (cls == abortToken) return -1;
        previous = cls;
    }
}

int readsignedfloat(std::FILE* in, float& out) {
    char buf[tokenSize];
    float sign = 1;
    // Only one leading '-' is taken, and out is written only when a number follows, so on any
    // other class it keeps the caller's value.
    int cls = gettoken(buf, in, 0, sizeof buf);
    if (cls == '-') {
        sign = -1;
        cls = gettoken(buf, in, 0, sizeof buf);
    }
    if (cls == numberToken) out = static_cast<float>(std::strtod(buf, nullptr)) * sign;
    return cls;
}

int skipstatement(std::FILE* in) {
    char buf[tokenSize];
    int previous = 0;
    int tokensOnLine = 0;
    for (;;) {
        int cls = gettoken(buf, in, 0, sizeof buf);
        if (cls == inputEnd || cls == abortToken) return cls;
        if (cls == lineEnd) {
            // Continuation holds only for script input, not the keyboard: in a script the lines "a
            // +" and "b" are skipped as one statement, since '+' is the last token of the first.
            bool script = keyboardInput == 'n' || replayList != nullptr;
            bool continued = previous == '+' || previous == '-' || previous == '/' ||
                             previous == '*' || previous == ',' || previous == '_';
            if (!script || !continued || tokensOnLine == 0) return 'f';
            previous = 0;
            tokensOnLine = 0;
            continue;
        }
        previous = cls;
        ++tokensOnLine;
    }
}

int skipline(std::FILE* in) {
    int saved = percentMode;
    // %-expansion stays off while the line is dropped and is put back at the one exit after the
    // loop.
    percentMode = 0;
    int result = 0;
    for (;;) {
        int c = chop(in);
        if (c == '\n') break;
        if (c == -1 || c == 27 || c == 18 || c < 0 || c > 255) {
            // 27 and 18 are handed back as they are; -1 and any value outside 0..255 become -1.
            result = (c == 27 || c == 18) ? c : -1;
            break;
        }
    }
    percentMode = saved;
    return result;
}

char* strcpyend(char* dst, const char* src) {
    if (!dst || !src) {
        printout("Error:  trouble reading \"%s\" and \"%s\".\n", dst ? dst : "(null)",
                 src ? src : "(null)");
        return dst;
    }
    std::size_t n = std::strlen(src);
    std::memcpy(dst, src, n + 1);
    // Returning the end lets texts be packed back to back: copying "ab" returns dst + 3, where the
    // next text can start.
    return dst + n + 1;
}

int namewithnumber(char* dst, const char* name, int n) {
    if (n > 0)
        std::sprintf(dst, "%s%d", name, n);
    else
        std::strcpy(dst, name);
    return 0;
}

namespace {

// Read at most 9 decimal digits of s[from, to) as a number.
int digitsvalue(const char* s, std::size_t from, std::size_t to) {
    int v = 0;
    // Only the last nine digits are kept, so the value stays below 10^9 and fits an int:
    // "1234567890" reads as 234567890.
    if (to - from > 9) from = to - 9;
    for (std::size_t i = from; i < to; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

std::size_t trailingdigitsstart(const char* s, std::size_t end) {
    std::size_t i = end;
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
    return i;
}

}  // namespace

short splitdigits(const char* name, char* stem) {
    std::size_t n = std::strlen(name);
    std::size_t d = trailingdigitsstart(name, n);
    // memmove lets stem be the same buffer as name, since the stem is never longer. "abc12" gives
    // stem "abc" and 12; "abc" gives stem "abc" and 1.
    std::memmove(stem, name, d);
    stem[d] = 0;
    if (d == n) return 1;
    return static_cast<short>(digitsvalue(name, d, n));
}

short splitnamenumbers(const char* name, char* stem, short& second) {
    std::size_t n = std::strlen(name);
    std::size_t d = trailingdigitsstart(name, n);
    short result = d == n ? 0 : static_cast<short>(digitsvalue(name, d, n));
    std::size_t stemEnd = d;
    // "a3.7" gives 7, second 3 and stem "a"; "a.7" gives 7, second -1 and stem "a"; "a7" gives 7
    // and stem "a" and leaves second unchanged.
    if (d < n && d > 0 && name[d - 1] == '.') {
        std::size_t e = trailingdigitsstart(name, d - 1);
        second = e == d - 1 ? -1 : static_cast<short>(digitsvalue(name, e, d - 1));
        stemEnd = e;
    }
    std::memmove(stem, name, stemEnd);
    stem[stemEnd] = 0;
    return result;
}

void trimblanks(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    text[n] = 0;
}

int wildmatch(const char* name, const char* pattern) {
    // An empty name never matches, even an empty pattern; an empty pattern matches any other name.
    if (!*name) return 0;
    if (!*pattern) return 1;
    const char* n = name;
    const char* p = pattern;
    while (*p) {
        if (*p == '^') {
            if (!*n) return 0;
            ++n;
            ++p;
        } else if (*p == '*') {
            // The run ends at the first occurrence of the character after '*', which is then
            // consumed. Name "xay" with pattern "*a^" skips "x", takes "a", and '^' takes "y", so
            // it matches. A trailing '*' matches whatever is left.
            char next = p[1];
            if (next == 0) return 1;
            if (next == '*' || next == '^') return -1;
            while (*n && *n != next) ++n;
            if (!*n) return 0;
            ++n;
            p += 2;
        } else {
            if (*n != *p) return 0;
            ++n;
            ++p;
        }
    }
    return *n == 0 ? 1 : 0;
}
