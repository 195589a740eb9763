/*
 * Holds three commands on input-output tables of a Vam bank. IO2expIO and expIO2IO move one year's
 * period between an input-output layout, whose row and column s+1 and last row and column carry
 * sums, and the expanded layout that gvras balances; convert does both directions. gvras reads its
 * line through GvrasCommand step by step and loads the year's period into a 1-based BalanceTable.
 * After checking that table, it lets GvrasRun alternate column and row scaling passes with
 * pscalesolve, with precondition phases 1 to 4 around and inside the loop. The scale factors go to
 * gvras.log, and a period that fails after loading is dropped.
 */
#include "matrix/gvras.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "matrix/frame.h"
#include "matrix/precon.h"
#include "series/pscale.h"
#include "series/series_state.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

namespace {

// Both dimensions of a gvras matrix must stay below this bound; readsizes refuses 500 or more.
constexpr int codeTable = 500;

void gvrashelp() {
    static const char* const lines[] = {
        "\ngvras command is to balance matrices with uncertain totals.\n",
        "gvras <matrix> <nsec> <nva> <nfd> <ngv> <yr> [maxiter] [precon]\n",
        "where:\n",
        "<matrix> the matrix whose rows and columns are to be balanced.\n",
        "<nsec> the number of sectors in the A matrix.\n",
        "<nva> the number of value added sectors.\n",
        "<nfd> the number of final demand sectors.\n",
        "<ngv> the number of gross value sectors.\n",
        "<yr> the year for which the I-O table is to be balanced.\n",
        "[maxiter] the maximum number of iterations.\n",
        "[precon] a file that contains a list of preconditions.\n",
    };
    for (const char* l : lines) printout("%s", l);
}

void yearmessage(int year) {
    printout("The year selected (%d) must be greater than or\n", year);
    printout("equal to fdate1 (%d) and less than or equal\n", static_cast<int>(fdate1));
    printout("to fdate2 (%d)\n", static_cast<int>(fdate2));
}

// Compares the year with the f dates as numbers, with both ends included.
bool yearinfdates(float year) { return year >= fdate1 && year <= fdate2; }

// The entries 1 .. count, the list a scaling of a line adjusts.
std::vector<std::int16_t> firstentries(int count) {
    std::vector<std::int16_t> list;
    for (int k = 1; k <= count; ++k) list.push_back(static_cast<std::int16_t>(k));
    return list;
}

// Codes -1 and 21 or above count as failure, except 30. A failure then goes to note, which may
// still accept it.
bool failed(int code) { return code == -1 || (code >= 21 && code != 30); }

// The balancing of one year on the expanded matrix t (n x m).
struct GvrasRun {
    BalanceTable& t;
    int s, nva, nfd, ngv, n, m;
    std::FILE* log;
    // The lists leave out the last row and column, where the targets stand.
    std::vector<std::int16_t> rowEntries, colEntries;  // rows 1..n-1, columns 1..m-1
    std::vector<double> colWork, rowWork;
    int iter = 1;
    int last = 0;  // the code of the last solver call
    double cmax = 0, rmax = 0;
    int ccol = 0, rrow = 0;

    GvrasRun(BalanceTable& table, int s_, int nva_, int nfd_, int ngv_, std::FILE* l)
        : t(table), s(s_), nva(nva_), nfd(nfd_), ngv(ngv_), n(table.R), m(table.C), log(l),
          rowEntries(firstentries(table.R - 1)), colEntries(firstentries(table.C - 1)),
          colWork(static_cast<std::size_t>(table.R) + 1), rowWork(static_cast<std::size_t>(table.C) + 1) {}

    // Lines marked 1 are scaled in the passes, 2 marks the gross value lines before the total, and
    // 0 marks the total line. Example: s=3, nva=2, ngv=2 gives n=7, with rows 1..5 marked 1, row 6
    // marked 2 and row 7 marked 0.
    int rowcode(int k) const { return k <= s + nva ? 1 : k < n ? 2 : 0; }
    int colcode(int k) const { return k <= s + nfd ? 1 : k < m ? 2 : 0; }

