#include "matrix/ras.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "core/date.h"
#include "core/fixedtext.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "core/workers.h"
#include "matrix/frame.h"
#include "matrix/pmras.h"
#include "matrix/ras_kernels.h"
#include "platform/platform.h"
#include "interp/exprtext.h"
#include "interp/group.h"
#include "platform/worker.h"
#include "series/pscale.h"
#include "series/rdscale.h"
#include "series/series_state.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

bool rasReadsByPosition = true;

double columndiscrepancy(double c, double s) {
    const double absolute = std::fabs(std::fabs(c) - std::fabs(s));
    if (std::fabs(s) <= 1e-7) return absolute;
    return std::min(absolute, std::fabs(std::fabs(c / s) - 1));
}

namespace {

constexpr int groupMost = 500;

bool failed(int code) { return code == -1 || (code >= 21 && code != 30); }

// The scaling of one line (a column over the row group, a row over the column group).
int scaleline(int mode, VamFile* bank, double* x, int n, const std::vector<std::int16_t>& group,
              double target, double& factor) {
    factor = 0;
    if (mode == 1)
        return rdscalecore(bank, x, static_cast<short>(n), group.data(),
                           static_cast<int>(group.size()), target, &factor);
    return pscalesolve(x, static_cast<short>(n), group.data(), static_cast<short>(group.size()),
                       target, &factor, 0);
}

// The work of one balancing: the table, the groups, the fixed cells and the log.
struct RasRun {
    BalanceTable& t;
    const std::vector<std::int16_t>& rows;
    const std::vector<std::int16_t>& cols;
    int mode;
    VamFile* bank = nullptr;
    std::FILE* log = nullptr;
    std::vector<FixedCell> fixed;
    std::vector<double> work, sums;
    std::vector<char> member;  // member[m]: m is in the group across the lines of the pass
    int iter = 1;
    // the largest factors of the last passes and where they were
    double cmax = 0, rmax = 0;
    int ccol = 1, rrow = 1;
    // the largest discrepancy and its column, control and sum
    double disc = 0, discC = 0, discS = 0;
    int discCol = -1;

    RasRun(BalanceTable& table, const std::vector<std::int16_t>& r,
           const std::vector<std::int16_t>& c, int m)
        : t(table), rows(r), cols(c), mode(m) {}

    // The log lines go to the log file, or (for a period balanced on a worker thread) into
    // logText, which the program's thread writes to the file in the period's place.
    std::string* logText = nullptr;
    void logf(const char* format, int a, int b, double f) {
        if (logText) {
            char small[128];
            const int n = std::snprintf(small, sizeof small, format, a, b, f);
            if (n < 0) return;
            if (static_cast<std::size_t>(n) < sizeof small) {
                logText->append(small, static_cast<std::size_t>(n));
            } else {
                std::string big(static_cast<std::size_t>(n) + 1, '\0');
                std::snprintf(big.data(), big.size(), format, a, b, f);
                logText->append(big.data(), static_cast<std::size_t>(n));
            }
        } else if (log) {
            std::fprintf(log, format, a, b, f);
        }
    }
    // "iter[%d], col[%d], cscale = %12.7f\n" (or row and rscale) with the iteration, the
    // position and the factor, written without printf where the factor is finite.
    void logfactor(bool byColumns, int iteration, int pos, double f) {
        if (!log && !logText) return;
        char line[420];
        char* p = line;
        auto put = [&](const char* text) {
            const std::size_t n = std::strlen(text);
            std::memcpy(p, text, n);
            p += n;
        };
        put("iter[");
        p += fixedtext::integer(p, iteration);
        put(byColumns ? "], col[" : "], row[");
        p += fixedtext::integer(p, pos);
        put(byColumns ? "], cscale = " : "], rscale = ");
        const int n = fixedtext::fixed(p, f, 12, 7);
        if (n < 0) {
            logf(byColumns ? "iter[%d], col[%d], cscale = %12.7f\n" : "iter[%d], row[%d], rscale = %12.7f\n",
                 iteration, pos, f);
            return;
        }
        p += n;
        *p++ = '\n';
        if (logText) logText->append(line, static_cast<std::size_t>(p - line));
        else std::fwrite(line, 1, static_cast<std::size_t>(p - line), log);
    }
    void logline() {
        if (logText) *logText += "\n";
        else if (log) std::fputs("\n", log);
    }

    // Scales one line held in x[1..across] (a column of A over the row group, or a row over
    // the column group) to its target, the fixed cells of the line held out; records the
    // factor. False when a failed scaling ends the command.
    bool scaleheld(bool byColumns, std::size_t pos, int k, double* x, int across, int members,
                   const std::vector<std::int16_t>& inner) {
        double target = byColumns ? t.c[static_cast<std::size_t>(k)] : t.r[static_cast<std::size_t>(k)];
        int held = 0;
        for (const FixedCell& f : fixed) {
            const int line = byColumns ? f.column : f.row;
            const int m = byColumns ? f.row : f.column;
            if (line != k || m < 1 || m > across || !member[static_cast<std::size_t>(m)]) continue;
            target -= x[m];
            x[m] = 0;
            ++held;
        }
        double factor = 0;
        if (held < members) {
            const int code = scaleline(mode, bank, x, across, inner, target, factor);
            if (failed(code)) {
                printout(byColumns ? "\niter[%d], col[%d]\n" : "\niter[%d], row[%d]\n", iter,
                         byColumns ? static_cast<int>(pos) : k);
                if (scalemessage(code) != 0) return false;
            }
            if (iter == 1 || std::fabs(factor) > 1.005)
                logfactor(byColumns, iter, static_cast<int>(pos), factor);
        }
        if (iter == 1 && pos % 5 == 0) logline();
        for (const FixedCell& f : fixed)
            if ((byColumns ? f.column : f.row) == k) x[byColumns ? f.row : f.column] = f.value;
        double& largest = byColumns ? cmax : rmax;
        if (std::fabs(factor) > std::fabs(largest)) {
            largest = factor;
            (byColumns ? ccol : rrow) = k;
        }
        return true;
    }

