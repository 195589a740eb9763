#include "series/exprplan.h"

#include <algorithm>
#include <cfenv>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "banks/jexbank.h"
#include "banks/slots.h"
#include "series/functions_agg.h"
#include "series/functions_elementwise.h"
#include "series/guarded_lanes.h"
#include "series/lanes.h"
#include "series/rhs.h"
#include "series/rhs_lanes.h"

ExprPlan* exprRecording = nullptr;

namespace {

// Columns of a replay come in whole vectors of the widest lanes, so that every kernel takes
// them in its vector loop; the columns added to fill the last vector repeat one observation
// of the range (the same values, so they raise no flag the observations lack).
constexpr int laneColumns = 16;
// At most this many representatives of the observations outside the range; past it a
// replay computes every observation.
constexpr int maxRepresentatives = 16;
// Registers are numbered in a byte.
constexpr int maxRegisters = 250;

int roundup(int n) { return (n + laneColumns - 1) / laneColumns * laneColumns; }

// Whether a[0..n-1] all have the bits of value (each the same as the next, and the first
// value's; the library's comparison of memory takes many at a time).
bool allbits(const float* a, int n, float value) {
    if (n <= 0) return true;
    if (std::bit_cast<std::uint32_t>(a[0]) != std::bit_cast<std::uint32_t>(value)) return false;
    return std::memcmp(a, a + 1, sizeof(float) * static_cast<std::size_t>(n - 1)) == 0;
}

const char* const comparisons[] = {"<", "<=", "==", ">", ">="};

}  // namespace

void ExprPlan::FreeBlock::operator()(float* p) const { std::free(p); }

ExprPlan::Block ExprPlan::block(std::size_t floats) {
    // Whole vectors of sixteen lanes: aligned_alloc takes a size in whole alignments.
    const std::size_t bytes = (sizeof(float) * std::max<std::size_t>(floats, 1) + 63) / 64 * 64;
    float* p = static_cast<float*>(std::aligned_alloc(64, bytes));
    if (p == nullptr) throw std::bad_alloc();
    std::memset(p, 0, bytes);
    return Block(p);
}

float* ExprPlan::take(std::size_t floats) {
    float* p = arena_.get() + arenaUsed_;
    arenaUsed_ += floats;
    return p;
}

ExprPlan::ExprPlan() = default;

void ExprPlan::forget() {
    if (exprRecording == this) exprRecording = nullptr;
    recording_ = false;
    replayable_ = false;
}
ExprPlan::~ExprPlan() {
    if (exprRecording == this) exprRecording = nullptr;
}

void ExprPlan::start(float* out, int observations, ParameterOf parameterOf, const float* params, int paramCount) {
    steps_.clear();
    arrays_.clear();
    defined_.clear();
    snapshots_.clear();
    functions_.clear();
    compact_.clear();
    runs_.clear();
    out_ = out;
    parameterOf_ = parameterOf;
    params_ = params;
    paramCount_ = paramCount;
    observations_ = observations;
    replayable_ = observations > 0 && observations <= 1999;
    recording_ = true;
    arrays_.push_back(out);  // register 0: the result
    defined_.push_back(false);
    exprRecording = this;
}

bool ExprPlan::stop(bool evaluated) {
    if (exprRecording == this) exprRecording = nullptr;
    recording_ = false;
    if (!evaluated || !functions_.empty() || defined_.empty() || !defined_[0]) replayable_ = false;
    params_ = nullptr;
    return replayable_;
}

int ExprPlan::reg(const float* a, bool defines) {
    for (std::size_t r = 0; r < arrays_.size(); ++r) {
        if (arrays_[r] != a) continue;
        if (defines) defined_[r] = true;
        else if (!defined_[r]) replayable_ = false;  // read before anything was written
        return static_cast<int>(r);
    }
    if (!defines || static_cast<int>(arrays_.size()) >= maxRegisters) {
        replayable_ = false;
        return 0;
    }
    arrays_.push_back(a);
    defined_.push_back(true);
    return static_cast<int>(arrays_.size()) - 1;
}