    // Scales column j (byColumn) or row j over its entries to its target: false on failure.
    bool scale(bool byColumn, int j, double& factor) {
        std::vector<double>& w = byColumn ? colWork : rowWork;
        const int len = byColumn ? n : m;
        // The line is copied into a work vector (1-based, index 0 unused), because the table is
        // reached through at(i, j) and the solver takes a plain array. The scaled values go back
        // only when the code is not a failure.
        for (int k = 1; k <= len; ++k) w[static_cast<std::size_t>(k)] = byColumn ? t.at(k, j) : t.at(j, k);
        const std::vector<std::int16_t>& list = byColumn ? rowEntries : colEntries;
        const double target = byColumn ? t.c[static_cast<std::size_t>(j)] : t.r[static_cast<std::size_t>(j)];
        last = pscalesolve(w.data(), static_cast<short>(len), list.data(),
                           static_cast<short>(list.size()), target, &factor, 0);
        if (failed(last)) return false;
        storeline(byColumn, j);
        return true;
    }
    void storeline(bool byColumn, int j) {
        const std::vector<double>& w = byColumn ? colWork : rowWork;
        const int len = byColumn ? n : m;
        // Writes the whole work vector back over the line, its last entry included.
        for (int k = 1; k <= len; ++k) (byColumn ? t.at(k, j) : t.at(j, k)) = w[static_cast<std::size_t>(k)];
    }

    // A failed scaling explained; true when it was only a note (code 28) and its values
    // stand.
    bool note(bool byColumn, int j) {
        if (scalemessage(last) != 0) return false;
        storeline(byColumn, j);
        return true;
    }

    void logf(const char* format, int a, int b, double f) {
        // Every log line takes two ints and a factor; nothing is written without an open log.
        if (log) std::fprintf(log, format, a, b, f);
    }
    void logline() {
        if (log) std::fputs("\n", log);
    }

    // The column pass (or the row pass): false after the failure messages.
    bool pass(bool byColumn) {
        // Each pass keeps the factor of largest magnitude and its line in cmax/ccol or rmax/rrow,
        // which the convergence test and the table line read.
        double& largest = byColumn ? cmax : rmax;
        int& where = byColumn ? ccol : rrow;
        largest = 0;
        where = 0;
        const int lines = byColumn ? m : n;
        for (int j = 1; j <= lines; ++j) {
            if ((byColumn ? colcode(j) : rowcode(j)) != 1) continue;
            double f = 0;
            if (!scale(byColumn, j, f)) {
                printout(byColumn ? "\niter[%d], col[%d]\n" : "\niter[%d], row[%d]\n", iter, j);
                if (!note(byColumn, j)) return false;
            }
            // On the first iteration every line's factor is logged, with a blank line after every
            // fifth line. Later a factor is logged only when its magnitude exceeds 0.05.
            if (iter == 1 || std::fabs(f) > 0.05)
                logf(byColumn ? "iter[%d], col[%d], cscale   = %12.6f\n"
                              : "iter[%d], row[%d], rscale   = %12.6f\n",
                     iter, j, f);
            if (iter == 1 && j % 5 == 0) logline();
            if (std::fabs(f) > std::fabs(largest)) {
                largest = f;
                where = j;
            }
        }
        logline();
        // From the second iteration the pass's largest factor is logged only when it is small,
        // since any factor above 0.05 was already logged line by line.
        if (iter >= 2 && std::fabs(largest) <= 0.05)
            logf(byColumn ? "iter[%d], col[%d], cscalemax = %12.6f\n"
                          : "iter[%d], row[%d], rscalemax = %12.6f\n",
                 iter, where, largest);
        return true;
    }

