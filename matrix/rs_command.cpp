// The rs command: create, formagg and the data subcommands. Every data subcommand runs in
// one frame: it checks that a key was read, stores the default bank's loaded element, reads
// its scheme numbers and operand names, finds every operand, tests every concordance its
// routine reads, and only then loads, computes and writes period by period.
#include "matrix/rs_command.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <memory>
#include <string>

#include "banks/slots.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "core/workers.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "matrix/frame.h"
#include "matrix/resector.h"
#include "platform/memory.h"
#include "platform/worker.h"
#include "vam/element_access.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

using namespace mframe;

namespace {

const char* const createUsage =
    "ReSector Syntax:  rs create <filename> [<Number of Columns> <Maximum Number of Sectors>]\n";
const char* const formaggUsage = "ReSector Syntax:  rs formagg <Number From> <Number To>\n";

bool nametoken(int cls) { return cls == wordToken || cls == quotedToken; }
bool ended(int cls) { return cls == lineEnd || cls == inputEnd; }

// ---- create and formagg ----

CommandStatus rscreate(std::FILE* in) {
    char token[fileNameSize];
    int cls = readfilename(token, in, sizeof token);
    if (ended(cls)) {
        printout("%s", createUsage);
        return statusDone;
    }
    if (!nametoken(cls)) {
        printout("Error:  in rs create command, invalid <filename>\n");
        printout("%s", createUsage);
        droprest(in, cls);
        return statusError;
    }
    const std::string file = token;
    int columns = rsDefaultColumns(), maxLines = rsDefaultMaxSectors();
    cls = gettoken(token, in, 0, tokenSize);
    if (!ended(cls)) {
        const double c = cls == numberToken ? textvalue(token) : 0;
        if (cls != numberToken || c < 1 || c > ReSector::maxColumns) {
            printout("Error:  in rs create command, invalid <Number of Columns> argument\n");
            printout("%s", createUsage);
            droprest(in, cls);
            return statusError;
        }
        columns = static_cast<int>(c);
        cls = gettoken(token, in, 0, tokenSize);
        if (!ended(cls)) {
            const double m = cls == numberToken ? textvalue(token) : 0;
            if (cls != numberToken || m < 1 || m > 1e8) {
                printout("Error:  in rs create command, invalid <Maximum Number of Sectors> argument\n");
                printout("%s", createUsage);
                droprest(in, cls);
                return statusError;
            }
            maxLines = static_cast<int>(m);
        }
    }
    droprest(in, cls);
    try {
        reSector.reset();
        return reSector.readKeyFile(file.c_str(), columns, maxLines) == 0 ? statusDone : statusError;
    } catch (const std::exception&) {
        printout("\nError:  cannot create new resector object.\n");
        reSector.reset();
        return statusError;
    }
}

CommandStatus rsformagg(std::FILE* in) {
    char token[tokenSize];
    if (!reSector.isCreated()) {
        printout("\nError:  in rs formagg, a Resector object first must be formed with the rs create command:\n");
        printout("%s", createUsage);
        droprest(in, gettoken(token, in, 0, tokenSize));
        return statusError;
    }
    int schemes[2] = {0, 0};
    int cls = 0;
    for (int k = 0; k < 2; ++k) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken) {
            printout(k == 0 ? "Error:  in rs formagg command, invalid <NFrom> argument.\n"
                            : "Error:  in rs formagg command, invalid <Nto> argument.\n");
            printout("%s", formaggUsage);
            droprest(in, cls);
            return statusError;
        }
        if (!readintoftext(token, schemes[k])) {
            droprest(in, cls);
            return statusError;
        }
    }
    droprest(in, cls);
    try {
        if (reSector.formConcordance(schemes[0], schemes[1]) == 0) return statusDone;
    } catch (const std::exception&) {
    }
    printout("\nError:  in rs formagg, cannot form resector aggregation.\n");
    return statusError;
}

// ---- the data subcommands ----

// Operand kinds: a vector ('v' or 'l'), a full matrix, a full or packed matrix.
enum Kind { vectorKind, fullKind, anyMatrixKind };

struct Member {
    const char* word;
    int schemeCount;
    const char* schemeArg[4];
    const char* schemeUsage[4];  // printed with an invalid scheme token
    const char* rangeUsage;      // printed with a scheme number out of range
    int operandCount;
    const char* operandArg[3];
    const char* operandUsage[3];
    Kind kinds[3];
    int defaultArg;  // the operand (0-based) that must lie in the default Vam bank
    int written;     // the operand written back
};

