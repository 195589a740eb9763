/*
 * Scales a vector, or one row or column of a matrix, in the default Vam bank so that a chosen
 * group of its elements matches a control series, period by period. scalecmd runs four readers in
 * order, each consuming tokens into one shared ScaleArgs and stopping at the first failure. The
 * order matters: readline needs the operand found by readelement, and readoptions needs the
 * element count n set by readline. scaleelement then loads each period, scales it with pscale or
 * rdscale, and stores the result back.
 */
#include "matrix/scale.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "banks/databank.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "core/workarrays.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "matrix/frame.h"
#include "interp/exprtext.h"
#include "interp/group.h"
#include "series/pscale.h"
#include "series/rdscale.h"
#include "series/series_state.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

namespace {

// Size of the control buffer, indexed by workspace index; a period whose index is at or beyond
// this has no control value, so scaleperiods rejects it.
constexpr int controlLength = 1999;

// Returns -1 after the message and the dropped line, so callers write `scaleusage(...) == 0` to
// return false.
int scaleusage(std::FILE* in, int cls) {
    static const char* const lines[] = {
        "Syntax error:\n",
        "  scale <control> <vectorname> [group] [year] [rdscale]\n",
        "or:\n",
        "  scale <control> <matrixname> <r rnum> [colgroup] [year] [rdscale]\n",
        "or:\n",
        "  scale <control> <matrixname> <c cnum> [rowgroup] [year] [rdscale]\n",
        "where:\n",
        "<control> is a series from any bank (a.ctrl), or from any vector (b.vec2),\n",
        "  or from any matrix (c.mat1.1) that contains to value to which the vector\n",
        "  is to be scaled.\n",
        "For a vector:\n",
        "<vectorname> is vector whose elements are to be scaled.\n",
        "Optionally,\n",
        "[group] specifies which elements of the vector are to be scaled.\n",
        "[year] specifies a single year for which the elements of the vector\n",
        "  are to be scaled.\n",
        "[rdscale] specifies that right direction scaling is to be used.\n",
        "For a matrix:\n",
        "<matrixname> is a matrix one of whose rows or columns is to be scaled.\n",
        "<r rnum> or <c cnum> specifies that a row or columns is to be scaled and\n",
        "  the number of the row or column.\n",
        "Optionally,\n",
        "[colgroup] or [rowgroup] specifies which elements of the column or row\n",
        "  are to be scaled.\n",
    };
    for (const char* line : lines) printout("%s", line);
    droprest(in, cls);
    return -1;
}

// The JexDate comparisons give a number, and only a result of exactly 1 counts as true.
bool before(const JexDate& a, const JexDate& b) { return (a < b) == 1; }
bool after(const JexDate& a, const JexDate& b) { return (a > b) == 1; }

// The periods to scale: the year, or the f dates moved into the bank. False after the
// messages (the rest of the line dropped).
bool scaleperiods(const VamFile& bank, float year, std::FILE* in, int cls, Range& r) {
    const JexDate& start = bank.firstJexDate();
    const JexDate& end = bank.lastJexDate();
    // A given year yields a one-period range; it must have the bank's frequency, lie between the
    // bank's first and last dates, and have a workspace index inside the control buffer.
    if (year != 0) {
        const JexDate d(year);
        const int ws = d.wsIndex();
        if (d.frequency != start.frequency || before(d, start) || after(d, end) || ws < 0 ||
            ws >= controlLength) {
            printout("\r\nThe year specified must be between within the limits of the vam file\n");
            printout("and the fdates.\n");
            printout("Returning...\r\n");
            droprest(in, cls);
            return false;
        }
        r = Range{d, d};
        return true;
    }
    // Otherwise the f dates are clipped into the bank: with a bank of 1990 to 2020 and f dates of
    // 1985 to 2025, the range becomes 1990 to 2020.
    r = fdaterange();
    if (r.empty() || r.first.frequency != start.frequency) {
        // An empty range or one of another frequency is not an error: first is reset and the
        // command goes on.
        r.first = JexDate();
        return true;  // no periods of the bank's frequency: nothing to do
    }
    if (before(r.first, start) && !before(r.last, start)) r.first = start;
    if (after(r.last, end)) r.last = end;
    if (before(r.first, start)) {
        printout("\r\nWarning:  In scale command.\r\n");
        printout("fdates must be set within the limits of the vam bank\n");
        printout("or a year must be given as an argument.\r\n");
        printout("Returning...\r\n");
        droprest(in, cls);
        return false;
    }
    // Every period needs its control value: one outside the workspace has none.
    if (!r.empty()) {
        const int a = r.first.wsIndex(), b = r.last.wsIndex();
        // Both ends must also lie within wsMaxObs, not only within the control buffer.
        if (a < 0 || b >= controlLength || a >= wsMaxObs || b >= wsMaxObs) {
            char d1[JexDate::textSize], d2[JexDate::textSize];
            printout("\nError:  in scale, the periods %s to %s are not all within the "
                     "workspace,\nwhich holds the control values.\n",
                     r.first.print(d1), r.last.print(d2));
            droprest(in, cls);
            return false;
        }
    }
    return true;
}

// What a scale line names: the control series, the element and the line of it to scale,
// the group of elements, the periods and the direction.
struct ScaleArgs {
    // Filled for every workspace index and read at d.wsIndex() for each period.
    std::vector<float> control;
    // Taken from lastSupplierBank after the fetch, or 0 when that is null; readelement requires it
    // to equal the bank's frequency.
    int controlFrequency = 0;
    std::string name;
    Operand op;
    char view = 'x';  // 'x' a vector; 'r' or 'c' a row or column of a matrix
    int line = 0;     // the row or column
    int n = 0;        // the elements of the vector, row or column
    // One-based element numbers within the vector, row or column; the default is 1 to n.
    std::vector<std::int16_t> group;
    Range range;
    bool rd = false;
};

// The control series, from any bank. Each reading step returns false after its message
// with the rest of the line dropped; `cls` is the class of the last token read.
bool readcontrol(std::FILE* in, int& cls, ScaleArgs& a) {
    char cname[tokenSize];
    cls = gettoken(cname, in, 0, tokenSize);
    // Any token that is not a word gives the usage text and false.
    if (cls != wordToken) return scaleusage(in, cls) == 0;
    try {
        // The allocation can throw bad_alloc; that is caught and reported rather than passed on.
        a.control.assign(controlLength, 0.0f);
    } catch (const std::bad_alloc&) {
        printout("Out of memory in scale\n");
        droprest(in, cls);
        return false;
    }
    char text[exprTextSize];
    char* cursor = text;
    text[0] = '\0';
    // A negative result from fetchseries means the series was not found; text and cursor are only
    // scratch space for it.
    if (fetchseries(cname, a.control.data(), cursor, in, 0) < 0) {
        printout("Cannot find %s from bank\n", cname);
        droprest(in, cls);
        return false;
    }
    a.controlFrequency = lastSupplierBank ? lastSupplierBank->freq() : 0;
    return true;
}

// The element to scale: in the default Vam bank, of the control's frequency.
bool readelement(DataBank* db, VamFile* bank, std::FILE* in, int& cls, ScaleArgs& a) {
    char ename[tokenSize];
    cls = gettoken(ename, in, 0, tokenSize);
    if (cls != wordToken) return scaleusage(in, cls) == 0;
    const char* name = ename;
    // A prefix such as "c.mat1" names slot 2. The slot must be loaded and must hold db itself,
    // because only the default bank is scaled.
    if (ename[0] && ename[1] == '.') {
        const int slot = ename[0] - 'a';
        name = ename + 2;
        if (slot < 0 || slot >= 26 || !bankSlots[slot]) {
            printout("Error:  No banks loaded in slot %c\r\n", ename[0]);
            droprest(in, cls);
            return false;
        }
        if (!bank || bankSlots[slot] != db) {
            printout("Error:  Vector or matrix to be scaled must be stored in the Default Vam "
                     "bank.\r\n");
            droprest(in, cls);
            return false;
        }
    }
    a.name = name;
    // lookup fills a.op, which readline and scaleelement use for the shape and the name.
    if (!bank || !lookup(bank, name, false, a.op)) {
        printout("Error:  in scale, no such vector as %s.\n", name);
        droprest(in, cls);
        return false;
    }
    if (a.controlFrequency != bank->firstJexDate().frequency) {
        printout("\nError:  frequency of index is not equal to the frequency of the vector or "
                 "matrix.\n");
        droprest(in, cls);
        return false;
    }
    return true;
}

// Of a matrix, the row or column to scale ("r 2", "c2"); a vector is scaled whole.
bool readline(std::FILE* in, int& cls, ScaleArgs& a) {
    const Operand& op = a.op;
    // Packed matrices are refused; 'v' and 'l' operands are scaled whole, with rows times cols
    // elements.
    if (op.type == 'p') {
        printout("Error:  scale currently cannot handle packed matrices like %s.\n", a.name.c_str());
        droprest(in, cls);
        return false;
    }
    if (op.type == 'v' || op.type == 'l') {
        a.n = op.rows * op.cols;
        return true;
    }
    if (op.type != 'm') {
        printout("Error:  in scale, no such vector as %s.\n", a.name.c_str());
        droprest(in, cls);
        return false;
    }
    char token[tokenSize];
    cls = gettoken(token, in, 0, tokenSize);
    const char side = cls == wordToken ? token[0] : 0;
    if (side != 'r' && side != 'R' && side != 'c' && side != 'C') return scaleusage(in, cls) == 0;
    a.view = (side == 'r' || side == 'R') ? 'r' : 'c';
    const char* number = token;
    // In "r2" strtol must stop at the terminator; in "rx" it stops at 'x', which gives the usage
    // text.
    if (token[1]) {
        // "r2": the number written onto the letter
        char* end = nullptr;
        std::strtol(token + 1, &end, 10);
        if (*end) return scaleusage(in, cls) == 0;
        number = token + 1;
    } else {
        // In "r 2" the number is a separate token, read into token so that number, which points at
        // token, now holds it.
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken) return scaleusage(in, cls) == 0;
    }
    if (!readintoftext(number, a.line)) {
        droprest(in, cls);
        return false;
    }
    const bool row = a.view == 'r';
    const int lines = row ? op.rows : op.cols;
    // A row has cols elements and a column has rows. For example, on a 3 by 4 matrix "c 2" needs a
    // value from 1 to 4 and gives n = 3.
    if (a.line < 1 || a.line > lines) {
        printout(row ? "The rows selected (%d) must be less than or equal\n"
                     : "The columns selected (%d) must be less than or equal\n",
                 a.line);
        printout(row ? "to the number of rows in the vector (%d)\n"
                     : "to the number of columns in the vector (%d)\n",
                 lines);
        droprest(in, cls);
        return false;
    }
    a.n = row ? op.cols : op.rows;
    return true;
}