    // The weak gross value rows (after the column pass) or columns (after the row pass),
    // each followed by the copy that keeps the row and the column of g equal.
    bool weak(bool rows) {
        // With ngv of 1 the only gross value line is the total, so there is nothing to adjust.
        if (ngv <= 1) return true;
        for (int g = 1; g <= ngv - 1; ++g) {
            // Gross value g sits in row s+nva+g and column s+nfd+g. Example: s=3, nva=2, nfd=4
            // puts g=1 in row 6 and column 8.
            const int r = s + nva + g, c = s + nfd + g;
            // A row is due when its entry in the last column is below -1e-6, and a column when its
            // entry in the last row is.
            const bool due = rows ? t.at(r, m) < -1e-6 && rowcode(g) == 1 : t.at(n, c) < -1e-6;
            if (due) {
                double f = 0;
                // A due row is scaled along the row and a due column along the column, and the
                // factor is logged as in the passes.
                if (!scale(!rows, rows ? r : c, f)) {
                    printout(rows ? "\niter[%d], weak gross value row[%d]\n"
                                  : "\niter[%d], weak gross value col[%d]\n",
                             iter, g);
                    if (!note(!rows, rows ? r : c)) return false;
                }
                if (iter == 1 || std::fabs(f) > 0.05)
                    logf(rows ? "iter[%d], row[%d], GVRSCALE = %12.6f\n"
                              : "iter[%d], col[%d], GVCSCALE = %12.6f\n",
                         iter, rows ? r : c, f);
            }
            // The copy over sector entries 1..s runs for every g, scaled or not, so row r and
            // column c stay mirrored, as consistent requires of the loaded table.
            for (int i = 1; i <= s; ++i) {
                if (rows)
                    t.at(i, c) = t.at(r, i);
                else
                    t.at(r, i) = t.at(i, c);
            }
        }
        logline();
        return true;
    }

    void tableline(int counter) const {
        // Prints the iteration, then the column of the largest column factor and that factor, then
        // the row of the largest row factor and that factor.
        printout("%4d %4d %11.7f %3d %11.7f\n", counter, ccol, cmax, rrow, rmax);
    }
};

// The four sizes after the names: false when one is not a number.
bool readsizes(std::FILE* in, int* out, int& cls) {
    char token[tokenSize];
    // Reads exactly four number tokens, in the order nsec, nva, nfd, ngv; cls keeps the last class
    // for droprest.
    for (int k = 0; k < 4; ++k) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken) return false;
        out[k] = tokenint(token);
    }
    return true;
}

// The source and destination names of the converters: both plain matrices.
bool converternames(VamFile* bank, std::FILE* in, const char* word, Operand& src, Operand& dst,
                    int& cls) {
    char token[tokenSize];
    // Source first, then destination: both may carry a bank letter and must be matrices, and
    // packed ones are refused with the command's word.
    for (Operand* op : {&src, &dst}) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != wordToken || !bank || !lookup(bank, token, true, *op) || !op->matrix()) {
            printout("\r\nNo such matrix as %s\r\n", cls == wordToken ? token : "");
            return false;
        }
        if (op->type == 'p') {
            printout("%s does not work with packed matrices.\r\n", word);
            return false;
        }
    }
    return true;
}

void converterusage(const char* word, bool expand) {
    printout("Usage: %s <source> <destination> <nsec> <nva> <nfd> <ngv> <yr>\r\n", word);
    printout(expand ? "where <source> is the name of the matrix to be expanded for GVRAS\r\n"
                    : "where <source> is the name of the expanded matrix to be contracted\r\n");
    printout(expand ? "      <destination> is the name of the expanded matrix\r\n"
                    : "      <destination> is the name of the contracted matrix\r\n");
    printout("      <nsec> is the number of sectors in the A matrix\r\n");
    printout("      <nva> is the number of value added sectors in the expanded matrix\r\n");
    printout("      <nfd> is the number of final demand sectors in the expanded matrix\r\n");
    printout("      <ngv> is the number of gross value sector in the expanded matrix, and\r\n");
    printout("      <yr> is the year for which the matrix is to be balanced\r\n");
}

void checkmessage(const char* rowsOrColumns, const char* matrix, const char* part) {
    printout("Check the number of the number of %s in the %s matrix,\n", rowsOrColumns, matrix);
    printout("which should equal the number of sectors plus the number of\n");
    printout("%s sectors plus the number of gross value sectors.\n", part);
}