#define RS "ReSector Syntax:  rs "
const Member aggvectorMember = {
    "aggvector", 2, {"<NFrom>", "<Nto>"},
    {RS "aggvector <Number From> <Number To>\n", RS "aggvector <Number From> <Number To>\n"},
    RS "aggvector <Number From> <Number To>\n", 3,
    {"<Input Vector>", "<Output Vector>", "<Split>"},
    {RS "aggvector <Number From> <Number To> <Input Vector>  <Output Vector>  <Split Vector> \n",
     RS "aggvector <Number From> <Number To> <Input Vector>  <Output Vector>  <Split Vector> \n",
     RS "aggvector <Number From> <Number To> <Input Vector>  <Output Vector>  <Split Vector> \n"},
    {vectorKind, vectorKind, vectorKind}, 1, 1};
const Member crossaggvectorMember = {
    "crossaggvector", 3, {"<NFrom>", "<Nto>", "<Nbetween>"},
    {RS "crossaggvector <Number From> <Number To>\n",
     RS "crossaggvector <Number From> <Number To> <Number InBetween>\n",
     RS "crossaggvector <Number From> <Number To> <Number InBetween>\n"},
    RS "crossaggvector <Number From> <Number To> <Number In Between>\n", 3,
    {"<Input Vector>", "<Output Vector>", "<Split>"},
    {RS "crossaggvector <Number From> <Number To> <Number In Between> <Input Vector>  <Output Vector>  <Split Vector>\n",
     RS "crossaggvector <Number From> <Number To> <Number In Between> <Input Vector><Output Vector>  <Split Vector>\n",
     RS "crossaggvector <Number From> <Number To> <Number In Between> <Input Vector>  <Output Vector>  <Split Vector>\n"},
    {vectorKind, vectorKind, vectorKind}, 1, 1};
const Member ctrlvecMember = {
    "ctrlvec", 2, {"<NFrom>", "<Nto>"},
    {RS "ctrlvec <Number From> <Number To>\n", RS "ctrlvec <Number From> <Number To>\n"},
    RS "ctrlvec <Number From> <Number To>\n", 2, {"<Detailed Vector>", "<Aggregate Vector>"},
    {RS "ctrlvec <Number From> <Number To> <Detailed Vector>  <Aggregate Vector>\n",
     RS "ctrlvec <Number From> <Number To> <Detailed Vector>  <Aggregate Vector>\n"},
    {vectorKind, vectorKind}, 0, 0};
const Member rdctrlvecMember = {
    "rdctrlvec", 2, {"<NFrom>", "<Nto>"},
    {RS "rdctrlvec <Number From> <Number To>\n", RS "rdctrlvec <Number From> <Number To>\n"},
    RS "rdctrlvec <Number From> <Number To>\n", 2, {"<Detailed Vector>", "<Aggregate Vector>"},
    {RS "rdctrlvec <Number From> <Number To> <Detailed Vector>  <Aggregate Vector>\n",
     RS "rdctrlvec <Number From> <Number To> <Detailed Vector>  <Aggregate Vector>\n"},
    {vectorKind, vectorKind}, 0, 0};
const Member aggmatrowsMember = {
    "aggmatrows", 2, {"<NFrom>", "<Nto>"},
    {RS "aggmatrows <Number From> <Number To>\n", RS "aggmatrows <Number From> <Number To>\n"},
    RS "aggmatrows <Number From> <Number To>\n", 3,
    {"<Input Matrix>", "<Output Matrix>", "<Split Vector>"},
    {RS "aggmatrows <Number From> <Number To> <Input Matrix>  <Output Matrix>  <Split Vector> \n",
     RS "aggmatrows <Number From> <Number To> <Input Matrix>  <Output Matrix>  <Split Vector> \n",
     RS "aggmatrows <Number From> <Number To> <Input Matrix>  <Output Matrix>  <Split Vector> \n"},
    {anyMatrixKind, fullKind, vectorKind}, 1, 1};
