#include "matrix/arith.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/float_product.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "matrix/frame.h"
#include "platform/memory.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

namespace {

void mtransusage() {
    printout("Usage: mtrans <destination>  <source>  [yr]\r\n");
    printout("where <destination> and <source> are matrix names for the transposition, and\r\n");
    printout("      yr is the year for copy. Default copy range is specified by fdates.\r\n");
}

void maddusage() {
    printout("Usage: madd <result matrix> = <term1 matrix> + <term2 matrix> [yr]\r\n");
    printout("Or   : madd <result matrix> = <term1 matrix> - <term2 matrix> [yr]\r\n");
    printout("where yr is the year for copy. Default copy range is specified by fdates.\r\n");
}

void mmultusage() {
    printout("Usage: mmult <result> = <term1> * <term2> [yr] for standard matrix multiplication\r\n");
    printout("Or   : mmult <result> = <term1> ' <term2> [yr] to transpose term1 before multiplying\r\n");
    printout("Or   : mmult <result> = <term1> & <term2> [yr] for element-by-element multiplication\r\n");
    printout("Or   : mmult <result> = <term1> / <term2> [yr] for element-by-element division\r\n");
    printout("where yr is the year for copy. Default copy range is specified by fdates.\r\n");
}

// A matrix operand that is found, of kind 'm'; false after the command's message.
bool findmatrix(VamFile* bank, const char* name, Operand& op, const char* word) {
    if (!lookup(bank, name, true, op) || !op.matrix()) {
        printout("\r\nNo such matrix as %s\r\n", name);
        return false;
    }
    if (op.type == 'p') {
        printout("%s does not work with packed matrices.\r\n", word);
        return false;
    }
    return true;
}

// Loads one period of the operand into a work table (its room kept from period to period);
// false after the box.
bool loadcopy(const Operand& op, const JexDate& d, const char* where, std::vector<float>& work) {
    const float* t = loadperiod(op, d, where);
    if (!t) return false;
    work.assign(t, t + static_cast<std::size_t>(op.rows) * op.cols);
    return true;
}

// The tables of a product read straight from the files, kept from one command to the next
// (their pages touched already) up to a size: the left term's period and the result's.
platform::FloatTable keptLeft, keptResult;
constexpr std::size_t keptProductFloats = std::size_t(16) << 20;  // 64 MB each

void trimproducttables() {
    for (platform::FloatTable* t : {&keptLeft, &keptResult})
        if (t->capacity() > keptProductFloats) *t = platform::FloatTable();
}

// The rows of a left term's period read from its file a block at a time, into room kept from
// one product to the next.
struct FileRows : floatproduct::RightOperand::LeftRows {
    std::FILE* file = nullptr;
    long long at = 0;
    std::size_t cols = 0;
    const float* rows(int i0, int count) override {
        thread_local std::vector<float> block;
        block.resize(static_cast<std::size_t>(count) * cols);
        if (!readfloatsat(file, at + 4LL * i0 * static_cast<long long>(cols), block.data(),
                          static_cast<long>(block.size())))
            return nullptr;
        return block.data();
    }
};

// Reads the right term's period from its file into the product's panels, 64 KB of rows at a
// time; false when a read fails.
bool readright(const Operand& op, const JexDate& d, floatproduct::RightOperand& right) {
    int k = 0;
    if (!op.bank->periodOf(JexDate(d.toFloat()), k)) return false;
    const long long at = op.bank->elementPos(op.index, k);
    const std::size_t cols = static_cast<std::size_t>(op.cols);
    const int block = std::max<int>(1, static_cast<int>((std::size_t(64) << 10) / cols));
    thread_local std::vector<float> rows;
    rows.resize(static_cast<std::size_t>(std::min(block, op.rows)) * cols);
    for (int k0 = 0; k0 < op.rows; k0 += block) {
        const int count = std::min(block, op.rows - k0);
        if (!readfloatsat(op.bank->file(), at + 4LL * k0 * static_cast<long long>(cols), rows.data(),
                          static_cast<long>(count * cols)))
            return false;
        right.rows(k0, count, rows.data(), cols);
    }
    return true;
}

}  // namespace

