// vf: one cell of a vector or matrix over time from a series expression; vmake, vplus and
// vminus: selected lines of source elements (from any assigned Vam bank) copied into, added
// to or subtracted from selected lines of a target element of the default Vam bank. The
// whole command line is checked before anything changes.
#include "vam/vector_formulas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banks/databank.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/date_args.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "interp/exprtext.h"
#include "interp/group.h"
#include "series/rhs.h"
#include "series/series_state.h"
#include "vam/vamfile.h"

namespace {

// The most source names one vmake reads; readsources stops taking names once this many have been
// counted.
constexpr int maxSources = 200;

// Accepts a date only when its workspace index lies in [0, wsMaxObs).
bool wsdateok(const JexDate& d) {
    const int i = d.wsIndex();
    return i >= 0 && i < wsMaxObs;
}

// One line of a source or target: its bank, element, view and line number.
struct LineRef {
    VamFile* bank;
    std::string name;
    char view;
    int line;
};

// Thrown only after the specific message has been printed; vmakecmd catches it, adds the usage
// text and returns statusError, so no later step runs.
class VmakeError {};

}  // namespace

// Parses in a fixed order: the cell name, an optional {date[-date]}, an optional operator, then
// '='. It then evaluates the right side and only afterwards loads and writes the left element. A
// bad expression therefore returns before any load.
CommandStatus vfcmd(DataBank* b, std::FILE* in) {
    FdatesKeeper saved;
    VamFile* bank = vamof(b);
    char word[tokenSize], token[tokenSize];
    if (gettoken(word, in, 0, tokenSize) != wordToken || !bank) {
        printout("No name in vf command.  Tap.\n");
        return statusError;
    }
    char stem[tokenSize];
    short r = -1;
    // r starts at -1, and the code below treats r >= 1 as matrix cell (r, c) and anything else as
    // vector element c; a c of 0 or less means no element number was written.
    const int c = splitnamenumbers(word, stem, r);
    if (c <= 0) {
        printout("vf error: Left side should be an element of a vector or matrix\r\n");
        skipline(in);
        return statusError;
    }
    int cls = gettoken(token, in, 0, tokenSize);
    // A single {d} sets both ends to d; a range {d1-d2} needs both dates inside the workspace and
    // d2 not before d1, otherwise the command fails with "Bad fdate".
    if (cls == '{') {
        auto bad = []() {
            printout("Bad fdate in vf command.\n");
            return statusError;
        };
        if (gettoken(token, in, 0, tokenSize) != numberToken || !readdatenumber(token, fdate1)) return bad();
        fdate1Date = JexDate(fdate1);
        if (!wsdateok(fdate1Date)) return bad();
        fdate2 = fdate1;
        fdate2Date = fdate1Date;
        cls = gettoken(token, in, 0, tokenSize);
        if (cls == '-') {
            if (gettoken(token, in, 0, tokenSize) != numberToken || !readdatenumber(token, fdate2)) return bad();
            fdate2Date = JexDate(fdate2);
            if (!wsdateok(fdate2Date) || (fdate2Date < fdate1Date) != 0) return bad();
            if (gettoken(token, in, 0, tokenSize) != '}') return bad();
        } else if (cls != '}') {
            printout("Expected } in vf command.\n");
            return statusError;
        }
        cls = gettoken(token, in, 0, tokenSize);
    }
    // Holds the operator character itself, or 0 for plain assignment; putseries receives it
    // unchanged.
    int operation = 0;
    if (cls == '+' || cls == '-' || cls == '*' || cls == '/') {
        operation = cls;
        cls = gettoken(token, in, 0, tokenSize);
    }
    if (cls != '=') {
        printout("No = in vf command. Tap.\n");
        return statusError;
    }
    // Zero-filled and sized for the larger of seriesArrayLength and wsMaxObs plus one slot, so the
    // same buffer serves rhs and the later workspace alignment.
    std::vector<float> values(static_cast<std::size_t>(std::max<int>(seriesArrayLength, wsMaxObs)) + 1, 0.0f);
    char text[exprTextSize];
    text[0] = '\0';
    char* cursor = text;
    const int end = rhs(values.data(), in, cursor, sizeof text);
    // rhs reports failure as -1, 0 or 27. Only 0 leaves the rest of the statement to be skipped
    // here, and only 27 maps to statusAbort.
    if (end == -1 || end == 0 || end == 27) {
        printout("Error in expression: %s\n", lastToken);
        if (end == 0) skipstatement(in);
        return end == 27 ? statusAbort : statusError;
    }
    // A matrix cell loads row r in view 'r'; a vector loads the whole element in view 'x'.
    const int loaded = r >= 1 ? bank->loadcmd(stem, 'r', r) : bank->loadcmd(stem, 'x', 0);
    if (loaded != 0) {
        printout("\nError:  in vf command.\n\"%s\" not found.\r\n", stem);
        pausebox("Error!", "");
        return statusError;
    }
    // A matrix cell must lie inside the matrix, so a 3x4 matrix accepts (3, 4) and rejects (4, 1).
    // A vector element is checked against loadedCount() of the element just loaded.
    if (r >= 1) {
        const int i = bank->findser(stem);
        if (r > bank->rowsOf(i) || c > bank->columnsOf(i)) {
            printout("\nError:  in vf command, LHS matrix element (%d, %d) is out of bounds.\n", r, c);
            return statusError;
        }
    } else if (c > bank->loadedCount()) {
        printout("\nError:  in vf command, LHS vector element %d is out of bounds.\n", c);
        return statusError;
    }
    // The values are aligned to the workspace first; putseries then combines them into element c
    // using operation.
    bank->alignToWorkspace(values.data());
    if (bank->putseries(c, values.data(), operation) != 0) return statusError;
    bank->setModified();
    return statusDone;
}