const Member aggmatrixMember = {
    "aggmatrix", 4, {"<NRowFrom>", "<NRowTo>", "<NColumnFrom>", "<NColumnTo>"},
    {RS "aggmatrix <Number Row From> <Number Row To>\n", RS "aggmatrix <Number Row From> <Number Row To>\n",
     RS "aggmatrix <Number Row From> <Number Row To> <Number Column From> <Number Column To>\n",
     RS "aggmatrix <Number Row From> <Number Row To> <Number Column From> <Number Column To>\n"},
    RS "aggmatrix <Number From> <Number To>\n", 2, {"<Input Matrix>", "<Output Matrix>"},
    {RS "aggmatrix <Number From> <Number To> <Input Matrix>  <Output Matrix>\n",
     RS "aggmatrix <Number From> <Number To> <Input Matrix>  <Output Matrix> \n"},
    {fullKind, fullKind}, 1, 1};
const Member ctrlmatrowsMember = {
    "ctrlmatrows", 2, {"<NFrom>", "<Nto>"},
    {RS "ctrlmatrows <Number From> <Number To>\n", RS "ctrlmatrows <Number From> <Number To>\n"},
    RS "ctrlmatrows <Number From> <Number To>\n", 2, {"<Input Matrix>", "<Output Matrix>"},
    {RS "ctrlmatrows <Number From> <Number To> <Input Matrix>  <Output Matrix>\n",
     RS "ctrlmatrows <Number From> <Number To> <Input Matrix>  <Output Matrix>\n"},
    {anyMatrixKind, anyMatrixKind}, 1, 0};
const Member ctrlmatMember = {
    "ctrlmat", 2, {"<NFrom>", "<Nto>"},
    {RS "ctrlmat <Number From> <Number To>\n", RS "ctrlmat <Number From> <Number To>\n"},
    RS "ctrlmat <Number From> <Number To>\n", 2, {"<Input Matrix>", "<Output Matrix>"},
    {RS "ctrlmat <Number From> <Number To> <Input Matrix> <Output Matrix>\n",
     RS "ctrlmat <Number From> <Number To> <Input Matrix> <Output Matrix>\n"},
    {anyMatrixKind, anyMatrixKind}, 1, 0};
const Member crossaggmatrowsMember = {
    "crossaggmatrows", 3, {"<NFrom>", "<Nto>", "<Nbetween>"},
    {RS "crossaggmatrows <Number From> <Number To> <Number In Between>\n",
     RS "crossaggmatrows <Number From> <Number To> <Number In Between>\n",
     RS "crossaggmatrows <Number From> <Number To> <Number InBetween>\n"},
    RS "crossaggmatrows <Number From> <Number To> <Number In Between>\n", 3,
    {"<Input Matrix>", "<Output Matrix>", "<Split Vector>"},
    {RS "crossaggmatrows <Number From> <Number To> <Number In Between> <Input Matrix> <Output Matrix> <Split Vector>\n",
     RS "crossaggmatrows <Number From> <Number To> <Number In Between> <Input Matrix> <Output Matrix> <Split Vector>\n",
     RS "crossaggmatrows <Number From> <Number To> <Number In Between> <Input Matrix>  <Output Matrix>  <Split Vector> \n"},
    {anyMatrixKind, anyMatrixKind, vectorKind}, 1, 1};
#undef RS

const char* const ordinals[3] = {"third", "fourth", "fifth"};

// Work matrices kept from one command to the next, up to a total: a command on the same
// elements again finds its pages touched already (every operand is read whole each period
// before it is used, so nothing of an earlier command is seen).
// (A list: the matrices are never moved over one another, which a matrix reports when the
// shapes differ.)
std::list<Matrix<float>> keptMatrices;
constexpr std::size_t keptMatrixBytes = std::size_t(256) << 20;

std::size_t bytesof(const Matrix<float>& m) {
    return m.hasStorage() ? sizeof(float) * static_cast<std::size_t>(m.rows()) * m.cols() : 0;
}

// A work matrix of rows x columns from 1, not filled: a kept one of that shape, or a new one
// (a large one asks for large pages before its first read touches it).
void sizematrix(Matrix<float>& m, int rows, int cols) {
    for (auto k = keptMatrices.begin(); k != keptMatrices.end(); ++k)
        if (k->rows() == rows && k->cols() == cols && k->firstRow() == 1 && k->firstCol() == 1) {
            m.clear();
            m = std::move(*k);
            keptMatrices.erase(k);
            return;
        }
    m.resize(rows, cols);
    if (m.hasStorage())
        platform::preferLargePages(m.rowAt(0), sizeof(float) * static_cast<std::size_t>(rows) * cols);
}