CommandStatus mtranscmd(DataBank* db, std::FILE* in) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    char dname[tokenSize], sname[tokenSize];
    int cls = gettoken(dname, in, 0, tokenSize);
    if (cls == wordToken) cls = gettoken(sname, in, 0, tokenSize);
    if (cls != wordToken || !bank) {
        mtransusage();
        droprest(in, cls);
        return statusError;
    }
    float year = 0;
    if (!readyear(in, cls, year)) return statusError;
    Operand s, t;
    if (!findmatrix(bank, sname, s, "mtrans") || !findmatrix(bank, dname, t, "mtrans")) return statusError;
    if (t.rows < s.cols || t.cols < s.rows) {
        printout("Destination not big enough for transpose of source.\r\n");
        mtransusage();
        return statusError;
    }
    Range r = rangefor(year);
    clip(r, *s.bank);
    clip(r, *t.bank);
    if (r.empty()) return statusDone;
    std::vector<float> work;
    for (JexDate d = r.first; d <= r.last; d = d + 1) {
        if (!loadcopy(s, d, " in mtrans", work)) {
            mtransusage();
            return statusError;
        }
        float* out = loadperiod(t, d, " for destination matrix in mtrans");
        if (!out) {
            mtransusage();
            return statusError;
        }
        for (int i = 0; i < s.rows; ++i)
            for (int j = 0; j < s.cols; ++j)
                out[static_cast<std::size_t>(j) * t.cols + i] = work[static_cast<std::size_t>(i) * s.cols + j];
        if (storeperiod(t) != 0) return statusError;
    }
    return statusDone;
}

CommandStatus maddcmd(DataBank* db, std::FILE* in) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    char rname[tokenSize], n1[tokenSize], n2[tokenSize], op[tokenSize], token[tokenSize];
    int cls = gettoken(rname, in, 0, tokenSize);
    if (cls != wordToken || !bank) {
        maddusage();
        droprest(in, cls);
        return statusError;
    }
    int errors = 0;
    cls = gettoken(token, in, 0, tokenSize);
    if (std::strcmp(token, "=") != 0) {
        printout("No = in madd command. One supplied.\r\n");
        ungettoken();
    }
    if (gettoken(n1, in, 0, tokenSize) != wordToken) {
        printout("Improper Term1 name in madd command.\r\n");
        ++errors;
    }
    cls = gettoken(op, in, 0, tokenSize);
    if (std::strcmp(op, "+") != 0 && std::strcmp(op, "-") != 0) {
        printout("Improper operator %s in madd command. Should be + or -.\r\n", op);
        ++errors;
    }
    cls = gettoken(n2, in, 0, tokenSize);
    if (cls != wordToken) {
        printout("Improper Term2 name in madd command.\r\n");
        ++errors;
    }
    float year = 0;
    if (!readyear(in, cls, year)) return statusError;
    if (errors > 0) {
        maddusage();
        return statusError;
    }
    Operand a, b, res;
    if (!findmatrix(bank, n1, a, "madd") || !findmatrix(bank, n2, b, "madd") ||
        !findmatrix(bank, rname, res, "madd"))
        return statusError;
    if (a.rows != b.rows || a.cols != b.cols) {
        printout("The two right side matrices must have the same dimension.\r\n");
        return statusError;
    }
    if (res.rows < a.rows || res.cols < a.cols) {
        printout("The left side matrix must be big enough to hold the result.\r\n");
        return statusError;
    }
    Range r = rangefor(year);
    clip(r, *a.bank);
    clip(r, *b.bank);
    clip(r, *res.bank);
    if (r.empty()) return statusDone;
    const bool minus = op[0] == '-';
    std::vector<float> t1, t2;
    for (JexDate d = r.first; d <= r.last; d = d + 1) {
        if (!loadcopy(a, d, " in madd for term1", t1) || !loadcopy(b, d, " in madd for term2", t2)) {
            maddusage();
            return statusError;
        }
        float* out = loadperiod(res, d, " in madd for result matrix");
        if (!out) {
            maddusage();
            return statusError;
        }
        for (int i = 0; i < a.rows; ++i)
            for (int j = 0; j < a.cols; ++j) {
                const std::size_t k = static_cast<std::size_t>(i) * a.cols + j;
                out[static_cast<std::size_t>(i) * res.cols + j] = minus ? t1[k] - t2[k] : t1[k] + t2[k];
            }
        if (storeperiod(res) != 0) return statusError;
    }
    return statusDone;
}

