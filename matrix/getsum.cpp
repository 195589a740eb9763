/*
 * Sums a matrix element by rows or by columns, over all of its columns (rows) or a group of them,
 * and writes each period's sums into a vector of the default bank. getsum parses and checks the
 * line, then declares the source once, as a packed or a dense matrix. It then walks the f dates,
 * clipped to both banks; periodsums reads and sums one period, and the result goes straight to the
 * target's file records. A failure prints the usage, and a floating-point fault raised during the
 * run ends with a box whose Cancel turns success into statusAbort.
 */
#include "matrix/getsum.h"

#include <cstdint>
#include <string>
#include <vector>

#include "banks/slots.h"
#include "core/matrix.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "matrix/frame.h"
#include "platform/platform.h"
#include "interp/exprtext.h"
#include "interp/group.h"
#include "vam/element_access.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

namespace {

// Drops the rest of the line (cls is the class of the last token read) before the usage text, and
// answers statusError so that callers can return it directly.
CommandStatus getsumusage(std::FILE* in, int cls) {
    droprest(in, cls);
    printout("\r\nFormat for getsum: getsum <vector_from> <r|c> [(group)] <vector_to>");
    printout("\r\nWhere: <vector_from> -> name of vector or matrix you want to sum up");
    printout("\r\n       <r|c> [(group)] : if you wish to get the sum by rows or columns");
    printout("\r\n       <vector_to> -> name of vector where the results will be stored\r\n");
    return statusError;
}

// The sums of one period into `sums`; false after a message.
bool periodsums(VamFile* src, const Operand& s, const char* file, const JexDate& d, bool byRows,
                const Vector<int>* group, Matrix<float>& dense, Pmatrix& packed,
                Vector<float>& sums) {
    // Packed matrices are loaded from their own file by date, dense ones through readmatrix from
    // the bank.
    if (s.type == 'p') {
        if (packed.load(file, d.toFloat()) != 0) {
            printout("Error:  problem reading packed matrix data\n");
            return false;
        }
        // With r each row is summed across its columns (or only the group's columns); with c each
        // column is summed down its rows (or the group's rows).
        sums = byRows ? (group ? packed.groupRowSum(*group) : packed.rowSum())
                      : (group ? packed.groupColumnSum(*group) : packed.columnSum());
    } else {
        if (readmatrix(dense, src, s.name.c_str(), d.toFloat()) != 0) {
            printout("Error:  problem reading matrix data\n");
            return false;
        }
        sums = byRows ? (group ? dense.rowsum(*group) : dense.rowsum())
                      : (group ? dense.colsum(*group) : dense.colsum());
    }
    // An empty sum vector also counts as a failed period, with no message printed here.
    return sums.count() > 0;
}

// The f dates and the periods of the banks have none in common: the command writes nothing,
// and says so, naming both spans.
void nothingtosum(const VamFile& src, const VamFile& bank) {
    char a[JexDate::textSize], b[JexDate::textSize];
    const Range f = fdaterange();
    if (f.empty()) {
        printout("Warning:  getsum wrote nothing: the f dates are not set.\n");
        return;
    }
    const std::string dates = std::string(f.first.print(a)) + " to " + f.last.print(b);
    // The periods of the banks: those of the target's bank, cut to the source's.
    JexDate first = bank.firstJexDate(), last = bank.lastJexDate();
    // The target's span is narrowed to the source's only when the banks differ and share a
    // frequency, and a bound moves only when the comparison answers 1.
    if (&src != &bank && src.firstJexDate().frequency == first.frequency) {
        if ((first < src.firstJexDate()) == 1) first = src.firstJexDate();
        if ((src.lastJexDate() < last) == 1) last = src.lastJexDate();
    }
    const std::string periods = std::string(first.print(a)) + " to " + last.print(b);
    printout("Warning:  getsum wrote nothing: the f dates, %s, lie outside the periods of the bank, %s.\n",
             dates.c_str(), periods.c_str());
}

}  // namespace