void ExprPlan::add(Op op, const float* dst, bool defines, std::initializer_list<const float*> srcs, int index,
                   float value, Kernel map) {
    if (!recording_ || !replayable_) return;
    Step s{};
    s.op = op;
    int k = 0;
    for (const float* a : srcs) s.src[k++] = static_cast<std::uint8_t>(read(a));
    s.dst = static_cast<std::uint8_t>(reg(dst, defines));
    s.index = index;
    s.value = value;
    s.map = map;
    steps_.push_back(s);
}

void ExprPlan::clear(const float* a) { add(Op::Zero, a, true, {}); }

void ExprPlan::fill(const float* a, float value) { add(Op::Fill, a, true, {}, 0, value); }

void ExprPlan::fetched(const char* name, const float* a, int status) {
    if (!recording_ || !replayable_) return;
    if (status != 0) {  // a Vam element loaded, or a failure
        replayable_ = false;
        return;
    }
    const int k = parameterOf_ ? parameterOf_(name) : -1;
    if (k >= 0) {
        // A parameter is the same value at every observation (a subscript on it is not).
        if (k >= paramCount_ || params_ == nullptr) {
            replayable_ = false;
            return;
        }
        if (!allbits(a, observations_, params_[k])) {
            replayable_ = false;
            return;
        }
        add(Op::Param, a, true, {}, k);
        return;
    }
    // Only the workspace bank's series: a replay puts back the bank's frequency that the
    // look-up leaves, which other kinds of bank keep in their own ways.
    if (workspaceBank == nullptr || lastSupplierBank != workspaceBank) {
        replayable_ = false;
        return;
    }
    snapshots_.emplace_back(a, a + observations_);
    add(Op::Leaf, a, true, {}, static_cast<int>(snapshots_.size()) - 1);
}

void ExprPlan::firstterm(const float* sum, const float* term) { add(Op::First, sum, true, {term}); }

void ExprPlan::fold(const float* sum, const float* term, char op) {
    if (op == '+') add(Op::Add, sum, false, {term});
    else if (op == '-') add(Op::Sub, sum, false, {term});
    else add(Op::Copy, sum, true, {term});
}

void ExprPlan::product(const float* term, const float* operand, char op) {
    if (op == '*') add(Op::Mul, term, false, {operand});
    else if (op == '/') add(Op::Div, term, false, {operand});
    else add(Op::Copy, term, true, {operand});
}

void ExprPlan::kernel(const float* a, Kernel k) {
    add(Op::Map, a, false, {}, 0, 0.0f, k);
    reportfunction(a);
}

void ExprPlan::round(const float* a, long decimals) {
    if (decimals < -1000000 || decimals > 1000000) replayable_ = false;  // kept in an int
    add(Op::Round, a, false, {}, static_cast<int>(std::clamp<long>(decimals, -1000000, 1000000)));
    reportfunction(a);
}

void ExprPlan::power(const float* a, const float* exponent) {
    add(Op::Pow, a, false, {exponent});
    reportfunction(a);
}

void ExprPlan::choice(const float* out, const float* a, const float* b, const float* t, const float* f,
                      const char* op) {
    int kind = -1;
    for (int k = 0; k < 5; ++k)
        if (std::strcmp(op, comparisons[k]) == 0) kind = k;
    if (kind < 0) replayable_ = false;
    add(Op::Choice, out, true, {a, b, t, f}, kind);
    reportfunction(out);
}

void ExprPlan::beginfunction() { functions_.push_back(nullptr); }

void ExprPlan::reportfunction(const float* out) {
    if (functions_.empty()) return;
    if (functions_.back() != nullptr) replayable_ = false;  // one step per @function
    functions_.back() = out;
}

void ExprPlan::endfunction(const float* out) {
    // Every @function the plan can replay reports one step on its result; any other leaves
    // its entry empty.
    if (functions_.empty() || functions_.back() != out) replayable_ = false;
    if (!functions_.empty()) functions_.pop_back();
}