    // A pass with every line scaled at once (pscalecolumns walks the rows for the columns,
    // pscalerows sums four rows side by side), where no line needs more than the absolute-
    // value method: the same values, factors and log as scaling the lines one by one. False
    // when it does not apply (nothing changed).
    bool linesatonce(bool byColumns, const std::vector<std::int16_t>& outer, int across, int members,
                     const std::vector<std::int16_t>& inner) {
        if (mode == 1 || !fixed.empty() || members == 0) return false;
        const int lines = byColumns ? t.C : t.R;
        const std::vector<double>& targets = byColumns ? t.c : t.r;
        lineList.clear();
        controls.clear();
        for (std::int16_t k : outer) {
            if (k < 1 || k > lines) continue;
            lineList.push_back(k);
            controls.push_back(targets[static_cast<std::size_t>(k)]);
        }
        factors.resize(lineList.size());
        codes.resize(lineList.size());
        auto scale = byColumns ? pscalecolumns : pscalerows;
        if (!scale(t.a.data(), static_cast<std::size_t>(t.C) + 1, static_cast<short>(across), inner.data(),
                   static_cast<short>(inner.size()), lineList.data(), static_cast<int>(lineList.size()),
                   controls.data(), factors.data(), codes.data()))
            return false;
        // The log and the largest factor, line by line as scaleheld records them.
        std::size_t j = 0;
        for (std::size_t pos = 1; pos <= outer.size(); ++pos) {
            const int k = outer[pos - 1];
            if (k < 1 || k > lines) continue;
            const double factor = factors[j++];
            if (iter == 1 || std::fabs(factor) > 1.005)
                logfactor(byColumns, iter, static_cast<int>(pos), factor);
            if (iter == 1 && pos % 5 == 0) logline();
            double& largest = byColumns ? cmax : rmax;
            if (std::fabs(factor) > std::fabs(largest)) {
                largest = factor;
                (byColumns ? ccol : rrow) = k;
            }
        }
        return true;
    }
    std::vector<int> lineList, codes;
    std::vector<double> controls, factors;

    // A column pass (byColumns) or a row pass: false when a failed scaling ends the command.
    // A row is scaled where it lies; columns are gathered a block at a time into contiguous
    // work lines, so that the matrix is read and written row by row.
    bool pass(bool byColumns) {
        columnsValid = rowsValid = false;
        const int lines = byColumns ? t.C : t.R;
        const int across = byColumns ? t.R : t.C;
        const std::vector<std::int16_t>& outer = byColumns ? cols : rows;
        const std::vector<std::int16_t>& inner = byColumns ? rows : cols;
        member.assign(static_cast<std::size_t>(across) + 1, 0);
        int members = 0;
        for (std::int16_t m : inner)
            if (m >= 1 && m <= across && !member[static_cast<std::size_t>(m)]) {
                member[static_cast<std::size_t>(m)] = 1;
                ++members;
            }
        (byColumns ? cmax : rmax) = 0;
        (byColumns ? ccol : rrow) = 1;
        const std::size_t width = static_cast<std::size_t>(across) + 1;
        if (!byColumns) {
            if (linesatonce(false, outer, across, members, inner)) return true;
            for (std::size_t pos = 1; pos <= outer.size(); ++pos) {
                const int k = outer[pos - 1];
                if (k < 1 || k > lines) continue;
                if (!scaleheld(false, pos, k, &t.at(k, 0), across, members, inner)) return false;
            }
            return true;
        }
        if (linesatonce(true, outer, across, members, inner)) return true;
        constexpr std::size_t block = 16;
        work.resize(block * width);
        for (std::size_t first = 1; first <= outer.size(); first += block) {
            const std::size_t last = std::min(outer.size(), first + block - 1);
            for (int m = 1; m <= across; ++m) {
                if (!member[static_cast<std::size_t>(m)]) continue;
                const double* row = &t.at(m, 0);
                for (std::size_t pos = first; pos <= last; ++pos) {
                    const int k = outer[pos - 1];
                    if (k >= 1 && k <= lines) work[(pos - first) * width + static_cast<std::size_t>(m)] = row[k];
                }
            }
            for (std::size_t pos = first; pos <= last; ++pos) {
                const int k = outer[pos - 1];
                if (k < 1 || k > lines) continue;
                if (!scaleheld(true, pos, k, &work[(pos - first) * width], across, members, inner))
                    return false;
            }
            for (int m = 1; m <= across; ++m) {
                if (!member[static_cast<std::size_t>(m)]) continue;
                double* row = &t.at(m, 0);
                for (std::size_t pos = first; pos <= last; ++pos) {
                    const int k = outer[pos - 1];
                    if (k >= 1 && k <= lines) row[k] = work[(pos - first) * width + static_cast<std::size_t>(m)];
                }
            }
        }
        return true;
    }

    // ---- an iteration in two walks over the table (matrix/ras_kernels.h) ----
    // Where every row and every column is a member in order, ras or psras, no cell is fixed
    // and no condition is tested between the passes, each pass makes the sums that the next
    // one decides on: the column moves the rows' sums, the row moves the columns' sums (which
    // the discrepancy and the next column pass take). A pass whose lines do not all take the
    // absolute-value method, or where a flag is set, is made by pass() as before; the values,
    // factors, codes, flags and log are those of pass().
    bool whole = false;
    RasLineStats columnStats, rowStats;
    bool columnsValid = false, rowsValid = false;
    std::vector<double> lineFactor, lineMoving;
    std::vector<int> lineCode;

