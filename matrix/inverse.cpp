#include "matrix/inverse.h"

#include <cmath>
#include <cstdlib>

#include "core/gauss_jordan.h"
#include "core/matrix.h"
#include "core/vector.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "matrix/frame.h"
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

// The work matrix of minv on a worker thread (n x n, from 1), kept for the thread's life.
Matrix<double>& workermatrix(int n) {
    thread_local Matrix<double> work;
    if (work.rows() != n || work.cols() != n || !work.hasStorage()) work.resize(n, n);
    return work;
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
    if (cls != 'a' || !bank) {
        usage();
        droprest(in, cls);
        return false;
    }
    const float year = readyear(in, cls);
    droprest(in, cls);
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

int linvcmd(DataBank* db, std::FILE* in) {
    Operand m;
    Range r;
    if (!readinverse(db, in, linvusage, "linv", m, r)) return -1;
    const int n = m.rows < m.cols ? m.rows : m.cols;
    const int status = eachperiod(r, m, " in linv", linvusage, [&](float* a, const JexDate& d) {
        if (leontief(a, n, m.cols) < 0) return true;
        char date[JexDate::textSize];
        printout("Singular matrix in %s.\r\n", d.print(date));
        linvusage();
        return false;  // the half-eliminated table never reaches the file
    });
    if (status != 0) return -1;
    printout("\n");
    return 0;
}

int minvcmd(DataBank* db, std::FILE* in) {
    Operand m;
    Range r;
    if (!readinverse(db, in, minvusage, "minv", m, r)) return -1;
    const int n = m.rows < m.cols ? m.rows : m.cols;
    Matrix<double> commandWork(n, n);
    if (!commandWork.hasStorage()) return -1;
    const int status = eachperiod(r, m, " in minv", minvusage, [&](float* a, const JexDate&) {
        // A period computed on a worker thread works in that thread's own matrix.
        platform::WorkerRecord* worker = platform::workerRecord();
        Matrix<double>& work = worker ? workermatrix(n) : commandWork;
        if (!work.hasStorage()) {
            worker->neededUser = true;  // no room here: the period is done on the program's thread
            return false;
        }
        try {
            for (int i = 0; i < n; ++i) {
                const float* src = a + static_cast<std::size_t>(i) * m.cols;
                double* dst = work.rowAt(i);
                for (int j = 0; j < n; ++j) dst[j] = src[j];
            }
            // A decomposition whose pivot vanishes would stand a tiny number in for it and give
            // an "inverse" of huge values: refuse the matrix as singular instead.
            bool singular = false;
            work.invert(&singular);
            if (singular) {
                printout("\nError:  singular matrix in routine ludcmp.\n");
                throw Jex7Errors("singular matrix");
            }
            for (int i = 0; i < n; ++i) {
                const double* src = work.rowAt(i);
                float* dst = a + static_cast<std::size_t>(i) * m.cols;
                for (int j = 0; j < n; ++j) dst[j] = static_cast<float>(src[j]);
            }
            return true;
        } catch (...) {
            minvusage();
            return false;
        }
    });
    if (status != 0) return -1;
    printout("\n");
    return 0;
}