bool ExprPlan::prepare(int first, int last) {
    if (!replayable_ || first < 0 || last < first || last >= observations_) return false;
    first_ = first;
    last_ = last;
    const int n = observations_;
    const int m = last - first + 1;
    // One representative of each different combination of the fetched series' values (as
    // bits) among the observations outside the range; the parameters and constants are the
    // same at every observation. The observations map to their columns in runs: the range's
    // to its columns in order, each other to its representative's.
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    auto same = [&](int i, int j) {
        for (const std::vector<float>& v : snapshots_)
            if (bits(v[static_cast<std::size_t>(i)]) != bits(v[static_cast<std::size_t>(j)])) return false;
        return true;
    };
    runs_.clear();
    auto map = [&](int i, int column) {
        if (!runs_.empty()) {
            Run& r = runs_.back();
            const int offset = i - r.from;
            if (r.from + r.count == i && (r.step < 0 || column == r.column + r.step * offset) &&
                (r.step >= 0 || column == r.column || column == r.column + 1)) {
                if (r.step < 0) r.step = column - r.column;
                ++r.count;
                return;
            }
        }
        runs_.push_back({i, 1, column, -1});
    };
    std::vector<int> representatives;
    whole_ = false;
    // Most often every observation outside the range is alike (the series hold nothing
    // there): one pass over each series' bits finds it.
    const int one = first > 0 ? 0 : last + 1;
    bool alike = one < n;
    for (const std::vector<float>& v : snapshots_) {
        if (!alike) break;
        const float b = v[static_cast<std::size_t>(one)];
        alike = allbits(v.data(), first, b) && allbits(v.data() + last + 1, n - last - 1, b);
    }
    if (alike) {
        representatives.push_back(one);
        if (first > 0) runs_.push_back({0, first, m, 0});
        runs_.push_back({first, m, 0, 1});
        if (last + 1 < n) runs_.push_back({last + 1, n - last - 1, m, 0});
    } else {
        int previous = -1, previousKind = -1;
        for (int i = 0; i < n && !whole_; ++i) {
            if (i >= first && i <= last) {
                map(i, i - first);
                continue;
            }
            int known = previous >= 0 && same(i, previous) ? previousKind : -1;
            for (int k = 0; known < 0 && k < static_cast<int>(representatives.size()); ++k)
                if (same(i, representatives[static_cast<std::size_t>(k)])) known = k;
            if (known < 0) {
                if (static_cast<int>(representatives.size()) == maxRepresentatives) {
                    whole_ = true;
                    break;
                }
                known = static_cast<int>(representatives.size());
                representatives.push_back(i);
            }
            map(i, m + known);
            previous = i;
            previousKind = known;
        }
    }
    std::vector<int> observation;
    if (whole_) {
        runs_.assign(1, {0, n, 0, 1});
        for (int i = 0; i < n; ++i) observation.push_back(i);
    } else {
        for (int i = first; i <= last; ++i) observation.push_back(i);
        observation.insert(observation.end(), representatives.begin(), representatives.end());
    }
    columns_ = roundup(static_cast<int>(observation.size()));
    observation.resize(static_cast<std::size_t>(columns_), first);
    // The arena: a block of columns for each fetched series, each register and each
    // parameter, and for each step at most one result made here.
    const std::size_t columns = static_cast<std::size_t>(columns_);
    const std::size_t need =
        (snapshots_.size() + arrays_.size() + static_cast<std::size_t>(std::max(paramCount_, 1)) + steps_.size()) * columns;
    if (arenaSize_ < need) {
        arena_ = block(need);
        arenaSize_ = need;
    } else {
        std::memset(arena_.get(), 0, sizeof(float) * need);
    }
    arenaUsed_ = 0;
    compact_.clear();
    for (std::size_t v = 0; v < snapshots_.size(); ++v) {
        compact_.push_back(take(columns));
        for (std::size_t c = 0; c < columns; ++c) compact_[v][c] = snapshots_[v][static_cast<std::size_t>(observation[c])];
    }
    return translate();
}