    struct FlagsKept {
        std::fexcept_t flags;
        FlagsKept() { std::fegetexceptflag(&flags, FE_ALL_EXCEPT); }
        void restore() const { std::fesetexceptflag(&flags, FE_ALL_EXCEPT); }
    };

    // Decides every line of a pass from its sums, as pscalecolumns or pscalerows would: false
    // (flags as they were) when one needs pscalesolve or the decisions raised a flag.
    bool decide(const RasLineStats& s, const std::vector<double>& targets, int lines) {
        if (pscaleflagsset()) return false;
        const FlagsKept kept;
        lineFactor.resize(static_cast<std::size_t>(lines));
        lineCode.resize(static_cast<std::size_t>(lines));
        lineMoving.resize(static_cast<std::size_t>(lines));
        for (int k = 0; k < lines; ++k) {
            const std::size_t q = static_cast<std::size_t>(k);
            if (!s.decide(q, targets[q + 1], lineFactor[q], lineCode[q])) {
                kept.restore();
                return false;
            }
            lineMoving[q] = lineCode[q] == 20 ? 1.0 : 0.0;
        }
        if (pscaleflagsset()) {
            kept.restore();
            return false;
        }
        return true;
    }

    // The log and the largest factor of a pass made at once (lines 1..n in order).
    void record(bool byColumns, int lines) {
        double& largest = byColumns ? cmax : rmax;
        int& where = byColumns ? ccol : rrow;
        largest = 0;
        where = 1;
        for (int pos = 1; pos <= lines; ++pos) {
            const double factor = lineFactor[static_cast<std::size_t>(pos - 1)];
            if (iter == 1 || std::fabs(factor) > 1.005)
                logfactor(byColumns, iter, pos, factor);
            if (iter == 1 && pos % 5 == 0) logline();
            if (std::fabs(factor) > std::fabs(largest)) {
                largest = factor;
                where = pos;
            }
        }
    }

    // The column pass in one walk, which leaves the rows' sums; false when pass() must make it.
    bool columnsatonce() {
        if (!whole) return false;
        const std::size_t stride = static_cast<std::size_t>(t.C) + 1;
        if (!columnsValid) {
            const FlagsKept kept;
            rascolumnstats(t.a.data(), stride, t.R, t.C, columnStats);
            if (pscaleflagsset()) {
                kept.restore();
                return false;
            }
            columnsValid = true;
        }
        if (!decide(columnStats, t.c, t.C)) return false;
        const FlagsKept kept;
        rasmovecolumns(t.a.data(), stride, t.R, t.C, lineFactor.data(), lineMoving.data(), rowStats);
        columnsValid = false;
        rowsValid = !pscaleflagsset();
        if (!rowsValid) kept.restore();  // the rows' sums raised it: pscalerows will again
        record(true, t.C);
        return true;
    }

    // The row pass in one walk, which leaves the columns' sums; false when pass() must make it.
    bool rowsatonce() {
        if (!whole || !rowsValid) return false;
        if (!decide(rowStats, t.r, t.R)) return false;
        const FlagsKept kept;
        rasmoverows(t.a.data(), static_cast<std::size_t>(t.C) + 1, t.R, t.C, lineFactor.data(),
                    lineMoving.data(), columnStats);
        rowsValid = false;
        columnsValid = !pscaleflagsset();
        if (!columnsValid) kept.restore();  // the columns' sums raised it: the discrepancy will again
        record(false, t.R);
        return true;
    }

    // The discrepancy from the columns' sums the row pass left, else walking the table.
    void discrepancyafter() {
        if (!columnsValid) {
            discrepancy();
            return;
        }
        disc = 0;
        discCol = -1;
        discC = discS = 0;
        for (int k = 1; k <= t.C; ++k) {
            const double s = columnStats.S[static_cast<std::size_t>(k - 1)];
            const double d = columndiscrepancy(t.c[static_cast<std::size_t>(k)], s);
            if (d > disc) {
                disc = d;
                discCol = k;
                discC = t.c[static_cast<std::size_t>(k)];
                discS = s;
            }
        }
    }

    // The largest column discrepancy, the columns summed row by row.
    void discrepancy() {
        disc = 0;
        discCol = -1;
        discC = discS = 0;
        sums.assign(static_cast<std::size_t>(t.C) + 1, 0.0);
        for (std::int16_t m : rows) {
            if (m < 1 || m > t.R) continue;
            const double* row = &t.at(m, 0);
            for (int k = 1; k <= t.C; ++k) sums[static_cast<std::size_t>(k)] += row[k];
        }
        for (std::int16_t k : cols) {
            if (k < 1 || k > t.C) continue;
            const double s = sums[static_cast<std::size_t>(k)];
            const double d = columndiscrepancy(t.c[static_cast<std::size_t>(k)], s);
            if (d > disc) {
                disc = d;
                discCol = k;
                discC = t.c[static_cast<std::size_t>(k)];
                discS = s;
            }
        }
    }