// Keeps a work matrix for the next command, the oldest kept given up beyond the total.
void keepmatrix(Matrix<float>& m) {
    if (!m.hasStorage() || bytesof(m) > keptMatrixBytes) return;
    keptMatrices.push_back(std::move(m));
    std::size_t total = 0;
    for (const Matrix<float>& k : keptMatrices) total += bytesof(k);
    while (total > keptMatrixBytes) {
        total -= bytesof(keptMatrices.front());
        keptMatrices.pop_front();
    }
}

// The rows of one period of a full matrix, read from its bank a block of rows at a time into a
// block that stays in the cache (a matrix of millions of cells is never held whole).
class FileRows final : public MatrixRows {
public:
    // The element's period of the date; false when the date is not one of the bank's.
    bool open(VamFile* bank, int element, float date) {
        int k = 0;
        if (!bank->periodOf(JexDate(date), k)) return false;
        bank_ = bank;
        rows_ = bank->rowsOf(element);
        cols_ = bank->columnsOf(element);
        start_ = bank->elementPos(element, k);
        blockRows_ = std::max(1, std::min(rows_, static_cast<int>((1 << 16) / std::max(1, cols_))));
        block_.resize(static_cast<std::size_t>(blockRows_) * static_cast<std::size_t>(cols_));
        first_ = 0;
        count_ = 0;
        return true;
    }
    int rows() const override { return rows_; }
    int cols() const override { return cols_; }
    const float* row(int s) override {
        if (s < 1 || s > rows_) return nullptr;
        if (s < first_ || s >= first_ + count_) {
            first_ = s;
            count_ = std::min(blockRows_, rows_ - s + 1);
            if (!readfloatsat(bank_->file(), start_ + 4LL * (s - 1) * cols_, block_.data(),
                              static_cast<long>(count_) * cols_)) {
                count_ = 0;
                return nullptr;
            }
        }
        return block_.data() + static_cast<std::size_t>(s - first_) * static_cast<std::size_t>(cols_);
    }

private:
    VamFile* bank_ = nullptr;
    int rows_ = 0, cols_ = 0, blockRows_ = 1;
    long long start_ = 0;
    int first_ = 0, count_ = 0;
    std::vector<float> block_;
};

// One operand of a data subcommand: where it lives, and its work copy for one period.
struct Work {
    VamFile* bank = nullptr;
    std::string name;
    int index = -1;
    char type = 0;
    std::string packedFile;
    Vector<float> v;
    Matrix<float> m;
    Pmatrix p;
    // A full matrix read a block of rows at a time as the routine goes, instead of into m.
    bool streamed = false;
    FileRows rows;
    bool packed() const { return type == 'p'; }
    bool vector() const { return type != 'm' && type != 'p'; }
    // The same operand, with work copies of the same shape (not packed).
    void copyof(const Work& w) {
        bank = w.bank;
        name = w.name;
        index = w.index;
        type = w.type;
        streamed = w.streamed;
        v = w.v;
        if (w.m.hasStorage()) sizematrix(m, w.m.rows(), w.m.cols());
    }
};

// The bank and element of an operand name, with the frame's messages; false after one.
bool resolve(const Member& mb, int k, const char* typed, Work& w) {
    const bool matrixMember = mb.kinds[0] != vectorKind;
    const bool wantsMatrix = mb.kinds[k] != vectorKind;
    std::string name = typed;
    int slot = defaultVamBank;
    const bool lettered = std::strlen(typed) >= 3 && typed[1] == '.';
    if (lettered) {
        const char c = typed[0];
        if (c < 'a' || c > 'z') {
            printout("Error:  In rs %s, %s does not name a bank slot a to z.\n", mb.word, typed);
            return false;
        }
        slot = c - 'a';
        name = typed + 2;
        if (k == mb.defaultArg && slot != defaultVamBank) {
            printout("Error:  In rs %s, %s argument must be a %s in the default vam bank.\n", mb.word,
                     ordinals[k], wantsMatrix ? "matrix" : "vector");
            return false;
        }
    } else if (slot < 0 || slot >= workspaceSlot) {
        printout("Error:  In rs %s, no default vam bank is set for %s.\n", mb.word, typed);
        return false;
    }
    if (!bankSlots[slot]) {
        printout("Error:  No banks loaded in slot %c\r\n", 'a' + slot);
        return false;
    }
    VamFile* bank = vamof(bankSlots[slot]);
    const int i = bank ? bank->findser(name.c_str()) : -1;
    if (i < 0) {
        const bool saysMatrix = matrixMember && k == 1;
        printout("\nError:  in rs %s, cannot find %s %s.\n", mb.word, saysMatrix ? "matrix" : "vector",
                 name.c_str());
        return false;
    }
    const char type = bank->eltype(i);
    const bool ok = mb.kinds[k] == vectorKind ? (type != 'm' && type != 'p')
                    : mb.kinds[k] == fullKind ? type == 'm'
                                              : (type == 'm' || type == 'p');
    if (!ok) {
        printout("Error:  In rs %s, %s argument must be a %s\n", mb.word, ordinals[k],
                 wantsMatrix ? "matrix" : "vector");
        return false;
    }
    w.bank = bank;
    w.name = bank->nameOf(i);
    w.index = i;
    w.type = type;
    if (type == 'p') {
        const char* file = bank->packedFileName(bank->lagsOf(i));
        w.packedFile = file ? file : "";
    }
    return true;
}