namespace {

// One term of mmult: a matrix or a number.
struct Term {
    bool number = false;
    float value = 0;
    Operand op;
    int rows = 0, cols = 0;
    std::vector<float> table;
};

// The range of mmult: one year inside every bank, or the f dates cut to all of them.
bool mmultrange(float year, const std::vector<VamFile*>& banks, Range& r) {
    if (year != 0) {
        for (VamFile* b : banks) {
            const float first = static_cast<float>(b->firstJexDate().year);
            const float last = static_cast<float>(b->lastJexDate().year);
            if (static_cast<int>(year) < first || static_cast<int>(year) > last) {
                printout("Error:  in mmult, invalid date has been specified.\r\n");
                return false;
            }
        }
        r = rangefor(year);
        for (VamFile* b : banks) clip(r, *b);
        return true;
    }
    r = fdaterange();
    for (VamFile* b : banks) clip(r, *b);
    if (r.empty()) {
        printout("Error:  in mmult, invalid date range.\r\n");
        return false;
    }
    return true;
}

// One mmult command, "result = term1 op term2" where a term is a matrix or a number: its
// line read step by step, then the product or the cell-by-cell operation period by period.
// Each step returns false after its message.
class MmultCommand {
public:
    MmultCommand(VamFile* bank, std::FILE* in) : bank_(bank), in_(in) {}

    // The result's name, "=" (supplied when missing), the two terms and the operator; false
    // after the messages and the usage.
    bool readline() {
        cls_ = gettoken(rname_, in_, 0, tokenSize);
        if (cls_ != wordToken || !bank_) {
            mmultusage();
            droprest(in_, cls_);
            return false;
        }
        char token[tokenSize];
        cls_ = gettoken(token, in_, 0, tokenSize);
        if (std::strcmp(token, "=") != 0) {
            printout("No = in mmult command. One supplied.\r\n");
            ungettoken();
        }
        int errors = 0;
        readterm(n1_, t1_, "Improper Term1 name in mmult command.\r\n", errors);
        char op[tokenSize];
        cls_ = gettoken(op, in_, 0, tokenSize);
        o_ = op[0];
        if (op[1] != '\0' || !std::strchr("*'/&<>", o_) || o_ == '\0') {
            printout("Improper operator %s in mmult command. Should be * ' / & < or >.\r\n", op);
            ++errors;
        }
        cls_ = readterm(n2_, t2_, "Improper Term2 name in mmult command.\r\n", errors);
        if (errors > 0) {
            droprest(in_, cls_);
            mmultusage();
            return false;
        }
        return true;
    }

    // The result and the terms' matrices in the banks, then the year (else the f dates) and
    // the periods every bank holds.
    bool findoperands() {
        if (!findmatrix(bank_, rname_, res_, "mmult")) {
            droprest(in_, 0);
            return false;
        }
        for (auto* t : {&t1_, &t2_}) {
            if (t->number) continue;
            if (!findmatrix(bank_, t == &t1_ ? n1_ : n2_, t->op, "mmult")) {
                droprest(in_, 0);
                return false;
            }
            t->rows = t->op.rows;
            t->cols = t->op.cols;
        }
        float year = 0;
        if (!readyear(in_, cls_, year)) return false;
        std::vector<VamFile*> banks{res_.bank};
        for (auto* t : {&t1_, &t2_})
            if (!t->number) banks.push_back(t->op.bank);
        return mmultrange(year, banks, range_);
    }