// IO2expIO (expand) and expIO2IO.
CommandStatus convert(DataBank* db, std::FILE* in, bool expand) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    const char* word = expand ? "IO2expIO" : "expIO2IO";
    Operand S, D;
    int cls = 0;
    if (!converternames(bank, in, word, S, D, cls)) {
        droprest(in, cls);
        return statusError;
    }
    auto usage = [&] {
        converterusage(word, expand);
        droprest(in, cls);
        return statusError;
    };
    int size[4];
    if (!readsizes(in, size, cls)) return usage();
    const int s = size[0], nva = size[1], nfd = size[2], ngv = size[3];
    // The expanded matrix and the input-output one.
    const Operand& X = expand ? D : S;
    const Operand& T = expand ? S : D;
    const int R = T.rows, C = T.cols;
    // The input-output table needs the sector block plus row and column s+1 plus a last row and
    // column, so s+2 must fit in both dimensions; s=5 needs at least 7 x 7.
    bool ok = s >= 1 && nva >= 0 && nfd >= 0 && ngv >= 1 && s + 2 <= R && s + 2 <= C;
    // Each size mismatch prints its own message and the checks go on, so every problem is reported
    // before the single usage text.
    if (X.rows != s + nva + ngv) {
        checkmessage("rows", expand ? "destination" : "source", "value added");
        ok = false;
    }
    if (X.cols != s + nfd + ngv) {
        checkmessage("columns", expand ? "destination" : "source", "final demand");
        ok = false;
    }
    char token[tokenSize];
    cls = gettoken(token, in, 0, tokenSize);
    if (cls != numberToken) return usage();
    float year = 0;
    if (!readdatenumber(token, year)) {
        ok = false;
    } else if (!yearinfdates(year)) {
        yearmessage(static_cast<int>(year));
        ok = false;
    }
    // Only the expansion checks the destination's size against the source.
    if (expand && (D.rows < S.rows || D.cols < S.cols)) {
        printout("Destination not big enough.\r\n");
        ok = false;
    }
    if (!ok) return usage();
    droprest(in, cls);

    const JexDate d(year);
    // The source's period is loaded first and copied out, so its values are at hand once the
    // destination is loaded.
    if (!loadperiod(S, d, expand ? " in IO2expIO" : " in expIO2IO")) {
        converterusage(word, expand);
        return statusError;
    }
    const std::vector<float> src = copyloaded(S);
    float* dst = loadperiod(D, d, expand ? " for destination matrix in IO2expIO"
                                         : " for destination matrix in expIO2IO");
    if (!dst) {
        converterusage(word, expand);
        return statusError;
    }
    // Both accessors take 1-based (row, column) over row-major tables: Sv reads the copy, and Dv
    // writes into the destination's loaded table.
    auto Sv = [&](int i, int j) { return src[static_cast<std::size_t>(i - 1) * S.cols + (j - 1)]; };
    auto Dv = [&](int i, int j) -> float& { return dst[static_cast<std::size_t>(i - 1) * D.cols + (j - 1)]; };
    const int n = X.rows, m = X.cols;
    // Value-added rows and final-demand columns that both layouts hold.
    const int vaRows = std::min(R - s - 2, nva), fdCols = std::min(C - s - 2, nfd);
    // Expansion: table row s+1+i becomes row s+i, with its column s+1 entry in column m; table
    // column s+1+j becomes column s+j, with its row s+1 entry in row n. The table's last row and
    // column fill row n and column m over the sectors. The destination's gross value rows and
    // columns before the totals are left as loaded.
    if (expand) {
        for (int i = 1; i <= s; ++i)
            for (int j = 1; j <= s; ++j) Dv(i, j) = Sv(i, j);
        for (int i = 1; i <= vaRows; ++i) {
            for (int j = 1; j <= s; ++j) Dv(s + i, j) = Sv(s + 1 + i, j);
            Dv(s + i, m) = Sv(s + 1 + i, s + 1);
        }
        for (int j = 1; j <= fdCols; ++j) {
            for (int i = 1; i <= s; ++i) Dv(i, s + j) = Sv(i, s + 1 + j);
            Dv(n, s + j) = Sv(s + 1, s + 1 + j);
        }
        for (int k = 1; k <= s; ++k) {
            Dv(n, k) = Sv(R, k);
            Dv(k, m) = Sv(k, C);
        }
    } else {
        // Contraction reverses those moves and adds every sector entry into row s+1, column s+1
        // and cell (s+1, s+1). It also adds the sector entries of the last row and column into (R,
        // s+1) and (s+1, C).
        for (int i = 1; i <= s; ++i)
            for (int j = 1; j <= s; ++j) {
                Dv(i, j) = Sv(i, j);
                Dv(s + 1, j) += Sv(i, j);
                Dv(i, s + 1) += Sv(i, j);
                Dv(s + 1, s + 1) += Sv(i, j);
            }
        for (int i = 1; i <= vaRows; ++i) {
            for (int j = 1; j <= s; ++j) Dv(s + 1 + i, j) = Sv(s + i, j);
            Dv(s + 1 + i, s + 1) = Sv(s + i, m);
        }
        for (int j = 1; j <= fdCols; ++j) {
            for (int i = 1; i <= s; ++i) Dv(i, s + 1 + j) = Sv(i, s + j);
            Dv(s + 1, s + 1 + j) = Sv(n, s + j);
        }
        for (int k = 1; k <= s; ++k) {
            Dv(R, k) = Sv(n, k);
            Dv(R, s + 1) += Sv(n, k);
            Dv(k, C) = Sv(k, m);
            Dv(s + 1, C) += Sv(k, m);
        }
    }
    return storeperiod(D);
}

}  // namespace