namespace {

// Printed once for every VmakeError caught in vmakecmd, after the specific message.
void vmakeusage() {
    printout("\nFormat:<vmake|vplus|vminus>[startyr [endyr]]<target><source>[source...]\n");
    printout("where the target and sources are: \n");
    printout("     matrix (<r|c>[lines]) [(c|r elements)] \n");
    printout("or \n");
    printout("     vector [(v lines)] \n\n");
    printout("Up to 200 sources may be taken from any assigned vam file\n\n");
}

// Every check in the vmake reader either calls this or prints its own text and throws VmakeError.
[[noreturn]] void vfail(const char* text) {
    printout("%s", text);
    throw VmakeError();
}

// A group after its view letter; the list of members (all of 1..all when empty).
std::vector<int> readgroup(std::FILE* in, int all) {
    char buffer[exprTextSize];
    buffer[0] = '\0';
    char* cursor = buffer;
    std::vector<std::int16_t> members;
    const int n = parsegroup(in, cursor, members, groupLimit, sizeof buffer);
    if (n < 0) throw VmakeError();
    std::vector<int> out;
    if (n == 0)
        for (int k = 1; k <= all; ++k) out.push_back(k);
    else
        out.assign(members.begin(), members.end());
    return out;
}

// Checks every member against 1..high; the message names the first one outside.
void checkmembers(const std::vector<int>& g, int high, const char* format, const char* kind) {
    // format must take %s then %d, because kind and then the offending member are passed in that
    // order.
    for (int m : g) {
        if (m < 1 || m > high) {
            printout(format, kind, m);
            throw VmakeError();
        }
    }
}

// The bank named by a prefix letter ("b.name"), or the default Vam bank; the bare name.
VamFile* vmakebank(const char* written, std::string& name) {
    int slot = defaultVamBank;
    name = written;
    if (written[0] && written[1] == '.') {
        const char letter = written[0];
        if (letter < 'a' || letter > 'z') {
            printout("\nError:  In vmake, the bank letter %c is not one of a to z.\n", letter);
            throw VmakeError();
        }
        slot = letter - 'a';
        name = written + 2;
    }
    // The slot must be in range and of bank type 'v'; otherwise bank is null and the command
    // fails.
    VamFile* bank = slot >= 0 && slot < bankSlotCount && bankTypes[slot] == 'v'
                        ? vamof(bankSlots[slot])
                        : nullptr;
    if (!bank) {
        printout("\nError:  In vmake, Bank %c is not open.\n", slot >= 0 ? 'a' + slot : '?');
        throw VmakeError();
    }
    return bank;
}

// Narrows first..last to the bank's periods; dates given must lie within the target bank's
// (a source bank only narrows them).
void narrow(const VamFile& bank, int dates, JexDate& first, JexDate& last, const char* which) {
    const JexDate& a = bank.firstJexDate();
    const JexDate& z = bank.lastJexDate();
    if (first.frequency != a.frequency || last.frequency != a.frequency ||
        (dates > 0 && std::strcmp(which, "target") == 0 && ((first < a) != 0 || (last > z) != 0))) {
        printout("\nError:  In vmake, the optional dates must fall between the\n");
        printout("the start date and the end date of the %s vam file.\n\n", which);
        throw VmakeError();
    }
    if ((first < a) != 0) first = a;
    if ((last > z) != 0) last = z;
}

namespace {

// Says which group letter the elements of a line take, and stops the command.
[[noreturn]] void wrongletter(char letter) {
    // letter is the letter the elements must take: 'c' for a target or source viewed by rows, 'r'
    // for one viewed by columns, 'v' for a vector.
    if (letter == 'c')
        printout("\nError:  In vmake, if data are to be inserted into a matrix by rows, \n"
                 "the second group must be for columns within the rows\n\n");
    else if (letter == 'r')
        printout("\nError:  In vmake, if data are to be inserted into a matrix by columns, \n"
                 "the second group must be for rows within the columns\n\n");
    else
        printout("\nError:  In vmake, if data are to be inserted into a vector, \n"
                 "the group must be for rows within the vector\n\n");
    throw VmakeError();
}

// One vmake: the target with its lines and elements, then the sources, line for line, read
// from the command; then the values copied (or added, or subtracted) period by period.
class VmakeRun {
public:
    // The readers share the token buffers and must run in vmakerun's order. Each one relies on
    // fields the one before it set: dates, then tb and ti, then view and lineLength, then nT and
    // nE.
    explicit VmakeRun(std::FILE* input) : in(input) {}