    // A number term takes the shape the other side needs; the shapes must fit the operator
    // and the result.
    bool shapeterms() {
        if (t1_.number && t2_.number) {
            printout("Error:  in mmult, at least one of the RHS arguments must be a matrix; both cannot be scalars.\r\n");
            return false;
        }
        const int R = res_.rows, C = res_.cols;
        if (o_ == '*' || o_ == '\'') {
            if (t1_.number) {
                t1_.rows = R;
                t1_.cols = t2_.rows;
            }
            if (t2_.number) {
                t2_.rows = o_ == '*' ? t1_.cols : t1_.rows;
                t2_.cols = C;
            }
        } else {
            if (t1_.number) {
                t1_.rows = t2_.rows;
                t1_.cols = t2_.cols;
            }
            if (t2_.number) {
                t2_.rows = t1_.rows;
                t2_.cols = t1_.cols;
            }
        }
        const int r1 = t1_.rows, c1 = t1_.cols, r2 = t2_.rows, c2 = t2_.cols;
        const char* mismatch = nullptr;
        const char* small = "The left side matrix must be big enough to hold the result.\r\n";
        if (o_ == '*') {
            if (c1 != r2) mismatch = "The two right side matrices must have compatible dimensions.\r\n";
            else if (r1 > R || c2 > C) mismatch = small;
        } else if (o_ == '\'') {
            if (r1 != r2) mismatch = "The two right side matrices must have compatible dimensions.\r\n";
            else if (c1 > R || c2 > C) mismatch = small;
        } else if (o_ == '/' || o_ == '&') {
            if (r1 != r2 || c1 != c2) mismatch = "The two right side matrices must have the same dimensions.\r\n";
            else if (r1 > R || c2 > C) mismatch = small;
        } else {
            if (r1 != r2 || c1 != c2)
                mismatch = "\nError:  in mmult, the two right side matrices must have the same dimensions.\r\n";
            else if (r1 > R || c2 > C)
                mismatch = "\nError:  In mmult, the left side matrix must be big enough to hold the result.\r\n";
        }
        if (mismatch) {
            printout("%s", mismatch);
            return false;
        }
        for (auto* t : {&t1_, &t2_})
            if (t->number) t->table.assign(static_cast<std::size_t>(t->rows) * t->cols, t->value);
        return true;
    }

    // Every period: the terms copied out, the result loaded, computed and stored (a product
    // straight from the files where it can).
    bool compute() {
        if (range_.empty()) return true;
        for (JexDate d = range_.first; d <= range_.last; d = d + 1) {
            bool done = false;
            if ((o_ == '*' || o_ == '\'') && !directproduct(d, done)) return false;
            if (done) continue;
            if ((!t1_.number && !loadcopy(t1_.op, d, " in mmult for term1", t1_.table)) ||
                (!t2_.number && !loadcopy(t2_.op, d, " in mmult for term2", t2_.table))) {
                mmultusage();
                return false;
            }
            float* out = loadperiod(res_, d, " in mmult for result matrix");
            if (!out) {
                mmultusage();
                return false;
            }
            if (!computeperiod(out)) {
                printout("\nNot enough space.\n");
                drop(res_.bank);
                return false;
            }
            if (storeperiod(res_) != 0) return false;
        }
        return true;
    }