CommandStatus getsum(DataBank* db, std::FILE* in) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    platform::clearFloatingPointStatus();  // only the sums' own faults count below
    char sname[tokenSize], dir[tokenSize], tname[tokenSize];
    int cls = gettoken(sname, in, 0, tokenSize);
    if (cls != wordToken || !bank) {
        printout("\nError:  invalid matrix name in getsum.\n");
        return getsumusage(in, cls);
    }
    VamFile* src = bank;
    const char* name = sname;
    // A name such as "b.x" is read from the bank in slot b. Only the letters a to z name a slot,
    // and the text after the dot is looked up there.
    if (sname[1] == '.') {
        const char c = sname[0];
        if (c < 'a' || c > 'z') {
            printout("\nError:  invalid matrix name in getsum.\n");
            return getsumusage(in, cls);
        }
        src = vamof(bankSlots[c - 'a']);
        if (!src) {
            printout("Error:  No banks loaded in slot %c\r\n", c);
            return getsumusage(in, cls);
        }
        name = sname + 2;
    }
    Operand s;
    if (!lookup(src, name, false, s)) {
        printout("\nError:  in getsum, cannot find matrix %s.\n", name);
        return getsumusage(in, cls);
    }
    cls = gettoken(dir, in, 0, tokenSize);
    if (cls != wordToken || (dir[0] != 'r' && dir[0] != 'c')) {
        printout("\nError:  invalid [row|column] parameter in getsum.\n");
        printout("Second argument must be 'r' or 'c'\r\n");
        return getsumusage(in, cls);
    }
    const bool byRows = dir[0] == 'r';
    std::vector<std::int16_t> members;
    bool grouped = false;
    cls = gettoken(tname, in, 0, tokenSize);
    if (cls == '(') {
        char text[exprTextSize];
        char* cursor = text;
        const int count = parsegroup(in, cursor, members, groupLimit, sizeof text);
        // Every member must name a column (r) or a row (c) of the source.
        const int high = byRows ? s.cols : s.rows;
        bool ok = count > 0;
        for (std::int16_t g : members) ok = ok && g >= 1 && g <= high;
        if (!ok) {
            printout("Error:  in getsum group specification.\n");
            return getsumusage(in, 0);
        }
        grouped = true;
        // When the line ends right after the group, 'f' stands in for the missing target name and
        // fails the check below.
        cls = lineended() ? 'f' : gettoken(tname, in, 0, tokenSize);
        if (cls != wordToken) {
            printout("Error:  in getsum vector specification.\n");
            return getsumusage(in, cls);
        }
    }
    droprest(in, cls);
    Operand t;
    if (!lookup(bank, tname, false, t)) {
        printout("\nError:  in getsum, cannot find vector %s.\n", tname);
        return getsumusage(in, 'f');
    }
    // A single row or a single column is accepted as the target.
    if (t.rows >= 2 && t.cols >= 2) {
        printout("\r\nDestination must be a vector, not a matrix\r\n");
        return getsumusage(in, 'f');
    }
    // Example: summing a 5 x 3 source by rows gives 5 sums, so a 1 x 4 target is refused, while 1
    // x 5 or 7 x 1 passes.
    const int need = byRows ? s.rows : s.cols;
    if (t.rows < need && t.cols < need) {
        printout("\r\nTarget vector must be at least as big as source.\r\n");
        return getsumusage(in, 'f');
    }
    Vector<int> group;
    if (grouped) {
        // The members go to positions 1 .. count of the group vector.
        group = Vector<int>(static_cast<int>(members.size()), 1);
        for (std::size_t k = 0; k < members.size(); ++k) group[static_cast<int>(k) + 1] = members[k];
    }
    Matrix<float> dense;
    Pmatrix packed;
    // The packed file name is fetched once and reused for every period's load.
    const char* file = s.type == 'p' ? src->packedFileName(src->lagsOf(s.index)) : nullptr;
    if (s.type == 'p')
        packed.declare(src, s.name.c_str(), file);
    else
        declarematrix(dense, src, s.name.c_str());
    const int length = t.cols >= t.rows ? t.cols : t.rows;
    // The buffer spans the whole target, and each period's sums fill it from the start. Sums past
    // the target's length are cut, and target entries past the sums keep their initial 0.
    std::vector<float> out(static_cast<std::size_t>(length), 0.0f);
    if (addPrint == 1) printout("\n");
    Range r = fdaterange();
    clip(r, *src);
    // Each date is read in the source bank and written in the default bank, so the range must lie
    // in both.
    clip(r, *bank);
    CommandStatus status = statusDone;
    // An empty range is not an error: the warning is printed and the status stays statusDone.
    if (r.empty()) nothingtosum(*src, *bank);
    if (!r.empty()) {
        Vector<float> sums;
        for (JexDate d = r.first; d <= r.last; d = d + 1) {
            if (addPrint == 1) {
                char date[JexDate::textSize];
                printout("Calculating %s.\n", d.print(date));
            }
            if (!periodsums(src, s, file, d, byRows, grouped ? &group : nullptr, dense, packed, sums)) {
                status = statusError;
                break;
            }
            for (int k = 0; k < sums.count() && k < length; ++k) out[static_cast<std::size_t>(k)] = sums.data()[k];
            // The period is written directly at the target element's records for this date's
            // position in the default bank, not through a loaded table.
            if (!bank->writeRecords(bank->elementPos(t.index, position(*bank, d)), out.data(), length)) {
                printout("Error:  cannot write vector %s\n", tname);
                status = statusError;
                break;
            }
        }
    }
    // A failed period is also followed by the usage; the line was already dropped before the
    // target lookup.
    if (status != 0) getsumusage(in, 'f');
    if (addPrint == 1) printout("\n");
    if (platform::floatingPointFault()) {
        platform::clearFloatingPointStatus();
        const auto answer = platform::current().messageBox("In getsum", "Error", platform::Buttons::OkCancel);
        // A fault only changes a successful run: Cancel then answers statusAbort, and an error
        // status is kept as it is.
        if (status == 0 && answer == platform::Answer::Cancel) status = statusAbort;
    }
    return status;
}