namespace {

// A replay's operations over `columns` columns (a whole number of vectors of 16, so of every
// width).
struct Program {
    const ExprPlan::Instr* instrs;
    std::size_t count;
    int columns;
    const float* params;
};

// The operations with the operators' passes inlined for N lanes; the @functions through their
// kernels, in place. Fixed: the number of columns when it is known (one vector of 16, the
// usual replay of a short range), else 0.
template <int N, int Fixed>
[[gnu::always_inline]] inline void runsteps(const Program& p) {
    using Op = ExprPlan::Op;
    const int columns = Fixed > 0 ? Fixed : p.columns;
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(columns);
    for (std::size_t k = 0; k < p.count; ++k) {
        const ExprPlan::Instr& s = p.instrs[k];
        float* d = s.d;
        switch (s.op) {
        case Op::Zero: std::memset(d, 0, bytes); break;
        case Op::Param: {
            using L = lanes::Lanes<N>;
            const typename L::F v = typename L::F{} + p.params[s.index];
            for (int i = 0; i < columns; i += N) L::store(d + i, v);
            break;
        }
        case Op::Fill:
        case Op::Leaf:
        case Op::Copy: std::memcpy(d, s.a, bytes); break;
        case Op::First: {
            using L = lanes::Lanes<N>;
            const rhslanes::FirstTerm f;
            for (int i = 0; i < columns; i += N) L::store(d + i, f(L::load(s.a + i)));
            break;
        }
        case Op::Add: rhslanes::elementwise<N>(d, s.a, s.b, columns, rhslanes::Add{1.0f}); break;
        case Op::Sub: rhslanes::elementwise<N>(d, s.a, s.b, columns, rhslanes::Add{-1.0f}); break;
        case Op::Mul: rhslanes::elementwise<N>(d, s.a, s.b, columns, rhslanes::Multiply{}); break;
        case Op::Div: rhslanes::elementwise<N>(d, s.a, s.b, columns, rhslanes::Divide{}); break;
        case Op::Map: s.map(d, columns); break;
        case Op::Exp: guarded::guardedlanes<guarded::ExpRule, N, true>(d, columns); break;
        case Op::Log: guarded::guardedlanes<guarded::LogRule, N, true>(d, columns); break;
        case Op::Round: roundkernel(d, columns, s.index); break;
        case Op::Pow: powkernel(d, s.a, columns); break;
        case Op::Choice: ifkernel(d, s.a, s.b, s.c, s.e, columns, comparisons[s.index]); break;
        }
    }
}
template <int N>
[[gnu::always_inline]] inline void runlanes(const Program& p) {
    if (p.columns == laneColumns) runsteps<N, laneColumns>(p);
    else runsteps<N, 0>(p);
}
LANES_VERSIONS(runpass, runlanes, (const Program& p), (p))

}  // namespace