// The concordance from F to T is formed; else the mapping message and the usage.
bool mapped(const char* word, int F, int T, const char* usage) {
    if (reSector.countMapped(F, T) >= 0) return true;
    printout("Error:  In rs %s, no mapping established from %d sectors to %d sectors.\n", word, F, T);
    printout("%s", usage);
    return false;
}

void loadingfailure(const char* word, const JexDate& d) {
    const char* format = d.frequency == 1   ? "Error:  In rs %s, trouble loading data in period %4f\n"
                         : d.frequency == 4 ? "Error:  In rs %s, trouble loading data in period %6.1f\n"
                                            : "Error:  In rs %s, trouble loading data in period %8.3f\n";
    printout(format, word, static_cast<double>(d.toFloat()));
}

void calculating(const JexDate& d) {
    char date[JexDate::textSize];
    printout("Calculating %s.\n", d.print(date));
}

int readwork(Work& w, float date, int expectRows, int expectCols) {
    // A streamed matrix is only placed at its period here; a date outside its bank is
    // refused by the ordinary read with its message.
    if (w.streamed && w.rows.open(w.bank, w.index, date)) return 0;
    if (w.vector()) return readvector(w.v, w.bank, w.name.c_str(), date);
    if (w.packed()) {
        // declared from the element: its shape must be the one the routine works on
        if (expectRows > 0 && w.p.rows() != expectRows) return -1;
        if (expectCols > 0 && w.p.cols() != expectCols) return -1;
        return w.p.load(w.packedFile.c_str(), date);
    }
    return readmatrix(w.m, w.bank, w.name.c_str(), date);
}

int writework(Work& w, float date) {
    if (w.vector()) return writevector(w.v, w.bank, w.name.c_str(), date);
    if (w.packed()) return w.p.store(w.packedFile.c_str(), date);
    return writematrix(w.m, w.bank, w.name.c_str(), date);
}

// The member's routine on one period's operands: 0, or nonzero after its messages.
int routine(const Member& mb, const int scheme[4], Work* w, const JexDate& d) {
    const int F = scheme[0], T = scheme[1], B = scheme[2];
    Work &a = w[0], &b = w[1], &c = w[2];
    if (&mb == &aggvectorMember) return reSector.AggVector(F, T, a.v, b.v, c.v);
    if (&mb == &crossaggvectorMember) return reSector.CrossAggVector(F, T, B, a.v, b.v, c.v);
    if (&mb == &ctrlvecMember) {
        const int status = reSector.CtrlVec(F, T, a.v, b.v);
        if (status != 0) printout("\nError:  In rs ctrlvec command.\n");
        return status;
    }
    if (&mb == &rdctrlvecMember) return reSector.RdCtrlVec(F, T, a.v, b.v);
    if (&mb == &aggmatrowsMember)
        return a.packed() ? reSector.AggMatRows(F, T, a.p, b.m, c.v) : reSector.AggMatRows(F, T, a.m, b.m, c.v);
    if (&mb == &aggmatrixMember)
        return a.streamed ? reSector.aggMatrix(scheme[0], scheme[1], scheme[2], scheme[3], a.rows, b.m)
                          : reSector.aggMatrix(scheme[0], scheme[1], scheme[2], scheme[3], a.m, b.m);
    if (&mb == &ctrlmatrowsMember)
        return a.packed() ? reSector.CtrlMatRows(F, T, a.p, b.p) : reSector.CtrlMatRows(F, T, a.m, b.m, d);
    if (&mb == &ctrlmatMember) return a.packed() ? reSector.CtrlMat(F, T, a.p, b.p) : reSector.CtrlMat(F, T, a.m, b.m);
    return reSector.CrossAggMatRows(F, T, B, a.m, b.m, c.v);
}

