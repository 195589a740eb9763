/*
 * Converts matrix flows into input-output coefficients and back again, period by period, for both
 * full and packed matrices. coefcmd and flowcmd read the command line and check that the totals
 * vector matches the matrix. A packed matrix then goes to pmcoef or pmdecoef; a full matrix is
 * walked over the range here. The packed forms share packedtotals, which runs TotalsVisit over
 * each period of the packed file: it reads that period's totals straight from the Vam file and
 * scales each stored cell. Full matrices take their totals from takevector, one row of count
 * values per bank period.
 */
#include "matrix/iocoef.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "core/date.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "matrix/frame.h"
#include "series/series_state.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

namespace {

void coefusage(const char* word) {
    printout("Usage: %s <matrix> <coltots> [yr]\r\n", word);
    printout("where matrix is the name of a matrix\r\n");
    printout("      coltots is the name of the vector of column totals\r\n");
    printout("      yr is the year for balancing. Default as specified in fdate\r\n");
}

// coef's quotient of a flow by its total, kept within float range.
float coefficient(float flow, float total) {
    // Flow 5 over total 2 gives 2.5. A total of 1e-8 counts as zero, so flow 3 gives FLT_MAX,
    // while flow 0 or a negative near-zero total gives 0.
    double a;
    if (std::fabs(total) > 1e-7)
        a = static_cast<double>(flow) / total;
    else
        a = (total > 0 && flow > 0) ? FLT_MAX : 0.0;
    // A quotient of finite floats can still leave float range (1e30 / 1e-10). Such a value is
    // clamped to plus or minus FLT_MAX, and magnitudes under 1e-37 are flushed to 0.
    if (std::fabs(a) > FLT_MAX) return a < 0 ? -FLT_MAX : FLT_MAX;
    if (std::fabs(a) < 1e-37) return 0.0f;
    return static_cast<float>(a);
}

// The totals of one period read from the Vam file and applied to every stored cell.
struct TotalsVisit : PackedVisit {
    VamFile* bank;
    int totals;
    char option;  // 'c', 'r', or 'f' (flow: multiply by column totals)
    PackedCells& cells;
    const char* seekText;
    const char* periodText;
    TotalsVisit(VamFile* b, int t, char o, PackedCells& c, const char* s, const char* p)
        : bank(b), totals(t), option(o), cells(c), seekText(s), periodText(p) {}
    bool period(int pos, const JexDate& d, std::span<float> values, bool& write) override {
        char date[JexDate::textSize];
        printout(periodText, d.print(date));
        // The whole totals element, rows times columns, is read. A cell whose index falls outside
        // it gets a total of 0 and is left unchanged.
        const int n = bank->rowsOf(totals) * bank->columnsOf(totals);
        std::vector<float> tot(static_cast<std::size_t>(n) + 1, 0.0f);
        if (!readfloatsat(bank->file(), bank->elementPos(totals, pos), tot.data(), n)) {
            printout("%s", seekText);
            return false;
        }
        for (int b = 0; b < cells.rows; ++b) {
            // rowStart gives, for stored row b, the span of that row's cells in values and column.
            // Columns count from firstColumn, so a cell in column firstColumn+2 uses tot[2].
            for (int c = cells.rowStart[b]; c < cells.rowStart[b + 1]; ++c) {
                const int at = option == 'r' ? b : cells.column[c] - cells.firstColumn;
                const float T = at >= 0 && at < n ? tot[at] : 0.0f;
                float& v = values[static_cast<std::size_t>(c)];
                if (option == 'f') {
                    if (std::fabs(T) > 0) v *= T;
                } else if (std::fabs(T) > 1e-7) {
                    v = static_cast<float>(static_cast<double>(v) / T);
                }
            }
        }
        write = true;
        return true;
    }
};

CommandStatus packedtotals(VamFile* bank, int matrix, const char* totals, float date, char option,
                 const char* seekText, const char* periodText) {
    const int t = bank->findser(totals);
    // An unknown totals name returns statusError without a message here.
    if (t < 0) return statusError;
    PackedCells cells;
    TotalsVisit visit(bank, t, option, cells, seekText, periodText);
    return packedpass(bank, matrix, rangefor(date), "Can not find packed matrix %s\r\n", cells, visit);
}

}  // namespace

CommandStatus pmcoef(VamFile* bank, int matrix, const char* totals, float date, char option) {
    // Any option other than 'r' is taken as column totals.
    return packedtotals(bank, matrix, totals, date, option == 'r' ? 'r' : 'c',
                        "Fseek failed in load coltots\r\n", "Processing Period %s\n");
}

CommandStatus pmdecoef(VamFile* bank, int matrix, const char* totals, float date) {
    return packedtotals(bank, matrix, totals, date, 'f', "Fseek failed in load coltots.\n",
                        "Processing Year %s\n");
}