CommandStatus io2expiocmd(DataBank* db, std::FILE* in) { return convert(db, in, true); }
CommandStatus expio2iocmd(DataBank* db, std::FILE* in) { return convert(db, in, false); }

namespace {

// One gvras command: its line read step by step (the matrix, the sizes of its parts, the
// year, the iterations and the precondition file), then the period loaded, checked,
// balanced and stored. Each step returns false after its message; a refusal of the line
// drops the rest of it.
class GvrasCommand {
public:
    GvrasCommand(VamFile* bank, std::FILE* in) : bank_(bank), in_(in) {}

    // The matrix: a full matrix of the default Vam bank. An empty line asks for the help.
    bool readmatrix() {
        cls_ = gettoken(token_, in_, 0, tokenSize);
        // An empty line answers with the help text alone; nothing is dropped, since nothing is
        // left on the line.
        if (endclass(cls_)) {
            gvrashelp();
            return false;
        }
        if (cls_ != wordToken) return refuse("Syntax Error 1\n");
        if (!bank_ || !lookup(bank_, token_, false, mat_) || !mat_.matrix()) {
            printout("No such matrix as %s.\n", token_);
            return refuse("");
        }
        if (mat_.type == 'p') return refuse("Does not accept packed matrixes\n");
        return true;
    }

    // The sectors, value-added, final-demand and weak gross value lines, which must make the
    // matrix's rows and columns.
    bool readsizes() {
        int size[4];
        static const char* const errors[] = {"Syntax Error 2\n", "Syntax Error 3\n",
                                             "Syntax Error 4\n", "Syntax Error 5\n"};
        for (int k = 0; k < 4; ++k) {
            cls_ = gettoken(token_, in_, 0, tokenSize);
            // Each size has its own error number, 2 to 5, so the message tells which token failed.
            if (cls_ != numberToken || !readintoftext(token_, size[k])) return refuse(errors[k]);
        }
        s_ = size[0], nva_ = size[1], nfd_ = size[2], ngv_ = size[3];
        // The last row and column count among the gross value lines. Example: s=3, nva=2, nfd=4,
        // ngv=2 requires a 7 x 9 matrix.
        n_ = s_ + nva_ + ngv_, m_ = s_ + nfd_ + ngv_;
        if (s_ < 1 || nva_ < 0 || nfd_ < 0 || ngv_ < 1 || mat_.rows != n_ || mat_.cols != m_) {
            printout("Check the number of sectors in the A matrix, the number of\n");
            printout("value added sectors, the number of final demand sectors, and\n");
            return refuse("the number of sectors of weak gross value\n");
        }
        if (n_ >= codeTable || m_ >= codeTable)
            return refuse("Error:  gvras balances matrices of at most 499 rows and 499 columns.\n");
        return true;
    }