// What a data subcommand's line names: its scheme numbers and its operands.
struct DataArgs {
    int scheme[4] = {0, 0, 0, 0};
    std::string names[3];
};

// Reads the scheme numbers and the operand names, and drops the rest of the line; false
// after the message and the usage.
bool readdataargs(const Member& mb, std::FILE* in, DataArgs& args) {
    char token[tokenSize];
    int cls = 0;
    for (int k = 0; k < mb.schemeCount; ++k) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken) {
            printout("Error:  in rs %s command, invalid %s argument.\n", mb.word, mb.schemeArg[k]);
            printout("%s", mb.schemeUsage[k]);
            droprest(in, cls);
            return false;
        }
        const double v = textvalue(token);
        if (!(v >= 1 && v <= rsDefaultMaxSectors())) {
            printout("Error:  in rs %s command, argument is out of range.\n", mb.word);
            printout("%s", mb.rangeUsage);
            droprest(in, cls);
            return false;
        }
        args.scheme[k] = static_cast<int>(v);
    }
    for (int k = 0; k < mb.operandCount; ++k) {
        cls = gettoken(token, in, 0, tokenSize);
        if (!nametoken(cls)) {
            printout("Error:  in rs %s command, invalid %s argument.\n", mb.word, mb.operandArg[k]);
            printout("%s", mb.operandUsage[k]);
            droprest(in, cls);
            return false;
        }
        args.names[k] = token;
    }
    droprest(in, cls);
    return true;
}

// Finds every operand and refuses the combinations the routines do not take; false after
// the message.
bool findoperands(const Member& mb, const DataArgs& args, Work work[3]) {
    for (int k = 0; k < mb.operandCount; ++k)
        if (!resolve(mb, k, args.names[k].c_str(), work[k])) return false;
    const bool twoMatrices = mb.kinds[0] != vectorKind && mb.kinds[1] == anyMatrixKind;
    if (twoMatrices && work[0].packed() != work[1].packed()) {
        printout("Error:  In rs %s, both matrices either must be full or packed.\n", mb.word);
        return false;
    }
    if (&mb == &crossaggmatrowsMember && work[0].packed()) {
        printout("Error:  In rs %s, packed matrices currently not supported.\n", mb.word);
        return false;
    }
    return true;
}

// One data subcommand's run: its scheme numbers, its operands and their work copies, and
// the shapes a packed operand must have in every period.
struct DataRun {
    const Member& mb;
    const int* scheme;
    Work* work;
    int expectRows[3] = {0, 0, 0}, expectCols[3] = {0, 0, 0};

    // Sizes the work operands as the routine expects them (a read of an element of other
    // dimensions then fails) and declares the packed ones; false when a declaration failed.
    bool sizeoperands() {
        const int F = scheme[0], T = scheme[1], B = scheme[2];
        auto sizevector = [](Work& w, int n) { w.v = Vector<float>(n, 1); };
        auto sizeoperand = [](Work& w, int rows, int cols = 0) {
            const int r = rows > 0 ? rows : w.bank->rowsOf(w.index);
            sizematrix(w.m, r, cols > 0 ? cols : w.bank->columnsOf(w.index));
        };
        auto declare = [](Work& w) { return w.p.declare(w.bank, w.name.c_str(), w.packedFile.c_str()); };
        const bool square = &mb == &ctrlmatMember;  // rows and columns are both sectors
        if (mb.kinds[0] == vectorKind) {
            const int sizes[3] = {F, T, &mb == &crossaggvectorMember ? B : T};
            for (int k = 0; k < mb.operandCount; ++k) sizevector(work[k], sizes[k]);
        } else if (&mb == &aggmatrowsMember) {
            if (work[0].packed()) {
                if (declare(work[0]) != 0) return false;
            } else {
                sizeoperand(work[0], 0);
            }
            sizeoperand(work[1], 0);
            sizevector(work[2], T);
        } else if (&mb == &aggmatrixMember) {
            // The input is read a block of rows at a time when it has every row the routine
            // asks for (else the routine's tested access of the matrix reports the bad row).
            work[0].streamed = work[0].bank->rowsOf(work[0].index) >= scheme[0];
            if (!work[0].streamed) sizeoperand(work[0], 0);
            sizeoperand(work[1], 0);
        } else if (&mb == &crossaggmatrowsMember) {
            sizeoperand(work[0], F);
            sizeoperand(work[1], T);
            sizevector(work[2], B);
        } else {  // ctrlmatrows, ctrlmat: D rows and A rows
            for (int k = 0; k < 2; ++k) {
                if (work[k].packed()) {
                    if (declare(work[k]) != 0) return false;
                    expectRows[k] = scheme[k];
                    if (square) expectCols[k] = scheme[k];
                } else {
                    sizeoperand(work[k], scheme[k], square ? scheme[k] : 0);
                }
            }
        }
        return true;
    }