    void readdates();
    void readtarget(VamFile* target);  // the target element, which must be in this bank
    void readtargetlines();            // the rows or columns of a target matrix
    void readtargetelements();         // the elements within each target line
    void readsources();                // the source lines, up to the end of the line
    int copy(int mode);                // 0 copies, 1 adds, 2 subtracts

private:
    void readsource();  // one source name with its groups
    // The opening of a matrix's group of lines: "(" and the view, 'r' or 'c', returned.
    char readview(const char* which);

    std::FILE* in;
    // The result of xldatesarg; 0 means no dates were written and the target's full range is used.
    int dates = 0;
    JexDate first, last;
    char word[tokenSize] = {}, token[tokenSize] = {};
    // The target bank and the index of the target element in it, both set by readtarget.
    VamFile* tb = nullptr;
    int ti = -1;
    std::string targetName;
    bool targetMatrix = false;
    // 'r' or 'c' for a matrix target; it stays 'x' for a vector, whose elements then take the
    // letter 'v'.
    char view = 'x';
    // The cells in one target line: columns when viewed by rows, rows when viewed by columns, and
    // the whole size for a vector.
    int lineLength = 0;
    std::vector<LineRef> T;  // target lines
    std::vector<int> E;      // the elements of each target line
    // The sizes of T and E, fixed once the target is read; every source check compares against
    // them.
    std::size_t nT = 0, nE = 0;
    std::vector<LineRef> S;           // source lines, one per target line
    std::vector<std::vector<int>> M;  // per source line: the elements taken
    // The number of source names read so far, used in messages and capped at maxSources.
    int sources = 0;
};

void VmakeRun::readdates() {
    // A negative count from xldatesarg means the dates could not be read.
    dates = xldatesarg(in, first, last);
    if (dates < 0) vfail("\nError:  In vmake, trouble with the optional dates in vmake.\n");
}

void VmakeRun::readtarget(VamFile* target) {
    if (gettoken(word, in, 0, tokenSize) != wordToken) vfail("\nError:  In vmake, incorrect target name in vmake.\n");
    // A prefix naming a bank other than the default is refused at once, with a separate message
    // for a letter outside a..z. vmakebank then confirms that the resolved bank is the one passed
    // in.
    if (word[1] == '.' && word[0] != 'a' + defaultVamBank) {
        if (word[0] < 'a' || word[0] > 'z') {
            printout("\nError:  In vmake, the bank letter %c is not one of a to z.\n", word[0]);
            throw VmakeError();
        }
        vfail("\nError:  In vmake, the target vector or matrix must be in the default vam file\n\n");
    }
    tb = vmakebank(word, targetName);
    if (tb != target) vfail("\nError:  In vmake, the target vector or matrix must be in the default vam file\n\n");
    ti = tb->findser(targetName.c_str());
    if (ti < 0) {
        printout("\nError:  In vmake, the target %s not found\n\n", targetName.c_str());
        throw VmakeError();
    }
    if (tb->typeOf(ti) == 'p')
        vfail("\nvmake, vplus and vminus only work on standard, non-packed matrices and vectors\n\n");
    // With no dates, the range starts as the whole target, and narrow only checks the frequency.
    if (dates == 0) {
        first = tb->firstJexDate();
        last = tb->lastJexDate();
    }
    narrow(*tb, dates, first, last, "target");
    if (tb->rowsOf(ti) < 1) vfail("\nError:  In vmake, the number of rows appears to be zero.\n\n");
}

char VmakeRun::readview(const char* which) {
    if (gettoken(token, in, 0, tokenSize) != '(') {
        printout("\nError:  In vmake, a group must be specified after the %s matrix name\n\n", which);
        throw VmakeError();
    }
    if (gettoken(token, in, 0, tokenSize) != wordToken)
        vfail("\nError:  In vmake, 'r' or 'c' must preceed the group specification.\n\n");
    if (token[0] != 'r' && token[0] != 'c') vfail("\nError:  In vmake, the view must be 'r' or 'c'\n\n");
    return token[0];
}

void VmakeRun::readtargetlines() {
    // Only type 'm' is read as a matrix; any other non-packed element is a single line of sizeOf
    // cells.
    targetMatrix = tb->typeOf(ti) == 'm';
    lineLength = static_cast<int>(tb->sizeOf(ti));
    if (targetMatrix) {
        view = readview("target");
        // For example, a 5x3 target viewed by 'r' has 5 lines of 3 cells: "(r 1 4)" selects rows 1
        // and 4, and lineLength is 3.
        const int lines = view == 'r' ? tb->rowsOf(ti) : tb->columnsOf(ti);
        lineLength = view == 'r' ? tb->columnsOf(ti) : tb->rowsOf(ti);
        const std::vector<int> g = readgroup(in, lines);
        if (static_cast<int>(g.size()) > lineLength) {
            printout("\nError:  In vmake, groups cannot exceed %d elements.\n", lineLength);
            throw VmakeError();
        }
        checkmembers(g, lines, "\nError:  %s index %d in vmake target matrix is out of bounds.\n",
                     view == 'c' ? "column" : "row");
        for (int m : g) T.push_back({tb, targetName, view, m});
    } else {
        T.push_back({tb, targetName, 'x', 0});
    }
}

void VmakeRun::readtargetelements() {
    const char elementLetter = view == 'r' ? 'c' : view == 'c' ? 'r' : 'v';
    // Without '(', the token is pushed back and every cell of each line is used, in order
    // 1..lineLength.
    if (gettoken(token, in, 0, tokenSize) == '(') {
        if (gettoken(token, in, 0, tokenSize) != wordToken)
            vfail("\nError:  In vmake, a group must be specified after the target name\n\n");
        if (token[0] != elementLetter) wrongletter(elementLetter);
        E = readgroup(in, lineLength);
        checkmembers(E, lineLength, "\nError:  %s index %d in vmake target is out of bounds.\n",
                     elementLetter == 'c' ? "column" : "row");
    } else {
        ungettoken();
        for (int k = 1; k <= lineLength; ++k) E.push_back(k);
    }
    nT = T.size();
    nE = E.size();
}

void VmakeRun::readsources() {
    int cls;
    // Reads names until a non-word token appears. Each readsource appends one line for a vector,
    // or one line per group member for a matrix.
    while ((cls = gettoken(word, in, 0, tokenSize)) == wordToken && sources < maxSources) {
        ++sources;
        readsource();
    }
    if (cls == abortToken) throw VmakeError();
    // Leaves the reader at the next line unless it already stopped at a line end or input end.
    if (cls != lineEnd && cls != inputEnd) skipline(in);
    // Sources fill the target lines in order, so their total must equal nT. For example, target
    // "(r 1 2 3)" needs three source lines, such as three vectors or one matrix with a
    // three-member group.
    if (S.size() != nT) {
        printout("\nThe total number of source lines selected(%d) must\n", static_cast<int>(S.size()));
        printout("equal the number of target lines selected(%d)\n\n", static_cast<int>(nT));
        throw VmakeError();
    }
    // Each source has clipped first and last to its own periods, so banks with no common periods
    // are caught here.
    if ((last < first) != 0) vfail("\nError:  In vmake, trouble with the optional dates in vmake.\n");
}

void VmakeRun::readsource() {
    std::string name;
    // Unlike the target, a source may come from any open Vam bank.
    VamFile* sb = vmakebank(word, name);
    const int si = sb->findser(name.c_str());
    if (si < 0) {
        printout("\nError:  In vmake, the source %s not found.\n\n", name.c_str());
        throw VmakeError();
    }
    if (sb->typeOf(si) == 'p')
        vfail("\nError:  vmake, vplus and vminus only work on standard, non-packed matrices and vectors.\n");
    // Sources only clip the range; narrow raises an error for them only on a frequency mismatch.
    narrow(*sb, dates, first, last, "source");
    if (sb->rowsOf(si) < 1) vfail("\nError:  in vmake, the number of rows appears to be zero.\n");
    // The first index in S that this source adds, so that M gets one element list for each line it
    // appended.
    const std::size_t before = S.size();
    char sview = 'x';
    int slength = static_cast<int>(sb->sizeOf(si));
    if (sb->typeOf(si) == 'm') {
        sview = readview("source");
        const int lines = sview == 'r' ? sb->rowsOf(si) : sb->columnsOf(si);
        slength = sview == 'r' ? sb->columnsOf(si) : sb->rowsOf(si);
        const std::vector<int> g = readgroup(in, lines);
        // A single source may not offer more lines than the target has; the running total is
        // checked again below.
        if (g.size() > nT) {
            printout("\nError:  in vmake, groups cannot exceed %d elements.\n", static_cast<int>(nT));
            throw VmakeError();
        }
        checkmembers(g, lines, "\nError:  In vmake, %s index %d in vmake source is out of bounds.\n",
                     sview == 'c' ? "column" : "row");
        for (int m : g) S.push_back({sb, name, sview, m});
    } else {
        S.push_back({sb, name, 'x', 0});
    }
    if (S.size() > nT) {
        printout("\nError:  In vmake, the total number of source lines selected is greater\n");
        printout("than the number of lines selected in the target\n\n");
        throw VmakeError();
    }
    std::vector<int> elements;
    const char letter = sview == 'r' ? 'c' : sview == 'c' ? 'r' : 'v';
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls == abortToken) throw VmakeError();
    if (cls == '(') {
        if (gettoken(token, in, 0, tokenSize) != wordToken)
            vfail("\nError:  In vmake, 'v', 'r', or 'c' must preceed the group specification.\n\n");
        if (token[0] != letter) wrongletter(letter);
        elements = readgroup(in, slength);
        if (elements.size() > nE) {
            printout("\nError:  In vmake, source group cannot exceed %d elements.\n", static_cast<int>(nE));
            throw VmakeError();
        }
        checkmembers(elements, slength, "\nError:  %s index %d in vmake source is out of bounds.\n",
                     letter == 'c' ? "column" : "row");
    } else {
        ungettoken();
        for (int k = 1; k <= slength; ++k) elements.push_back(k);
    }
    // Every source line must give exactly nE cells, matched position by position with E.
    if (elements.size() != nE) {
        printout("\nThe number of source elements selected (%d) in source (%d) must\n",
                 static_cast<int>(elements.size()), sources);
        printout("equal the number target elements selected (%d). \n\n", static_cast<int>(nE));
        throw VmakeError();
    }
    for (std::size_t k = before; k < S.size(); ++k) M.push_back(elements);
}

int VmakeRun::copy(int mode) {
    if (addPrint == 1) {
        printout("\nThe effective range is from %10.3f to %10.3f\n\n", static_cast<double>(first.toFloat()),
                 static_cast<double>(last.toFloat()));
        printout("Making %s\n", targetName.c_str());
    }
    // P counts the periods from first to last inclusive; work holds one row of nE values per
    // period.
    const int P = last - first + 1;
    std::vector<float> work(static_cast<std::size_t>(P) * nE);
    for (std::size_t i = 0; i < nT; ++i) {
        if (addPrint == 1 && targetMatrix) printout(" %c %d\n", T[i].view, T[i].line);
        const LineRef& s = S[i];
        // After a line is loaded, the code reads loadedRow(period offset)[element - 1]. Elements
        // are therefore 1-based, and periods count from the bank's first date.
        if (s.bank->loadcmd(s.name.c_str(), s.view, static_cast<float>(s.line)) != 0)
            vfail("\nSource load failed\n\n");
        // The offset of first within the source bank; a source that starts two periods before
        // first gives so = 2.
        const int so = first - s.bank->firstJexDate();
        if (so < 0) vfail("\nError:  in vmake, start period comes before the beginning of the source vam bank.\n");
        // The source values are copied into work before the target is loaded, because the source
        // and the target can be the same bank.
        for (int p = 0; p < P; ++p)
            for (std::size_t j = 0; j < nE; ++j)
                work[p * nE + j] = s.bank->loadedRow(so + p)[M[i][j] - 1];
        const LineRef& t = T[i];
        if (tb->loadcmd(t.name.c_str(), t.view, static_cast<float>(t.line)) != 0)
            vfail("\nTarget load failed\n\n");
        const int to = first - tb->firstJexDate();
        if (to < 0) vfail("\nError:  in vmake, start period comes before the beginning of the target vam bank.\n");
        for (int p = 0; p < P; ++p) {
            float* row = tb->loadedRow(to + p);
            for (std::size_t j = 0; j < nE; ++j) {
                float& cell = row[E[j] - 1];
                const float v = work[p * nE + j];
                // Mode 0 copies, 1 adds and 2 subtracts; mode values other than 0 and 1 subtract.
                cell = mode == 0 ? v : mode == 1 ? cell + v : cell - v;
            }
        }
        // Each target line is stored before the next one is loaded. If a store fails, copy returns
        // -1 and the lines already stored stay changed.
        tb->setModified();
        if (tb->storecmd() != 0) return -1;
    }
    if (addPrint == 1) printout("\n");
    return 0;
}

}  // namespace

// All reading and checking ends before copy, so a VmakeError thrown while reading leaves every
// bank unchanged.
CommandStatus vmakerun(VamFile* target, std::FILE* in, int mode) {
    VmakeRun run(in);
    run.readdates();
    run.readtarget(target);
    run.readtargetlines();
    run.readtargetelements();
    run.readsources();
    return asstatus(run.copy(mode));
}

}  // namespace

// vmake, vplus and vminus always write into the bank passed as b. Any VmakeError ends with the
// usage text and statusError.
CommandStatus vmakecmd(DataBank* b, std::FILE* in, int mode) {
    VamFile* bank = vamof(b);
    if (!bank) return statusError;
    try {
        return vmakerun(bank, in, mode);
    } catch (const VmakeError&) {
        vmakeusage();
        return statusError;
    }
}