    void tableline(int counter) const {
        printout("%4d %4d %8.7f %3d %8.7f %4d %15.7f\n", counter, rrow, rmax, ccol, cmax, discCol,
                 disc);
    }
};

void rasusage(int mode) {
    printout("%s", mode == 1 ? "rdras " : mode == 2 ? "psras " : "ras ");
    printout("<matrix>[(r rgroup)][(c cgroup)]<row-ctrl><col-ctrl>[yr][r|c][-maxiter][-precon]\n");
}

// The floating-point check of the command: 0 go on, otherwise the command ends.
int rascheck() {
    return scalingcheck() == 27 ? 27 : 0;
}

// A control: a vector, or a column (for row controls) or row (for column controls) of a
// matrix in the period.
struct Control {
    Operand op;
    int line = 0;  // 0 for a vector
    std::vector<float> table;
    int count = 0;
};

// The messages of reading a row or a column control.
struct ControlTexts {
    const char* notWord;
    const char* notFound;
    const char* noNumber;
    const char* outside;
    const char* side;
};

// Control values nearer zero than 5e-7 in out[1..n] are taken as zero.
void dropsmallcontrols(std::vector<double>& out, int n) {
    for (int i = 1; i <= n; ++i)
        if (std::fabs(out[static_cast<std::size_t>(i)]) < 0.0000005) out[static_cast<std::size_t>(i)] = 0;
}

// The control's line of the matrix period m into out[1..n]: its column for row controls
// (`rowsOfMatrix`), else its row.
void pickcontrolline(const Control& k, const float* m, std::vector<double>& out, int n,
                     bool rowsOfMatrix) {
    for (int i = 1; i <= n; ++i)
        out[static_cast<std::size_t>(i)] =
            rowsOfMatrix ? m[static_cast<std::size_t>(i - 1) * k.op.cols + (k.line - 1)]
                         : m[static_cast<std::size_t>(k.line - 1) * k.op.cols + (i - 1)];
    dropsmallcontrols(out, n);
}

bool loadcontrol(Control& k, const VamFile& bank, const JexDate& d, std::vector<double>& out,
                 int n, bool rowsOfMatrix) {
    if (k.line == 0) {
        const int pos = position(bank, d);
        for (int i = 1; i <= n; ++i)
            out[static_cast<std::size_t>(i)] =
                k.table[static_cast<std::size_t>(pos) * k.count + (i - 1)];
        dropsmallcontrols(out, n);
        return true;
    }
    const float* m = loadperiod(k.op, d, " in ras");
    if (!m) {
        printout("Error:  cannot load data (%s) in the precondition function\n",
                 k.op.name.c_str());
        return false;
    }
    pickcontrolline(k, m, out, n, rowsOfMatrix);
    return true;
}

// Reads a group "(r ...)" or "(c ...)" after its "(": the side letter and the members.
int readgroup(std::FILE* in, char& side, std::vector<std::int16_t>& out) {
    char token[tokenSize];
    const int cls = gettoken(token, in, 0, tokenSize);
    side = cls == wordToken ? static_cast<char>(token[0] | 0x20) : 0;
    char text[exprTextSize];
    char* cursor = text;
    return parsegroup(in, cursor, out, groupLimit, sizeof text);
}

// Whether a group is 1, 2, ..., n in this order.
bool wholegroups(const std::vector<std::int16_t>& group, int n) {
    if (static_cast<int>(group.size()) != n) return false;
    for (int k = 0; k < n; ++k)
        if (group[static_cast<std::size_t>(k)] != k + 1) return false;
    return true;
}

}  // namespace

double rasiteration(BalanceTable& t, const std::vector<std::int16_t>& rowGroup,
                    const std::vector<std::int16_t>& colGroup, int mode, bool walks) {
    RasRun run(t, rowGroup, colGroup, mode);
    run.iter = 2;
    run.whole = walks && wholegroups(rowGroup, t.R) && wholegroups(colGroup, t.C) && mode != 1;
    if (!run.columnsatonce()) run.pass(true);
    if (!run.rowsatonce()) run.pass(false);
    run.discrepancyafter();
    return run.disc;
}

namespace {

// Where a period's values come from and where its table and log go. On the program's
// thread: the log file and the Escape key (or, done again after a worker, the key as the
// worker's poll `breakAt` found it), and the periods either loaded as the bank's element or
// read by position before the period begins (`read`). On a worker thread: the periods read
// by position, the log kept as text and the polls of the key counted (the program's thread
// makes them when it takes the period back).
struct PeriodIO {
    bool worker = false;
    bool read = false;  // the matrix and control matrices of the period read by position
    int breakAt = 0;    // > 0: the poll of that number answers yes and no other is made
    int polls = 0;
    std::string logText;
    // The matrix as read (what the file holds until the period's store), then the finished
    // table; and the control matrices' periods. Their room is kept from period to period.
    platform::TableVector<float> cells, rowControl, columnControl;
    std::size_t size = 0;  // of the matrix
    bool readFailed = false;

    // For the next period (the room kept).
    void reset(bool onWorker) {
        worker = onWorker;
        read = false;
        breakAt = polls = 0;
        logText.clear();
        readFailed = false;
    }
    float* matrix() { return cells.data(); }
    float* out() { return cells.data() + size; }
};

enum class End { stored, unconverged, failed, cancelled };

// The ras, psras and rdras commands: the arguments read into the members, then each period
// of the range balanced, one after another or side by side on workers.
struct RasCommand {
    VamFile* bank;
    std::FILE* in;
    int mode;
    BalanceLog log;

    // The arguments.
    bool coefficients = false;  // -c: the table stored divided by its column controls
    Operand mat;
    int R = 0, C = 0;
    std::vector<std::int16_t> rowGroup, colGroup;
    const std::vector<std::int16_t>& rg = rowGroup;
    const std::vector<std::int16_t>& cg = colGroup;
    Control rc, cc;
    Range range;
    char governing = 0;  // the side whose controls hold when their sums differ: 'r', 'c' or 0
    int limit = 100;
    double tolerance = 0.000002;
    bool removal = false, iteration = false;  // what the precondition file asks for
    int entries = 0;
    // The program thread's table (the precondition file is read against it).
    BalanceTable table;
    bool wholeGroups = false;

    // The token being read (a file name at most) and its class.
    char token[fileNameSize];
    int cls = 0;

    RasCommand(VamFile* bank_, std::FILE* in_, int mode_) : bank(bank_), in(in_), mode(mode_) {}

    // The command's status when it ends while reading, or none to go on.
    using Status = std::optional<CommandStatus>;

    int next() { return cls = gettoken(token, in, 0, tokenSize); }
    int nextname() { return cls = readfilename(token, in, sizeof token); }
    CommandStatus syntax(const char* message) {
        printout("%s", message);
        rasusage(mode);
        droprest(in, cls);
        return statusError;
    }
    CommandStatus refuse() {
        droprest(in, cls);
        return statusError;
    }