bool ExprPlan::translate() {
    // Where the value of each register lies as the steps go: in the register, in a parameter's
    // row, or in a result made here (which no replay changes). A value of the last two kinds
    // is read from where it lies; a step that changes a value in place copies it into its
    // register first, unless it reads no parameter, in which case it is made here.
    const std::size_t registers = arrays_.size(), columns = static_cast<std::size_t>(columns_);
    registers_ = take(registers * columns);
    paramRows_ = take(static_cast<std::size_t>(paramCount_ > 0 ? paramCount_ : 1) * columns);
    program_.clear();
    paramsUsed_.clear();
    std::vector<const float*> where(registers, nullptr);
    std::vector<bool> variable(registers, false);  // depends on a parameter
    auto reg = [&](int r) { return registers_ + static_cast<std::size_t>(r) * columns; };
    auto make = [&]() {
        return take(columns);
    };
    // Made now: the operation into a new result.
    auto now = [&](Instr in) {
        const Program p{&in, 1, columns_, nullptr};
        runpass(p);
        return in.d;
    };
    // The steps made here raise flags; a fault among them ends the translation, and the flags
    // are put back as they were.
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    std::feclearexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    for (const Step& s : steps_) {
        const int d = s.dst;
        const float* a = where[s.src[0]];
        switch (s.op) {
        case Op::Zero:
            where[d] = make();
            variable[d] = false;
            break;
        case Op::Fill: {
            float* v = make();
            std::fill_n(v, columns, s.value);
            where[d] = v;
            variable[d] = false;
            break;
        }
        case Op::Param: {
            // The parameter's row, filled first in every replay.
            float* row = paramRows_ + static_cast<std::size_t>(s.index) * columns;
            where[d] = row;
            variable[d] = true;
            if (std::find(paramsUsed_.begin(), paramsUsed_.end(), s.index) == paramsUsed_.end()) {
                paramsUsed_.push_back(s.index);
                program_.insert(program_.begin(), {Op::Param, row, nullptr, nullptr, nullptr, nullptr, s.index, nullptr});
            }
            break;
        }
        case Op::Leaf:
            where[d] = compact_[static_cast<std::size_t>(s.index)];
            variable[d] = false;
            break;
        case Op::Copy:
            // A parameter's row and a result made here stay as they are: the copy is the same.
            if (where[s.src[0]] != reg(s.src[0])) {
                where[d] = a;
            } else {
                program_.push_back({Op::Copy, reg(d), a, nullptr, nullptr, nullptr, 0, nullptr});
                where[d] = reg(d);
            }
            variable[d] = variable[s.src[0]];
            break;
        case Op::First:
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div: {
            // First reads its source; the others the register's value and the source.
            const bool unary = s.op == Op::First;
            const float* x = unary ? a : where[d];
            const float* y = unary ? nullptr : a;
            const bool varies = variable[s.src[0]] || (!unary && variable[d]);
            if (!varies) {
                where[d] = now({s.op, make(), x, y, nullptr, nullptr, 0, nullptr});
            } else {
                program_.push_back({s.op, reg(d), x, y, nullptr, nullptr, 0, nullptr});
                where[d] = reg(d);
            }
            variable[d] = varies;
            break;
        }
        case Op::Map:
        case Op::Exp:
        case Op::Log:
        case Op::Round:
        case Op::Pow: {
            const bool varies = variable[d] || (s.op == Op::Pow && variable[s.src[0]]);
            const float* y = s.op == Op::Pow ? a : nullptr;
            float* target = varies ? reg(d) : make();
            if (where[d] != target) {
                if (varies) program_.push_back({Op::Copy, target, where[d], nullptr, nullptr, nullptr, 0, nullptr});
                else std::memcpy(target, where[d], sizeof(float) * columns);
            }
            // @exp and @log with their lanes inlined (expkernel and logkernel are those lanes
            // at the machine's width, which the replay runs at).
            const Op op = s.op == Op::Map && s.map == expkernel   ? Op::Exp
                          : s.op == Op::Map && s.map == logkernel ? Op::Log
                                                                  : s.op;
            const Instr in{op, target, y, nullptr, nullptr, nullptr, s.index, s.map};
            if (varies) program_.push_back(in);
            else now(in);
            where[d] = target;
            variable[d] = varies;
            break;
        }
        case Op::Choice: {
            const bool varies =
                variable[s.src[0]] || variable[s.src[1]] || variable[s.src[2]] || variable[s.src[3]];
            const Instr in{Op::Choice, varies ? reg(d) : make(), a, where[s.src[1]], where[s.src[2]],
                           where[s.src[3]], s.index, nullptr};
            if (varies) program_.push_back(in);
            else now(in);
            where[d] = in.d;
            variable[d] = varies;
            break;
        }
        }
    }
    const bool fault = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID) != 0;
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    result_ = where[0];
    vectorOnly_ = std::none_of(program_.begin(), program_.end(), [](const Instr& in) {
        return in.op == Op::Map || in.op == Op::Pow || in.op == Op::Round;
    });
    return !fault;
}

void ExprPlan::run(const float* params) {
    const Program p{program_.data(), program_.size(), columns_, params};
    runpass(p);
}

void ExprPlan::evaluate(const float* params, float* out) {
    run(params);
    const float* result = result_ + (whole_ ? first_ : 0);
    lanes::copyfloats(out + first_, result, static_cast<std::size_t>(last_ - first_ + 1));
}

void ExprPlan::evaluatewhole(const float* params, float* out) {
    // Every observation outside the range has the values of its representative, and so the
    // result of it (each step treats every observation on its own).
    run(params);
    for (const Run& r : runs_) {
        if (r.step == 1) std::memcpy(out + r.from, result_ + r.column, sizeof(float) * static_cast<std::size_t>(r.count));
        else std::fill_n(out + r.from, r.count, result_[r.column]);
    }
    std::fill(out + observations_, out + 1999, 0.0f);
}
