/*
 * Carries out mc in three steps. It reads the target's name, checks any bracketed subscript groups
 * after it, and checks the '=' sign. It then reads each period of the named vector, matrix or
 * packed matrix and stores it back. clipdates narrows the default bank's span to the f dates, and
 * mcgroup checks one '[...]' group with the shared group parser. Everything after '=' is dropped
 * unread.
 */
#include "matrix/mc.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "banks/slots.h"
#include "core/date.h"
#include "core/matrix.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "matrix/frame.h"
#include "interp/exprtext.h"
#include "interp/group.h"
#include "series/series_state.h"
#include "vam/element_access.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

int clipdates(JexDate& first, JexDate& last, const JexDate& from, const JexDate& to) {
    // A bank of 2000 to 2010 clipped to f dates 2005 to 2020 becomes 2005 to 2010. Zero or
    // mismatched frequencies, an inverted range, or no overlap give -1 and leave first and last
    // untouched.
    if (first.frequency == 0 || from.frequency == 0 || first.frequency != from.frequency ||
        last.frequency != to.frequency)
        return -1;
    if (first > last || from > to || last < from || to < first) return -1;
    if (first < from) first = from;
    if (last > to) last = to;
    return 0;
}

int mcgroup(int& count, std::FILE* in) {
    char token[tokenSize];
    if (gettoken(token, in, 0, tokenSize) != '[') {
        ungettoken();
        return 0;
    }
    // The group parser ends a group at ')': the closing ']' of this line is read as one.
    // A group not closed on its line is refused (the parser would read on past the line).
    char* close = nullptr;
    // The ']' can only be found in the raw line buffer. A pushed-back token or character, or no
    // buffer, therefore means the group is refused.
    if (!tokenPushedBack && !ungotChar && readPointer) {
        close = std::strchr(readPointer, ']');
        char* line = std::strchr(readPointer, '\n');
        if (close && line && line < close) close = nullptr;
    }
    if (!close) {
        printout("Error:  problem in list.\n");
        return -1;
    }
    *close = ')';
    char text[exprTextSize];
    char* cursor = text;
    std::vector<std::int16_t> members;
    count = parsegroup(in, cursor, members, groupLimit, sizeof text);
    // The group's members are not kept; only a count of at least 1 lets the command go on.
    return count <= 0 ? -1 : 0;
}

CommandStatus mccmd(DataBank* db, std::FILE* in) {
    VamFile* def = vamof(db);
    char name[tokenSize], token[tokenSize];
    int cls = gettoken(name, in, 0, tokenSize);
    if (cls != wordToken && cls != quotedToken) {
        printout("\nError:  in mc command, invalid vector or matrix name on left side.\n");
        droprest(in, cls);
        return statusError;
    }
    if (def) {
        const int i = def->findser(name);
        if (i >= 0) {
            const char ty = def->typeOf(i);
            // Groups are read only when the name, as written and including any slot prefix, is
            // found in the default bank. A vector ('v' or 'l') takes one group; any other type
            // takes two.
            const int groups = (ty == 'v' || ty == 'l') ? 1 : 2;
            for (int g = 0; g < groups; ++g) {
                int count = 0;
                if (mcgroup(count, in) != 0) {
                    droprest(in, 0);
                    return statusError;
                }
            }
        }
    }
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == '(') cls = gettoken(token, in, 0, tokenSize);
    if (cls == '{') {  // "{ token =" : the token is read and not used
        gettoken(token, in, 0, tokenSize);
        cls = gettoken(token, in, 0, tokenSize);
    }
    if (token[0] != '=' || token[1] != '\0') {
        printout("\nError:  in mc command, no =.\n");
        droprest(in, cls);
        return statusError;
    }
    droprest(in, 0);  // nothing after '=' is read
    storefirst(def);
    VamFile* bank = def;
    const char* element = name;
    // A name such as b.x selects the bank in slot b; only a lowercase letter names a slot.
    if (name[0] && name[1] == '.') {
        const char c = name[0];
        bank = (c >= 'a' && c <= 'z') ? vamof(bankSlots[c - 'a']) : nullptr;
        if (!bank) {
            printout("Error:  No banks loaded in slot %c\r\n", c);
            return statusError;
        }
        element = name + 2;
    }
    const int i = bank ? bank->findser(element) : -1;
    // The default bank is needed even for an element in another slot, because its dates set the
    // span.
    if (i < 0 || !def) {
        printout("\nError:  in mc, cannot find vector or matrix %s.\n", element);
        return statusError;
    }
    JexDate first = def->firstJexDate(), last = def->lastJexDate();
    // A failed clip returns statusError without a message here.
    if (clipdates(first, last, JexDate(fdate1), JexDate(fdate2)) != 0) return statusError;
    const char type = bank->eltype(i);
    Vector<float> v;
    Matrix<float> m;
    Pmatrix p;
    const char* file = nullptr;
    if (type == 'v' || type == 'l') {
        declarevector(v, bank, element);
    } else if (type == 'p') {
        // A packed matrix keeps its cells in a file of its own, named from the element's lags
        // field.
        file = bank->packedFileName(bank->lagsOf(i));
        p.declare(bank, element, file);
    } else {
        declarematrix(m, bank, element);
    }
    // Periods are read and written back in order. A failure stops the loop with the earlier
    // periods already stored.
    for (JexDate d = first; d <= last; d = d + 1) {
        if (addPrint == 1) {
            char date[JexDate::textSize];
            printout("Calculating %s.\n", d.print(date));
        }
        const float f = d.toFloat();
        if (type == 'v' || type == 'l') {
            if (readvector(v, bank, element, f) != 0) {
                printout("Error:  problem reading matrix data\n");
                return statusError;
            }
            if (writevector(v, bank, element, f) != 0) return statusError;
        } else if (type == 'p') {
            if (p.load(file, f) != 0) {
                printout("Error:  problem reading packed matrix data\n");
                return statusError;
            }
            if (p.store(file, f) != 0) return statusError;
        } else {
            if (readmatrix(m, bank, element, f) != 0) {
                printout("Error:  problem reading matrix data\n");
                return statusError;
            }
            if (writematrix(m, bank, element, f) != 0) return statusError;
        }
    }
    return statusDone;
}