    // The year, within the f dates, and the iterations (100 by default).
    bool readyear() {
        cls_ = gettoken(token_, in_, 0, tokenSize);
        if (cls_ != numberToken) return refuse("Syntax Error 6\n");
        if (!readdatenumber(token_, year_)) return refuse("");
        if (!yearinfdates(year_)) {
            yearmessage(static_cast<int>(year_));
            return refuse("");
        }
        date_ = JexDate(year_);
        // The iterations and the precondition file, read as any file name is.
        cls_ = readfilename(token_, in_, sizeof token_);
        if (cls_ == numberToken) {
            if (!readintoftext(token_, maxiter_)) return refuse("");
            // A zero or negative count falls back to 100.
            if (maxiter_ <= 0) maxiter_ = 100;
            cls_ = readfilename(token_, in_, sizeof token_);
        }
        return true;
    }

    // The table made, then the precondition file's first phase; the line must end there.
    bool readpreconditionfile() {
        try {
            // The table is sized before phase 1, since the precondition phases work on it and on
            // the groups.
            t_.resize(n_, m_);
        } catch (const std::bad_alloc&) {
            return refuse("Error:  cannot allocate memory in the rAs function\n");
        }
        rowGroup_ = firstentries(n_);
        colGroup_ = firstentries(m_);
        // Phase 1 runs only when a file name was given, and with -1 as the ws index; the token
        // after it must end the line.
        if (cls_ == wordToken || cls_ == quotedToken) {
            if (!precondition(1, -1, token_)) return refuse("");
            cls_ = gettoken(token_, in_, 0, tokenSize);
        }
        if (!endclass(cls_)) return refuse("Syntax Error 7\n");
        return true;
    }

    // The period into the table; false when it could not be loaded.
    bool load() {
        const float* table = loadperiod(mat_, date_, " in gvras");
        if (!table) return false;
        // Copies the row-major loaded table into the 1-based BalanceTable.
        for (int i = 1; i <= n_; ++i)
            for (int j = 1; j <= m_; ++j) t_.at(i, j) = table[static_cast<std::size_t>(i - 1) * m_ + (j - 1)];
        return true;
    }

    // The table's weak gross values and totals agree; else false after the messages.
    bool consistent() const {
        bool consistent = true;
        for (int g = 1; g <= ngv_; ++g)
            for (int i = 1; i <= s_; ++i)
                if (std::fabs(t_.at(s_ + nva_ + g, i) - t_.at(i, s_ + nfd_ + g)) > 1e-5) {
                    printout("io[%d][%d] should equal io[%d][%d]\n", s_ + nva_ + g, i, i, s_ + nfd_ + g);
                    consistent = false;
                }
        double va = 0, fd = 0;
        for (int i = s_ + 1; i <= s_ + nva_; ++i) va += t_.at(i, m_);
        for (int j = s_ + 1; j <= s_ + nfd_; ++j) fd += t_.at(n_, j);
        // The test is written so that NaN fails: with zero final demand the ratio is infinite or
        // NaN, and the table is refused.
        if (!(std::fabs((va - fd) / fd) < 1e-5)) {
            printout("The sum of value added should equal the sum of final demand\n");
            consistent = false;
        }
        return consistent;
    }