    Status readarguments() {
        if (Status s = readmatrix()) return s;
        if (Status s = readgroups()) return s;
        if (Status s = readcontrols()) return s;
        if (Status s = readperiods()) return s;
        if (Status s = readgoverning()) return s;
        return readoptions();
    }

    // "-f" or "-c", then the matrix. A packed matrix is balanced at once (readpacked).
    Status readmatrix() {
        next();
        if (cls == '-') {
            next();
            const char o = cls == wordToken ? static_cast<char>(token[0] | 0x20) : 0;
            if (o != 'f' && o != 'c') return syntax("Syntax Error 1\n");
            coefficients = o == 'c';
            next();
        }
        if (cls != wordToken || !bank) return syntax("Syntax Error 2\n");
        if (!lookup(bank, token, false, mat) || !mat.matrix()) {
            printout("No such matrix as %s.\n", token);
            return refuse();
        }
        R = mat.rows;
        C = mat.cols;
        if (mat.type == 'p') return readpacked();
        return std::nullopt;
    }

    // A packed matrix: its row and column total vectors, a year and the governing side.
    CommandStatus readpacked() {
        char rowName[tokenSize], colName[tokenSize];
        cls = gettoken(rowName, in, 0, tokenSize);
        if (cls != wordToken) {
            printout("\nError:  Row total vector expected.  %s\n",
                     cls == '(' ? "Groups not accepted for packed matrices." : "");
            return refuse();
        }
        cls = gettoken(colName, in, 0, tokenSize);
        if (cls != wordToken) {
            printout("\nError:  Column total vector expected.  %s\n",
                     cls == '(' ? "Groups not accepted for row totals." : "");
            return refuse();
        }
        next();
        float year = 0;
        if (cls == numberToken) {
            if (!readdatenumber(token, year)) return refuse();
            next();
        }
        const char side = endclass(cls) ? 0 : token[0];
        droprest(in, cls);
        return pmras(bank, mat.index, rowName, colName, year, side, 100);
    }

    // "(r ...)" and "(c ...)", rows first; a side not given is all of it.
    Status readgroups() {
        next();
        bool haveRows = false, haveCols = false;
        while (cls == '(' && !haveCols) {
            char side = 0;
            std::vector<std::int16_t> members;
            const int count = readgroup(in, side, members);
            const bool r = side == 'r' && !haveRows;
            if (side != 'c' && !r) return syntax("Syntax Error 3\n");
            const char* what = r ? "rows" : "columns";
            const int most = r ? R : C;
            if (count > groupMost) {
                printout("The number of %s selected (%d) can not exceed %d\n", what, count, groupMost);
                return refuse();
            }
            if (count > most) {
                printout("The number of %s selected (%d) cannot exceed\n", what, count);
                printout("the number of %s in the vector (%d)\n", what, most);
                return refuse();
            }
            if (count <= 0) {
                printout(r ? "Error:  when reading row group in the RAS routine.\n"
                           : "Error:  when reading column group in the RAS routine.\n");
                return refuse();
            }
            (r ? rowGroup : colGroup) = members;
            (r ? haveRows : haveCols) = true;
            next();
        }
        if (cls == '(') return syntax("Syntax Error 3\n");
        if (!haveRows)
            for (int i = 1; i <= R; ++i) rowGroup.push_back(static_cast<std::int16_t>(i));
        if (!haveCols)
            for (int j = 1; j <= C; ++j) colGroup.push_back(static_cast<std::int16_t>(j));
        return std::nullopt;
    }

    // The row control, then the column control.
    Status readcontrols() {
        const ControlTexts rowTexts = {"Error:  In ras, invalid row control.\n",
                                       "Error:  In ras, no such vector as %s\n",
                                       "Error:  In ras, invalid row control.\n",
                                       "The column selected (%d) as the row control must be less \nthan or "
                                       "equal to the number of columns in the matrix (%d).\n",
                                       "row"};
        const ControlTexts colTexts = {"Syntax Error 5\n", "No such vector as %s\n", "",
                                       "The row selected (%d) as column control must be less than\nor "
                                       "equal to the number of rows in the matrix (%d).\n",
                                       "column"};
        for (bool rows : {true, false}) {
            if (!rows) next();
            const ControlTexts& text = rows ? rowTexts : colTexts;
            Control& k = rows ? rc : cc;
            // A row control is a vector of R or a column of a matrix with C columns (and at
            // least R rows); a column control the other way round.
            const int length = rows ? R : C, across = rows ? C : R;
            if (cls != wordToken) return syntax(text.notWord);
            if (!lookup(bank, token, false, k.op) || k.op.type == 'p') {
                printout(text.notFound, token);
                return refuse();
            }
            if (k.op.type != 'm') {
                if (k.op.rows * k.op.cols != length) {
                    printout("Sizes do not match.\n");
                    return refuse();
                }
                continue;
            }
            const int matching = rows ? k.op.cols : k.op.rows, reach = rows ? k.op.rows : k.op.cols;
            if (matching != across) {
                printout("Sizes do not match.\n");
                return refuse();
            }
            if (reach < length) {
                printout("Error:  In ras, the %s control matrix %s has %d %s, fewer than the %d of %s.\n",
                         text.side, k.op.name.c_str(), reach, rows ? "rows" : "columns", length,
                         mat.name.c_str());
                return refuse();
            }
            next();
            if (cls != numberToken) return syntax(text.noNumber);
            if (!readintoftext(token, k.line)) return refuse();
            if (k.line < 1 || k.line > across) {
                printout(text.outside, k.line, across);
                return refuse();
            }
        }
        return std::nullopt;
    }