    // Every concordance the routine reads is formed; else false after the message.
    bool concordancesformed() const {
        const int F = scheme[0], T = scheme[1], B = scheme[2];
        const char* rowUsage = "ReSector Syntax:  rs formagg <Number Row From> <Number Row To>\n";
        const char* columnUsage =
            "ReSector Syntax:  rs formagg <Number Row From> <Number Row To> <Number Column From> <Number Column To>\n";
        if (&mb == &crossaggvectorMember)
            return mapped("crossagvector", F, B, formaggUsage) && mapped("crossagvector", B, T, formaggUsage) &&
                   mapped("crossagvector", F, T, formaggUsage) && mapped("crossagvector", B, F, formaggUsage);
        if (&mb == &crossaggmatrowsMember)
            return mapped(mb.word, F, B, formaggUsage) && mapped(mb.word, B, T, formaggUsage);
        if (&mb == &aggmatrixMember)
            return mapped(mb.word, scheme[0], scheme[1], rowUsage) &&
                   mapped(mb.word, scheme[2], scheme[3], columnUsage);
        if (mb.defaultArg == 0 || &mb == &ctrlmatrowsMember || &mb == &ctrlmatMember)
            // control members: D to A, and A to D that their routines walk
            return mapped(mb.word, F, T, formaggUsage) && mapped(mb.word, T, F, formaggUsage);
        return mapped(mb.word, F, T, formaggUsage);
    }

    // One period, all of it on the program's thread.
    bool step(const JexDate& d) {
        if (addPrint == 1) calculating(d);
        const float date = d.toFloat();
        for (int k = 0; k < mb.operandCount; ++k)
            if (readwork(work[k], date, expectRows[k], expectCols[k]) != 0) {
                loadingfailure(mb.word, d);
                return false;
            }
        const int status = routine(mb, scheme, work, d);
        if (status == -2) loadingfailure(mb.word, d);  // a streamed row could not be read
        return status == 0 && writework(work[mb.written], date) == 0;
    }

    // How the periods are shared out: side by side when the work is worth it and nothing
    // is packed.
    workers::Plan plan(int n) const {
        bool packed = false;
        std::size_t bytes = 0;
        for (int k = 0; k < mb.operandCount; ++k) {
            packed = packed || work[k].packed();
            bytes += sizeof(float) * (work[k].streamed ? std::size_t(1) << 16
                                      : static_cast<std::size_t>(work[k].vector() ? work[k].v.count()
                                                                                 : work[k].m.rows() * work[k].m.cols()));
        }
        return packed ? workers::Plan{} : workers::plan(n, bytes);
    }

    // The periods side by side: each reads its own operands' period (what stood in the
    // banks before the command: every period writes only itself) and computes in its slot's
    // copies; the program's thread prints and writes them in their order.
    CommandStatus sidebyside(const Range& range, const workers::Plan& plan,
                             std::vector<std::unique_ptr<std::array<Work, 3>>>& slots) {
        for (int k = 0; k < plan.slots; ++k) slots.push_back(std::make_unique<std::array<Work, 3>>());
        std::vector<int> outcome(slots.size());  // 0 computed, 1 a read failed, 2 the routine failed
        for (auto& s : slots)
            for (int k = 0; k < mb.operandCount; ++k) (*s)[k].copyof(work[k]);
        CommandStatus status = statusDone;
        workers::ordered(
            plan, periodcount(range),
            [&](int k, int slot) {
                const JexDate d = range.first + k;
                Work* w = slots[static_cast<std::size_t>(slot)]->data();
                int& result = outcome[static_cast<std::size_t>(slot)];
                result = 0;
                for (int j = 0; j < mb.operandCount; ++j)
                    if (readwork(w[j], d.toFloat(), expectRows[j], expectCols[j]) != 0) {
                        result = 1;
                        return;
                    }
                const int status = routine(mb, scheme, w, d);
                if (status != 0) result = status == -2 ? 1 : 2;
            },
            [&](int k, int slot, const platform::WorkerRecord& record) {
                const JexDate d = range.first + k;
                if (record.neededUser) {
                    if (step(d)) return true;
                    status = statusError;
                    return false;
                }
                if (addPrint == 1) calculating(d);
                replayprinted(record);
                platform::raiseFloatFlags(record);
                const int result = outcome[static_cast<std::size_t>(slot)];
                if (result == 1) loadingfailure(mb.word, d);
                if (result == 0 && writework((*slots[static_cast<std::size_t>(slot)])[mb.written], d.toFloat()) == 0)
                    return true;
                status = statusError;
                return false;
            });
        return status;
    }

