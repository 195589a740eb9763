// The references of a formula as the workbook sees them: the cells a formula reads, and its
// references moved when rows or columns are inserted or deleted or the formula is copied.
#include <algorithm>
#include <vector>

#include "excel/formula.h"

namespace xlmodel {

// Adds one rectangle per live reference, on the formula's own sheet when the reference names none.
// Deleted references and those to a missing sheet are skipped.
void formulaprecedents(const Formula& f, const Worksheet& own, std::vector<Precedent>& out) {
    for (const FormulaRef& r : f.refs) {
        if (r.deleted || r.missingSheet) continue;
        Precedent p{r.sheet ? r.sheet : &own, {r.row1, r.col1, r.row2, r.col2}};
        if (r.wholeColumns) {
            p.rect.row1 = 1;
            p.rect.row2 = maxRows;
        }
        if (r.wholeRows) {
            p.rect.col1 = 1;
            p.rect.col2 = maxCols;
        }
        out.push_back(p);
    }
}

// Inserts (count > 0) or deletes (count < 0) lines starting at `at` on `sheet`. Returns whether
// the cells read changed, and sets textChanged, never clearing it, when any printed reference
// moved.
bool moveformularefs(Formula& f, const Worksheet& own, const Worksheet& sheet, bool byRow, int at, int count,
                     bool& textChanged) {
    bool readChanged = false;
    for (FormulaRef& r : f.refs) {
        if (r.deleted || r.missingSheet) continue;
        if ((r.sheet ? r.sheet : &own) != &sheet) continue;
        // Whole columns span every row, so a row insert or delete leaves them as they are; the
        // same holds for whole rows under column changes.
        if (byRow ? r.wholeColumns : r.wholeRows) continue;
        int& lo = byRow ? r.row1 : r.col1;
        int& hi = byRow ? r.row2 : r.col2;
        int limit = byRow ? maxRows : maxCols;
        if (count > 0) {
            if (hi < at) continue;
            if (lo < at) readChanged = true;  // the range grows
            // Inserting 2 rows at row 5 turns A3:A6 into A3:A8, which grows and sets readChanged,
            // and A5:A6 into A7:A8, which only moves.
            int newLo = lo >= at ? lo + count : lo, newHi = hi + count;
            textChanged = true;
            if (newLo > limit) {
                r.deleted = true;
                readChanged = true;
                continue;
            }
            if (newHi > limit) {
                newHi = limit;
                readChanged = true;
            }
            lo = newLo;
            hi = newHi;
        } else {
            int n = -count, end = at + n - 1;
            if (hi < at) continue;
            textChanged = true;
            // Deleting rows 5 to 7 (at 5, count -3) deletes A5:A6 outright. A4:A9 becomes A4:A6,
            // A8:A9 and A6:A9 become A5:A6, and A3:A6 becomes A3:A4.
            if (lo >= at && hi <= end) {
                r.deleted = true;
                readChanged = true;
                continue;
            }
            if (lo <= end) readChanged = true;  // the range loses lines
            int newLo = lo > end ? lo - n : lo >= at ? at : lo;
            int newHi = hi > end ? hi - n : at - 1;
            lo = newLo;
            hi = newHi;
        }
    }
    return readChanged;
}

// Moves only the relative ends of each reference, by rows and cols, as when a formula is copied.
// Whole columns keep their rows, and whole rows keep their columns.
void shiftrelative(Formula& f, int rows, int cols) {
    for (FormulaRef& r : f.refs) {
        if (r.deleted || r.missingSheet) continue;
        if (!r.wholeColumns) {
            if (!r.absRow1) r.row1 += rows;
            if (!r.absRow2) r.row2 += rows;
        }
        if (!r.wholeRows) {
            if (!r.absCol1) r.col1 += cols;
            if (!r.absCol2) r.col2 += cols;
        }
        // A reference pushed past the first or last row or column is marked deleted, but its
        // coordinates still hold the shifted values.
        if (r.row1 < 1 || r.col1 < 1 || r.row2 > maxRows || r.col2 > maxCols) r.deleted = true;
        // Only one end may have moved, so the ends can cross. Swapping them with their flags
        // restores row1 <= row2: A3:A$4 shifted 3 rows gives A6:A$4, then A$4:A6.
        if (r.row1 > r.row2) {
            std::swap(r.row1, r.row2);
            std::swap(r.absRow1, r.absRow2);
        }
        if (r.col1 > r.col2) {
            std::swap(r.col1, r.col2);
            std::swap(r.absCol1, r.absCol2);
        }
    }
}

}  // namespace xlmodel