CommandStatus coefcmd(DataBank* db, std::FILE* in) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    char token[tokenSize], mname[tokenSize], tname[tokenSize];
    char option = 'c';
    int cls = gettoken(token, in, 0, tokenSize);
    // An option is '-' followed by a word starting with r or c, so -rows also means r. When '-' is
    // followed by something other than a word, that token is pushed back and read as the matrix
    // name.
    if (cls == '-') {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls == wordToken) {
            if (token[0] != 'r' && token[0] != 'c') {
                printout("Error:  in coef, the option must be -c or -r, not -%s.\n", token);
                droprest(in, cls);
                printout("\n");
                return statusError;
            }
            option = token[0];
        } else {
            ungettoken();
        }
    } else {
        ungettoken();
    }
    cls = gettoken(mname, in, 0, tokenSize);
    if (cls == wordToken) cls = gettoken(tname, in, 0, tokenSize);
    if (cls != wordToken || !bank) {
        coefusage("coef");
        droprest(in, cls);
        return statusError;
    }
    cls = gettoken(token, in, 0, tokenSize);
    float year = 0;
    // The year is optional; without it year stays 0, which selects the f dates.
    if (cls == numberToken) {
        if (!readdatenumber(token, year)) {
            droprest(in, cls);
            return statusError;
        }
    } else if (cls != lineEnd && cls != inputEnd && cls != abortToken) {
        printout("Error:  in coef, error reading date or end of line.\n");
        droprest(in, cls);
        printout("\n");
        return statusError;
    }
    droprest(in, cls);
    Operand m, t;
    CommandStatus status = statusError;
    if (!matrixandvector(bank, mname, tname, "\n", m, t)) {
        // refused with its message; the closing line follows
    } else if (t.rows * t.cols != (option == 'c' ? m.cols : m.rows)) {
        printout("Number of matrix %s does not equal vector length.\n",
                 option == 'c' ? "columns" : "rows");
    } else if (m.type == 'p') {
        status = pmcoef(bank, m.index, t.name.c_str(), year, option);
    } else {
        Range r = rangefor(year);
        clip(r, *bank);
        std::vector<float> tot;
        int count = 0;
        if (takevector(bank, t.name.c_str(), tot, count, " in coef"))
            status = eachperiod(r, m, " in coef", nullptr, [&](float* a, const JexDate& d) {
                // tot holds count values for each bank period, so the totals for period d start at
                // d's position times count.
                const float* T = tot.data() + static_cast<std::size_t>(position(*bank, d)) * count;
                for (int i = 0; i < m.rows; ++i)
                    for (int j = 0; j < m.cols; ++j) {
                        float& cell = a[static_cast<std::size_t>(i) * m.cols + j];
                        cell = coefficient(cell, T[option == 'c' ? j : i]);
                    }
                return true;
            });
    }
    // The closing line is printed on every path past the parse, whether or not the command
    // succeeded.
    printout("\n");
    return status;
}

CommandStatus flowcmd(DataBank* db, std::FILE* in) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    char mname[tokenSize], tname[tokenSize];
    int cls = gettoken(mname, in, 0, tokenSize);
    if (cls == wordToken) cls = gettoken(tname, in, 0, tokenSize);
    if (cls != wordToken || !bank) {
        coefusage("flow");
        droprest(in, cls);
        return statusError;
    }
    float year = 0;
    if (!readyear(in, cls, year)) return statusError;
    Operand m, t;
    if (!matrixandvector(bank, mname, tname, "", m, t)) return statusError;
    // flow has no -r form, so its vector must always match the column count.
    if (t.rows * t.cols != m.cols) {
        printout("Number of columns does not equal\n");
        return statusError;
    }
    if (m.type == 'p') return pmdecoef(bank, m.index, t.name.c_str(), year);
    Range r = rangefor(year);
    clip(r, *bank);
    std::vector<float> tot;
    int count = 0;
    if (!takevector(bank, t.name.c_str(), tot, count, " in flow")) return statusError;
    if (r.empty()) return statusDone;
    // Row by row over all periods: one load and one store per row.
    for (int i = 1; i <= m.rows; ++i) {
        if (bank->loadcmd(m.name.c_str(), 'r', static_cast<float>(i)) != 0) {
            loadfailurebox(" in flow");
            return statusError;
        }
        for (JexDate d = r.first; d <= r.last; d = d + 1) {
            const int k = position(*bank, d);
            float* row = bank->loadedRow(k);
            const float* T = tot.data() + static_cast<std::size_t>(k) * count;
            for (int j = 0; j < m.cols; ++j)
                if (std::fabs(T[j]) > 0) row[j] *= T[j];
        }
        if (storeperiod(m) != 0) return statusError;
    }
    return statusDone;
}
