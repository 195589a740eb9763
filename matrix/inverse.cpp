#include "matrix/inverse.h"

#include <cmath>
#include <cstdlib>

#include "core/gauss_jordan.h"
#include "core/matrix.h"
#include "core/matrix_algebra.h"
#include "core/vector.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "matrix/frame.h"
#include "platform/memory.h"
#include "platform/worker.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

int leontief(float* a, int n, int cols) {
    for (int i = 0; i < n; ++i) {
        float* row = a + static_cast<std::size_t>(i) * cols;
        for (int j = 0; j < n; ++j) row[j] = -row[j];
        row[i] += 1.0f;
    }
    return gaussjordan::invert(a, n, cols);
}

namespace {

// The work matrix of minv on this thread (n x n, from 1), kept from one command to the next
// (its pages touched already) up to a size; null, after the message of the matrix that could
// not be made, when there is no room for it.
thread_local Matrix<double> keptWork;
constexpr long long keptWorkCells = 8LL << 20;  // 64 MB

Matrix<double>* workmatrix(int n) {
    if (keptWork.rows() == n && keptWork.cols() == n && keptWork.hasStorage()) return &keptWork;
    keptWork.clear();
    Matrix<double> fresh(n, n);
    if (!fresh.hasStorage()) return nullptr;
    // Its rows lie one after the other from row 0, not touched yet.
    platform::preferLargePages(fresh.rowAt(0), static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * sizeof(double));
    keptWork = std::move(fresh);
    return &keptWork;
}

void trimwork() {
    if (static_cast<long long>(keptWork.rows()) * keptWork.cols() > keptWorkCells) keptWork.clear();
}

void linvusage() {
    printout("Usage: linv <matrix>  [yr]\r\n");
    printout("where matrix is the name of a matrix\r\n");
    printout("      yr is the year for balancing. Default as specified in fdate\r\n");
}

void minvusage() {
    printout("Usage: minv <matrix>  [yr]\r\n");
    printout("where matrix is the name of a matrix to be inverted\r\n");
    printout("      yr is the year for inversion. Default as specified in fdate\r\n");
}

// The common reading of linv and minv: the matrix and the year. False after the message.
bool readinverse(DataBank* db, std::FILE* in, void (*usage)(), const char* word, Operand& m,
                 Range& r) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    char name[tokenSize];
    int cls = gettoken(name, in, 0, tokenSize);
    if (cls != wordToken || !bank) {
        usage();
        droprest(in, cls);
        return false;
    }
    float year = 0;
    if (!readyear(in, cls, year)) return false;
    if (!lookup(bank, name, true, m) || !m.matrix()) {
        printout("\r\nNo such matrix as %s\r\n", name);
        return false;
    }
    if (m.type == 'p') {
        printout("%s does not work with packed matrices.\r\n", word);
        usage();
        return false;
    }
    r = rangefor(year);
    clip(r, *m.bank);
    return true;
}

}  // namespace

CommandStatus linvcmd(DataBank* db, std::FILE* in) {
    Operand m;
    Range r;
    if (!readinverse(db, in, linvusage, "linv", m, r)) return statusError;
    const int n = m.rows < m.cols ? m.rows : m.cols;
    const int status = eachperiod(r, m, " in linv", linvusage, [&](float* a, const JexDate& d) {
        if (leontief(a, n, m.cols) < 0) return true;
        char date[JexDate::textSize];
        printout("Singular matrix in %s.\r\n", d.print(date));
        linvusage();
        return false;  // the half-eliminated table never reaches the file
    });
    if (status != 0) return statusError;
    printout("\n");
    return statusDone;
}

CommandStatus minvcmd(DataBank* db, std::FILE* in) {
    Operand m;
    Range r;
    if (!readinverse(db, in, minvusage, "minv", m, r)) return statusError;
    const int n = m.rows < m.cols ? m.rows : m.cols;
    if (!workmatrix(n)) return statusError;
    const int status = eachperiod(r, m, " in minv", minvusage, [&](float* a, const JexDate&) {
        // A period computed on a worker thread works in that thread's own matrix.
        Matrix<double>* work = workmatrix(n);
        if (!work) {
            // No room here: the period is done again on the program's thread.
            if (platform::WorkerRecord* worker = platform::workerRecord()) worker->neededUser = true;
            return false;
        }
        try {
            for (int i = 0; i < n; ++i) {
                const float* src = a + static_cast<std::size_t>(i) * m.cols;
                double* dst = work->rowAt(i);
                for (int j = 0; j < n; ++j) dst[j] = src[j];
            }
            // A decomposition whose pivot vanishes would stand a tiny number in for it and give
            // an "inverse" of huge values: refuse the matrix as singular instead. The inverse
            // goes straight back into the table, each cell the float of its double.
            bool singular = false;
            invertinto(*work, a, static_cast<std::size_t>(m.cols), &singular);
            if (singular) {
                printout("\nError:  singular matrix in routine ludcmp.\n");
                throw Jex7Errors("singular matrix");
            }
            return true;
        } catch (...) {
            minvusage();
            return false;
        }
    });
    trimwork();
    if (status != 0) return statusError;
    printout("\n");
    return statusDone;
}