// The group of elements to scale (all of them by default), the year (else the f dates)
// and rdscale; the rest of the line is dropped.
bool readoptions(const VamFile& bank, std::FILE* in, int& cls, ScaleArgs& a) {
    char token[tokenSize];
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == '(') {
        char gtext[exprTextSize];
        char* gcursor = gtext;
        const int count = parsegroup(in, gcursor, a.group, groupLimit, sizeof gtext);
        // The group may not name more elements than the row, column or vector holds, and a count
        // of zero or less means parsegroup failed.
        if (count > a.n) {
            printout("Error:  The number of elements selected (%d) cannot exceed\n", count);
            printout("the number of elements in the vector (%d)\n", a.n);
            droprest(in, 'f');
            return false;
        }
        if (count <= 0) {
            printout("Error:  error int the specification of the group of elements to scale.\n");
            droprest(in, 'f');
            return false;
        }
        cls = gettoken(token, in, 0, tokenSize);
    } else {
        for (int i = 1; i <= a.n; ++i) a.group.push_back(static_cast<std::int16_t>(i));
    }
    float year = 0;
    // A number right after the group, or in the group's place, is the year; otherwise year stays 0
    // and the f dates are used.
    if (cls == numberToken) {
        if (!readdatenumber(token, year)) {
            droprest(in, cls);
            return false;
        }
        cls = gettoken(token, in, 0, tokenSize);
    }
    // scaleperiods gets the class of the token after the year, so on failure it drops the line
    // from that point.
    if (!scaleperiods(bank, year, in, cls, a.range)) return false;
    // Any word beginning with r or R turns on right-direction scaling. Any other token before the
    // end of the line is pushed back before the rest is dropped.
    if (cls == wordToken && (token[0] == 'r' || token[0] == 'R')) {
        a.rd = true;
        printout("Right direction scaling\n");
    } else if (cls != lineEnd && cls != inputEnd && cls != abortToken) {
        ungettoken();
    }
    droprest(in, cls);
    return true;
}