    ~MmultCommand() { trimproducttables(); }

private:
    // A product of one period without loading anything: the left term read a block of rows at
    // a time as the product takes them (for ', whole into its kept table), the right one a
    // block of rows at a time into the product's panels, the result computed in its kept
    // table (read first where the product does not cover it) and stored from there, as the
    // loads, the computation in the loaded result and its store would leave the file. Not
    // taken (done false) where a bank involved has an element loaded (the loads would store or
    // use it), the product's room cannot be had or a read fails: the period then goes the
    // usual way. False only when the product or the store failed (after its message).
    bool directproduct(const JexDate& d, bool& done) {
        done = false;
        if (res_.bank->isLoaded()) return true;
        for (const Term* t : {&t1_, &t2_})
            if (!t->number && t->op.bank->isLoaded()) return true;
        const bool transposed = o_ == '\'';
        const int r1 = t1_.rows, c1 = t1_.cols, c2 = t2_.cols;
        const int m = transposed ? c1 : r1, K = transposed ? r1 : c1;
        floatproduct::RightOperand right(c2, K);
        if (!right.ready()) return true;
        // A left term of *: its rows a block at a time as the product takes them. Of ': its
        // period whole (the product takes its columns).
        const float* a = t1_.table.data();
        FileRows rows;
        const bool streamed = !transposed && !t1_.number;
        if (streamed) {
            int k = 0;
            if (!t1_.op.bank->periodOf(JexDate(d.toFloat()), k)) return true;
            rows.file = t1_.op.bank->file();
            rows.at = t1_.op.bank->elementPos(t1_.op.index, k);
            rows.cols = static_cast<std::size_t>(c1);
        } else if (!t1_.number) {
            keptLeft.reserve(static_cast<std::size_t>(r1) * c1);
            if (!readperiod(t1_.op, d, keptLeft.data())) return true;
            a = keptLeft.data();
        }
        if (t2_.number) right.rows(0, K, t2_.table.data(), static_cast<std::size_t>(c2));
        else if (!readright(t2_.op, d, right)) return true;
        const int R = res_.rows, C = res_.cols;
        keptResult.reserve(static_cast<std::size_t>(R) * C);
        float* out = keptResult.data();
        if ((m < R || c2 < C) && !readperiod(res_, d, out)) return true;
        const int status = streamed ? right.multiply(rows, out, static_cast<std::size_t>(C), m)
                           : right.multiply(a, static_cast<std::size_t>(c1), transposed, out, static_cast<std::size_t>(C), m)
                               ? 0
                               : 1;
        if (status == 2) return true;  // a read failed: the usual way says so
        done = true;
        if (status != 0) {
            printout("\nNot enough space.\n");
            return false;
        }
        return storecomputed(res_, d, out) == 0;
    }

    // A term: a matrix's name, or a number; else its message counts one error.
    int readterm(char* name, Term& t, const char* text, int& errors) {
        const int c = gettoken(name, in_, 0, tokenSize);
        if (c == 'n') {
            t.number = true;
            t.value = static_cast<float>(std::atof(name));
        } else if (c != 'a') {
            printout("%s", text);
            ++errors;
        }
        return c;
    }

    // One period into the loaded result `out`; false when the product found no room.
    bool computeperiod(float* out) {
        const int C = res_.cols;
        const int r1 = t1_.rows, c1 = t1_.cols, c2 = t2_.cols;
        const float* a = t1_.table.data();
        const float* b = t2_.table.data();
        if (o_ == '*' || o_ == '\'') {
            // Each cell's sum runs over k = 1 .. n in order, in double (core/float_product.h).
            const bool transposed = o_ == '\'';
            return floatproduct::multiply(a, static_cast<std::size_t>(c1), transposed, b,
                                          static_cast<std::size_t>(c2), out, static_cast<std::size_t>(C),
                                          transposed ? c1 : r1, c2, transposed ? r1 : c1);
        }
        for (int i = 0; i < r1; ++i)
            for (int j = 0; j < c1; ++j) {
                const float x = a[static_cast<std::size_t>(i) * c1 + j];
                const float y = b[static_cast<std::size_t>(i) * c1 + j];
                float v;
                switch (o_) {
                case '&': v = x * y; break;
                case '/': v = std::fabs(y) > 1e-7f ? x / y : x; break;
                case '<': v = x < y ? x : y; break;
                default: v = x > y ? x : y; break;
                }
                out[static_cast<std::size_t>(i) * C + j] = v;
            }
        return true;
    }

    VamFile* bank_;
    std::FILE* in_;
    int cls_ = 0;
    char rname_[tokenSize], n1_[tokenSize], n2_[tokenSize];
    char o_ = 0;
    Term t1_, t2_;
    Operand res_;
    Range range_;
};

}  // namespace

CommandStatus mmultcmd(DataBank* db, std::FILE* in) {
    VamFile* bank = vamof(db);
    storefirst(bank);
    MmultCommand command(bank, in);
    if (!command.readline() || !command.findoperands() || !command.shapeterms()) return statusError;
    return command.compute() ? statusDone : statusError;
}