    // A year, or else the fdates; either within the bank's periods.
    Status readperiods() {
        auto inbank = [&](const JexDate& d) { return position(*bank, d) >= 0; };
        next();
        if (cls == numberToken) {
            float year = 0;
            if (!readdatenumber(token, year)) return refuse();
            const JexDate d(year);
            if (!inbank(d)) {
                printout("\r\nThe year specified must be between the limits of the vam file.\r\n");
                printout("Returning...\r\n");
                pausebox("Warning", "");
                return refuse();
            }
            range = Range{d, d};
            next();
        } else {
            range = fdaterange();
            if (range.first.frequency == 0 || range.last.frequency == 0 || !inbank(range.first) ||
                !inbank(range.last)) {
                printout("\r\nWarning:  In ras, psras, or rdras command.\r\n");
                printout("fdates must be set within the limits of the vam file \n");
                printout("or a year must be given as an argument.\r\n");
                printout("Returning...\r\n");
                pausebox("Warning!", "");
                return refuse();
            }
        }
        return std::nullopt;
    }

    // "r" or "c": the side whose controls hold when the sums differ.
    Status readgoverning() {
        if (cls == wordToken) {
            const char g = static_cast<char>(token[0] | 0x20);
            if (g != 'r' && g != 'c') return syntax("Syntax Error 6\n");
            governing = g;
            next();
        }
        return std::nullopt;
    }

    // The precondition file, read into the table sized here.
    bool readpreconditionfile(const char* name) {
        if (!*name) return true;
        std::vector<FixedCell> fixedDummy;
        const JexDate none;
        if (readpreconditions(bank, table, rowGroup, colGroup, -1, name, removal, iteration, entries,
                              1, none, fixedDummy) != 0) {
            printout("Error in the precondition function\n");
            return false;
        }
        return true;
    }

    // "-[maxiter][-precon][-tolerance]", then the end of the line.
    Status readoptions() {
        try {
            table.resize(R, C);
        } catch (const std::bad_alloc&) {
            printout("Error:  cannot allocate memory in the rAs function\n");
            return refuse();
        }
        if (cls == '-') {
            // Where the precondition file may stand, tokens are read as a file name is.
            nextname();
            bool file = false;
            if (cls == numberToken) {
                limit = tokenint(token);
                nextname();
                if (cls == '-') nextname();
                file = cls == wordToken || cls == quotedToken;
            } else if (cls == wordToken || cls == quotedToken) {
                file = true;
            } else if (endclass(cls)) {
                printout("\n");
            } else {
                return syntax("Syntax Error 7\n");
            }
            if (file) {
                if (!readpreconditionfile(token)) return refuse();
                next();
                if (cls == '-') next();
            }
            if (cls == numberToken) {
                tolerance = std::atof(token);
                next();
            }
            if (!endclass(cls)) return syntax("Syntax Error:  ras tolerance specification.\n");
        } else if (!endclass(cls)) {
            return syntax("Syntax Error 8\n");
        }
        if (limit < 1) limit = 100;
        return std::nullopt;
    }

    // The control vectors, held for every period; false after the message.
    bool takecontrolvectors() {
        if (rc.line == 0 && !takevector(bank, rc.op.name.c_str(), rc.table, rc.count, " in ras"))
            return false;
        if (cc.line == 0 && !takevector(bank, cc.op.name.c_str(), cc.table, cc.count, " in ras"))
            return false;
        return true;
    }

    // Reads the period's matrix, and the periods of the control matrices, by position into
    // io; false when a read failed (nothing printed).
    bool readperiodof(const JexDate& d, PeriodIO& io) {
        io.size = static_cast<std::size_t>(R) * C;
        io.cells.resize(2 * io.size);
        if (!readperiod(mat, d, io.matrix())) return false;
        for (bool rows : {true, false}) {
            const Control& k = rows ? rc : cc;
            if (k.line == 0) continue;
            platform::TableVector<float>& to = rows ? io.rowControl : io.columnControl;
            to.resize(static_cast<std::size_t>(k.op.rows) * k.op.cols);
            if (!readperiod(k.op, d, to.data())) return false;
        }
        io.read = true;
        return true;
    }

    // A control of the period into out[1..n] (a control matrix's period as read into io, or
    // loaded); false after the messages.
    bool controlof(Control& k, const JexDate& d, std::vector<double>& out, int n, bool rowsOfMatrix,
                   PeriodIO& io) {
        if (k.line == 0 || !io.read) return loadcontrol(k, *bank, d, out, n, rowsOfMatrix);
        pickcontrolline(k, (rowsOfMatrix ? io.rowControl : io.columnControl).data(), out, n,
                        rowsOfMatrix);
        return true;
    }

    // One period, from its controls to the finished table (into the loaded matrix, or the
    // table of io when the period was read by position). What it prints goes to the results
    // window (or its worker's record).
    End period(const JexDate& d, BalanceTable& t, RasRun& run, PeriodIO& io) {
        char date[JexDate::textSize];
        d.print(date, '4');
        printout("For the period %s\n", date);
        if (const std::optional<End> end = takecontrols(d, t, io)) return *end;
        if (!loadtable(d, t, run, io)) return End::failed;
        const int ws = d.wsIndex();
        run.fixed.clear();
        if (removal && readpreconditions(bank, t, rg, cg, ws, "", removal, iteration, entries, 2,
                                         d, run.fixed) != 0) {
            printout("Error in the precondition function\n");
            return End::failed;
        }
        printout("Iter  row   scale   col   scale     col       max-disc\n");
        run.whole = wholeGroups && run.fixed.empty() && !iteration;
        bool converged = false;
        if (!iterate(d, t, run, io, converged)) return End::failed;
        if (converged) {
            printout("The largest relative difference between the control for\n");
            printout("any row or column and the sum of its elements %7.7f\n", run.disc);
        } else {
            printout("Did not converge. Maximum percentage discrepancy = %8.5f.\n", run.disc);
            printout("The largest discrepancy is in column %d, period %s.\n", run.discCol, date);
            printout("The control value is %f while the actual sum is %f\n", run.discC, run.discS);
            printout("The matrix will be stored\n");
        }
        if (removal && readpreconditions(bank, t, rg, cg, ws, "", removal, iteration, entries, 4,
                                         d, run.fixed) != 0) {
            printout("Error in the precondition function\n");
            return End::failed;
        }
        storetable(t, io);
        return converged ? End::stored : End::unconverged;
    }