    // Every period of the range: statusDone, or statusError where the one-after-the-other run
    // stops.
    CommandStatus periods(const Range& range, std::vector<std::unique_ptr<std::array<Work, 3>>>& slots) {
        if (range.empty()) return statusDone;
        const workers::Plan shares = plan(periodcount(range));
        if (shares.parallel()) return sidebyside(range, shares, slots);
        for (JexDate d = range.first; d <= range.last; d = d + 1)
            if (!step(d)) return statusError;
        return statusDone;
    }
};

CommandStatus datacommand(const Member& mb, std::FILE* in) {
    if (!reSector.isCreated()) {
        char token[tokenSize];
        printout("\nError:  in rs %s, a Resector object first must be formed with the rs create command:\n",
                 mb.word);
        printout("%s", createUsage);
        droprest(in, gettoken(token, in, 0, tokenSize));
        return statusError;
    }
    if (defaultVamBank >= 0 && defaultVamBank < workspaceSlot) storefirst(vamof(bankSlots[defaultVamBank]));
    DataArgs args;
    if (!readdataargs(mb, in, args)) return statusError;

    Work work[3];
    // the periods' copies when they run side by side
    std::vector<std::unique_ptr<std::array<Work, 3>>> slots;
    struct Keeper {
        Work* work;
        std::vector<std::unique_ptr<std::array<Work, 3>>>& slots;
        ~Keeper() {
            for (int k = 0; k < 3; ++k) keepmatrix(work[k].m);
            for (auto& s : slots)
                for (Work& w : *s) keepmatrix(w.m);
        }
    } keeper{work, slots};
    if (!findoperands(mb, args, work)) return statusError;
    Range range = fdaterange();
    for (int k = 0; k < mb.operandCount; ++k) clip(range, *work[k].bank);

    DataRun run{mb, args.scheme, work};
    try {
        if (!run.sizeoperands() || !run.concordancesformed()) return statusError;
        return run.periods(range, slots);
    } catch (const Jex7Errors&) {
    } catch (const std::exception&) {
    }
    printout(&mb == &aggmatrixMember ? "\nError:  cannot form resector aggmatrix.\n"
                                     : "\nError:  cannot form resector aggregation.\n");
    return statusError;
}

// The data subcommands in the order of the tests.
const Member* const members[] = {&aggvectorMember,  &ctrlvecMember,    &rdctrlvecMember,
                                 &crossaggvectorMember, &aggmatrowsMember, &aggmatrixMember,
                                 &ctrlmatrowsMember, &ctrlmatMember,   &crossaggmatrowsMember};

}  // namespace

std::vector<const char*> rssubcommands() {
    std::vector<const char*> words = {"create", "formagg"};
    for (const Member* mb : members) words.push_back(mb->word);
    return words;
}

CommandStatus rscmd(std::FILE* in) {
    char token[tokenSize];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls != wordToken) {
        printout("\nError:  \"%s\" is not a valid argument.\n", ended(cls) ? "" : token);
        droprest(in, cls);
        return statusError;
    }
    try {
        if (std::strcmp(token, "create") == 0) return rscreate(in);
        if (std::strcmp(token, "formagg") == 0) return rsformagg(in);
        for (const Member* mb : members)
            if (std::strcmp(token, mb->word) == 0) return datacommand(*mb, in);
    } catch (...) {
        printout("\nError:  trouble with ReSector command.\n");
        return statusError;
    }
    printout("\nError:  \"%s\" is not a valid argument in resector.\n", token);
    droprest(in, cls);
    return statusError;
}