// Scales the element in every period of the range and stores it: 0, or -1 with the bank as
// it was for a vector (its loaded table dropped) and the periods stored so far for a matrix.
CommandStatus scaleelement(VamFile* bank, ScaleArgs& a) {
    const short count = static_cast<short>(a.group.size());
    const int n = a.n;
    // x is one-based with a spare slot 0; values are copied in and out of it with a shift of one.
    std::vector<float> x(static_cast<std::size_t>(n) + 1, 0.0f);
    // A vector's whole table is loaded once here. A row or column is instead reloaded inside the
    // loop for each period.
    if (a.view == 'x' && bank->loadcmd(a.op.name.c_str(), 'x', 0) != 0) {
        loadfailurebox(" in scale");
        return statusError;
    }
    // A vector run that ends early leaves the bank as it was: its loaded table is dropped.
    auto fail = [&] {
        bank->releaseLoaded();
        return statusError;
    };
    if (a.range.empty()) {
        // With no periods, a loaded vector table is released and nothing is stored.
        if (a.view == 'x') bank->releaseLoaded();
        return statusDone;
    }
    for (JexDate d = a.range.first; d <= a.range.last; d = d + 1) {
        const int pos = position(*bank, d);
        if (fpcheck(" in scale, top of loop.", pos + 1) != 0) return fail();
        if (a.view != 'x' && bank->loadcmd(a.op.name.c_str(), a.view, static_cast<float>(a.line)) != 0) {
            loadfailurebox(" in scale");
            return fail();
        }
        float* values = bank->loadedRow(pos);
        for (int i = 1; i <= n; ++i) x[static_cast<std::size_t>(i)] = values[i - 1];
        if (fpcheck(" in scale, before if(rd).", pos) != 0) return fail();
        // The index is safe here because scaleperiods checked both ends of the range against the
        // control buffer.
        const float T = a.control[static_cast<std::size_t>(d.wsIndex())];
        float factor = 0;
        const int code = a.rd ? rdscale(bank, x.data(), static_cast<short>(n), a.group.data(), count,
                                        T, &factor)
                              : pscale(x.data(), static_cast<short>(n), a.group.data(), count, T,
                                       &factor, 0);
        // A -1 from pscale followed by scalecancelled() ends the run before any message or store
        // for that period.
        if (!a.rd && code == -1 && scalecancelled()) return fail();
        char date[JexDate::textSize];
        d.print(date, '4');
        if (addPrint == 1) {
            printout("For %s, ", date);
            // Code 0 means nothing changed; 20 and above carry a factor worth printing.
            if (code == 0)
                printout("the sum of the elements already equals the control\n");
            else if (code >= 20)
                printout("the proportional scaling factor is %7.4f\n", factor);
        }
        // Codes -1 and 21 upward, apart from 30, get scalemessage's text. When that returns
        // nonzero the user is asked, and Cancel (27) abandons the run.
        if (code == -1 || (code >= 21 && code != 30)) {
            if (addPrint == 0) printout("For %s, ", date);
            if (scalemessage(code) != 0 &&
                pausebox("OK to continue, Cancel to quit", "") == 27)
                return fail();
        }
        for (int i = 1; i <= n; ++i) values[i - 1] = x[static_cast<std::size_t>(i)];
        // A row or column is stored after each period because the next period reloads it.
        if (a.view != 'x') {
            bank->setModified();
            if (bank->storecmd() != 0) return fail();
        }
    }
    // A vector is stored once, after every period has been scaled in its loaded table.
    if (a.view == 'x') {
        bank->setModified();
        if (bank->storecmd() != 0) return fail();
    }
    return statusDone;
}

}  // namespace

CommandStatus scalecmd(DataBank* db, std::FILE* in) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    ScaleArgs args;
    int cls = 0;
    // readelement rejects a null bank before readoptions dereferences it, so the order of these
    // calls must stay.
    if (!readcontrol(in, cls, args) || !readelement(db, bank, in, cls, args) ||
        !readline(in, cls, args) || !readoptions(*bank, in, cls, args))
        return statusError;
    return scaleelement(bank, args);
}