    // The period's row and column controls into the table, their sums printed; where the
    // sums differ, the side that does not govern is scaled to the other's sum. The end of
    // the period when it ends here, or none to go on.
    std::optional<End> takecontrols(const JexDate& d, BalanceTable& t, PeriodIO& io) {
        if (!controlof(rc, d, t.r, R, true, io) || !controlof(cc, d, t.c, C, false, io)) return End::failed;
        double sr = 0, sc = 0;
        for (std::int16_t m : rg)
            if (m >= 1 && m <= R) sr += t.r[static_cast<std::size_t>(m)];
        for (std::int16_t k : cg)
            if (k >= 1 && k <= C) sc += t.c[static_cast<std::size_t>(k)];
        printout("Sum of row controls: %8.2f\n", sr);
        printout("Sum of col controls: %8.2f\n", sc);
        if (rascheck()) return End::cancelled;
        const bool differ = (std::fabs(sr) < 0.000001 && std::fabs(sc) > 0.000001) ||
                            (std::fabs(sc) < 0.000001 && std::fabs(sr) > 0.000001) ||
                            (std::fabs(sr) > 1e-7 && std::fabs(sc / sr - 1) > 0.000001);
        if (!differ) return std::nullopt;
        if (governing == 0) {
            printout("The sum of the row totals does not equal the sum of\n");
            printout("the column totals.  Use the optional parameter [r|c]\n");
            printout("to specifiy which controls, or scale the totals before\n");
            printout("using ras\n");
            return End::failed;
        }
        const bool scaleCols = governing == 'r';
        double factor = 0;
        const int code = scaleCols ? scaleline(mode, bank, t.c.data(), C, cg, sr, factor)
                                   : scaleline(mode, bank, t.r.data(), R, rg, sc, factor);
        if (failed(code)) {
            printout(scaleCols ? "\nError in scaling column controls\n"
                               : "\nError in scaling row controls\n");
            scalemessage(code);
            return End::failed;
        }
        if (addPrint == 1)
            printout(scaleCols ? "The column controls were scaled by %1.5f\n"
                               : "The row controls were scaled by %1.5f\n",
                     factor);
        return std::nullopt;
    }

    // The period's cells into the table (as read by position, or loaded); false after the
    // message.
    bool loadtable(const JexDate& d, BalanceTable& t, RasRun& run, PeriodIO& io) {
        const float* m = nullptr;
        if (io.read) {
            m = io.matrix();
        } else {
            m = loadperiod(mat, d, " in ras");
            if (!m) {
                printout("Error:  cannot load data (%s) in the precondition function\n",
                         mat.name.c_str());
                return false;
            }
        }
        // Where the first column pass will be made in one walk (the whole table, no
        // precondition file to change it), the load makes its sums too; should they raise a
        // flag, the cells are loaded again alone and the pass makes them (as it always did).
        const std::size_t stride = static_cast<std::size_t>(C) + 1;
        bool statsLoaded = false;
        if (wholeGroups && !removal && !iteration) {
            const RasRun::FlagsKept kept;
            rasloadcellsstats(m, t.a.data(), stride, R, C, run.columnStats);
            statsLoaded = !pscaleflagsset();
            if (!statsLoaded) {
                kept.restore();
                rasloadcells(m, t.a.data(), stride, R, C);
            }
        } else {
            rasloadcells(m, t.a.data(), stride, R, C);
        }
        run.columnsValid = statsLoaded;
        run.rowsValid = false;
        return true;
    }

    // The passes over columns and rows (with the precondition file's third phase between
    // them), up to the limit, Escape or a discrepancy within the tolerance; false when a
    // pass or a phase failed.
    bool iterate(const JexDate& d, BalanceTable& t, RasRun& run, PeriodIO& io, bool& converged) {
        const int ws = d.wsIndex();
        int counter = 1;
        for (run.iter = 1; static_cast<unsigned>(run.iter) <= static_cast<unsigned>(limit);
             ++run.iter) {
            counter = run.iter;
            if (run.iter > 1) {
                ++io.polls;
                const bool escape = io.worker ? false
                                    : io.breakAt > 0 ? io.polls == io.breakAt
                                                     : platform::escapePressed();
                if (escape) break;
            }
            for (int cycle = 0;; ++cycle) {
                if (!run.columnsatonce() && !run.pass(true)) return false;
                run.logline();
                if (!run.rowsatonce() && !run.pass(false)) return false;
                if (rascheck()) return false;
                if (!iteration) break;
                if (readpreconditions(bank, t, rg, cg, ws, "", removal, iteration, entries, 3, d,
                                      run.fixed) != 0) {
                    printout("Error:  in Phase 3 of the the precondition routine.\n");
                    return false;
                }
                if (run.fixed.empty() || cycle == 2) break;
            }
            run.logline();
            run.discrepancyafter();
            if (run.iter < 5 || run.iter % 5 == 0) run.tableline(run.iter);
            if (run.disc < tolerance) {
                converged = true;
                break;
            }
        }
        if (!converged) counter = run.iter;
        if (counter > 5 && counter < limit && counter % 5 != 0) run.tableline(counter);
        return true;
    }