    // Balances the table to its row and column targets (the last row and column), with the
    // precondition phases around; false when it failed or did not converge, else the
    // solver's last code goes to `last`.
    bool balance(BalanceLog& log, int& last) {
        // The targets come from the loaded table's last column (for rows) and last row (for
        // columns), and are fixed before any scaling.
        for (int i = 1; i < n_; ++i) t_.r[static_cast<std::size_t>(i)] = t_.at(i, m_);
        for (int j = 1; j < m_; ++j) t_.c[static_cast<std::size_t>(j)] = t_.at(n_, j);
        const int ws = date_.wsIndex();
        if (removal_ && !precondition(2, ws, "")) return false;

        printout("For the year %d\n", static_cast<int>(year_));
        printout("Iter  col     scale   row     scale\n");
        GvrasRun run(t_, s_, nva_, nfd_, ngv_, log.f);
        bool converged = false;
        int counter = 1;
        // The loop runs while iter is below maxiter, so at most maxiter-1 iterations run: 100
        // allows iterations 1..99.
        for (run.iter = 1; run.iter < maxiter_; ++run.iter) {
            counter = run.iter;
            // Each iteration scales the columns, then the weak gross value rows, runs phase 3 when
            // asked, then scales the rows and the weak gross value columns.
            if (!run.pass(true) || !run.weak(true)) return false;
            if (iteration_) {
                if (!precondition(3, ws, "")) {
                    printout("Error:  in Phase 3 of the the precondition routine.\n");
                    return false;
                }
                // A precondition phase resets the solver code, so only a scaling call after it can
                // set the code that the command returns.
                run.last = 0;
            }
            if (!run.pass(false) || !run.weak(false)) return false;
            // Table lines go out for iterations 1 to 4 and every fifth one; the line after the
            // loop adds the last iteration when it was not printed. Example: converging at 12
            // prints 1..4, 5, 10, then 12.
            if (run.iter < 5 || run.iter % 5 == 0) run.tableline(run.iter);
            if (std::fabs(run.cmax) < 1e-5 && std::fabs(run.rmax) < 1e-5) {
                converged = true;
                break;
            }
        }
        // Without convergence the loop leaves iter at maxiter, which is the iteration the table
        // line then shows.
        if (!converged) counter = run.iter;
        if (counter > 5 && counter % 5 != 0) run.tableline(counter);
        if (!converged) {
            printout("Did not converge.\n");
            return false;
        }
        printout("Converged.\n");
        if (removal_) {
            if (!precondition(4, ws, "")) return false;
            run.last = 0;
        }
        last = run.last;
        return true;
    }

    // The balanced table into the loaded period, stored.
    bool store() {
        // The balanced values go back, row-major and as floats, over the table that load left
        // loaded.
        float* out = bank_->loadedRow(0);
        for (int i = 1; i <= n_; ++i)
            for (int j = 1; j <= m_; ++j)
                out[static_cast<std::size_t>(i - 1) * m_ + (j - 1)] = static_cast<float>(t_.at(i, j));
        return storeperiod(mat_) == 0;
    }

private:
    bool refuse(const char* message) {
        printout("%s", message);
        droprest(in_, cls_);
        return false;
    }
    // A phase of the precondition list: true when it went through.
    bool precondition(int phase, int ws, const char* file) {
        return readpreconditions(bank_, t_, rowGroup_, colGroup_, ws, file, removal_, iteration_,
                                 entries_, phase, date_, fixed_) == 0;
    }

    VamFile* bank_;
    std::FILE* in_;
    int cls_ = 0;
    char token_[fileNameSize];  // a token, or the precondition file's name
    Operand mat_;
    int s_ = 0, nva_ = 0, nfd_ = 0, ngv_ = 0, n_ = 0, m_ = 0;
    float year_ = 0;
    JexDate date_;
    int maxiter_ = 100;
    BalanceTable t_;
    std::vector<std::int16_t> rowGroup_, colGroup_;
    bool removal_ = false, iteration_ = false;
    int entries_ = 0;
    std::vector<FixedCell> fixed_;
};

}  // namespace

CommandStatus gvrascmd(DataBank* db, std::FILE* in) {
    VamFile* bank = vamof(db);
    BalanceLog log;
    // The log is opened first, so a log that cannot be opened ends the command before the bank's
    // loaded element is stored.
    if (!log.open("gvras.log", "gvras",
                  "gvras.log -- Proportional scale factors for balancing\n"
                  "             matrices with uncertain totals\n\n"))
        return statusError;
    storefirst(bank);
    // The scope spans the whole command; closepreconditions(true) runs only after a successful
    // store.
    PreconditionScope preconScope;
    GvrasCommand command(bank, in);
    if (!command.readmatrix() || !command.readsizes() || !command.readyear() ||
        !command.readpreconditionfile())
        return statusError;
    // A period that fails after it was loaded is dropped: the bank keeps what it held.
    int last = 0;
    if (!command.load()) return statusError;
    if (!command.consistent() || !command.balance(log, last)) {
        drop(bank);
        return statusError;
    }
    if (!command.store()) return statusError;
    closepreconditions(true);
    // After a successful store the solver's last code becomes the command's status through
    // asstatus.
    return asstatus(last);
}