    // The balanced table (divided by its column controls under -c) into the loaded matrix,
    // or the table of io when the period was read by position.
    void storetable(BalanceTable& t, PeriodIO& io) {
        if (coefficients) {
            for (std::int16_t i : rg)
                for (std::int16_t j : cg) {
                    if (i < 1 || i > R || j < 1 || j > C) continue;
                    const double c = t.c[static_cast<std::size_t>(j)];
                    t.at(i, j) = std::fabs(c) <= 1e-7 ? 0.0 : t.at(i, j) / c;
                }
        }
        float* out = nullptr;
        if (io.read) {
            out = io.out();
        } else {
            out = bank->loadedRow(0);
        }
        rasstorecells(t.a.data(), static_cast<std::size_t>(C) + 1, R, C, out);
    }

    // The end of a period on the program's thread (its table stored as the loaded matrix, or
    // from the table of a period read by position, whose read is what the file holds there):
    // statusDone to go on, or the command's status.
    CommandStatus finish(End end, const JexDate& d, PeriodIO& io) {
        switch (end) {
        case End::failed:
            drop(bank);
            return statusError;
        case End::cancelled:
            drop(bank);
            return statusAbort;
        default:
            break;
        }
        const bool stored = io.read ? storecomputed(mat, d, io.out(), io.matrix()) == 0 : storeperiod(mat) == 0;
        if (!stored) return statusError;
        return end == End::unconverged ? statusError : statusDone;
    }

    // One period all on the program's thread, read by position where the periods may be
    // (else, or when a read fails, loaded as the bank's element, which says what failed).
    CommandStatus step(RasRun& run, const JexDate& d, int breakAt) {
        PeriodIO& io = here;
        io.reset(false);
        io.breakAt = breakAt;
        if (byPosition) readperiodof(d, io);
        return finish(period(d, table, run, io), d, io);
    }
    PeriodIO here;
    bool byPosition = false;

    // Every period of the range; statusDone, or the status of the first that did not end well.
    CommandStatus balance() {
        wholeGroups = mode != 1 && wholegroups(rowGroup, R) && wholegroups(colGroup, C);
        RasRun run(table, rowGroup, colGroup, mode);
        run.bank = bank;
        run.log = log.f;
        const int n = periodcount(range);
        const std::size_t periodBytes = sizeof(double) * static_cast<std::size_t>(R + 1) * (C + 1) +
                                        2 * sizeof(float) * static_cast<std::size_t>(R) * C;
        // The precondition phases keep a list of the command's own and may load elements:
        // then every period is loaded as the bank's element, one after another.
        const bool apart = !(removal || iteration || bank->isLoaded());
        byPosition = apart && rasReadsByPosition;
        const workers::Plan plan = apart ? workers::plan(n, periodBytes) : workers::Plan{};
        const CommandStatus status = plan.parallel() ? sidebyside(run, plan, n) : oneafteranother(run);
        if (status != 0) return status;
        closepreconditions(true);
        return statusDone;
    }

    CommandStatus oneafteranother(RasRun& run) {
        for (JexDate d = range.first; (d <= range.last) == 1; d = d + 1) {
            const CommandStatus status = step(run, d, 0);
            if (status != 0) return status;
        }
        return statusDone;
    }

    // Periods side by side: none reads what another stores (each its own period of the
    // matrix and of a control matrix, the control vectors held since before the first); the
    // precondition phases, which keep a list of the command's own, stay on this thread.
    CommandStatus sidebyside(RasRun& run, const workers::Plan& plan, int n) {
        struct Slot {
            BalanceTable t;
            std::unique_ptr<RasRun> run;
            PeriodIO io;
            End end = End::failed;
        };
        std::vector<Slot> slots(static_cast<std::size_t>(plan.slots));
        for (Slot& s : slots) {
            s.t.resize(R, C);
            s.run = std::make_unique<RasRun>(s.t, rowGroup, colGroup, mode);
            s.run->bank = bank;
        }
        // Flags that the scaling's checks look at: one standing when a period starts makes its
        // first check ask the user, which only this thread may.
        constexpr int checkedFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
        CommandStatus status = statusDone;
        workers::ordered(
            plan, n,
            [&](int k, int slot) {
                Slot& s = slots[static_cast<std::size_t>(slot)];
                const JexDate d = range.first + k;
                s.io.reset(true);
                s.run->logText = &s.io.logText;
                if (!readperiodof(d, s.io)) {
                    s.io.readFailed = true;  // done again on the program's thread
                    return;
                }
                s.end = period(d, s.t, *s.run, s.io);
            },
            [&](int k, int slot, const platform::WorkerRecord& record) {
                const JexDate d = range.first + k;
                Slot& s = slots[static_cast<std::size_t>(slot)];
                int breakAt = 0;
                bool again = record.neededUser || s.io.readFailed || std::fetestexcept(checkedFlags) != 0;
                // The key, polled where the period polled it: held down, the period ends there.
                for (int p = 1; !again && p <= s.io.polls; ++p)
                    if (platform::escapePressed()) {
                        breakAt = p;
                        again = true;
                    }
                if (again) {
                    status = step(run, d, breakAt);
                } else {
                    replayprinted(record);
                    platform::raiseFloatFlags(record);
                    if (log.f) std::fwrite(s.io.logText.data(), 1, s.io.logText.size(), log.f);
                    status = finish(s.end, d, s.io);
                }
                return status == 0;
            });
        return status;
    }
};

}  // namespace

CommandStatus rascmd(DataBank* db, std::FILE* in, int mode) {
    RasCommand ras(vamof(db), in, mode);
    if (!ras.log.open("ras.log", "ras", "ras.log -- Scale factors for balancing matrices\n\n"))
        return statusError;
    storefirst(ras.bank);
    PreconditionScope preconScope;
    if (rascheck()) return statusAbort;
    if (const RasCommand::Status status = ras.readarguments()) return *status;
    if (rascheck()) return statusAbort;
    if (!ras.takecontrolvectors()) return statusError;
    return ras.balance();
}
