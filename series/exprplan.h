// An expression evaluated once by rhs and replayed many times: while a plan records, rhs and
// the elementwise @functions report every operation they make on their arrays (a clear, a
// constant, a series fetched, a fold of a term into a sum, a product, a function taken of an
// array); the plan keeps them in order as steps on registers, the fetched series as copies,
// and the names that a caller's look-up calls parameters as slots. A replay runs the same
// steps through the same passes and kernels, so every observation gets the bits rhs gives it
// (the passes and kernels treat each observation on its own), on registers that hold only
// the observations asked for.
//
// nl and nlp evaluate their equation for hundreds of trial points with only the parameters
// changed: the replay skips the reading of the text, the look-ups and the observations
// outside the fit range (those that hold values the range lacks are stood for by one
// representative each, so that a replay raises every floating-point flag that the whole
// workspace would).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class ExprPlan {
public:
    // The parameter a name stands for, or -1 (a look-up's own rule, such as nl's a0, a1, ...).
    using ParameterOf = int (*)(const char* name);
    // A function taken of every observation on its own, in place: kernel(x, n).
    using Kernel = void (*)(float* x, int n);

    ExprPlan();
    ~ExprPlan();
    ExprPlan(const ExprPlan&) = delete;
    ExprPlan& operator=(const ExprPlan&) = delete;

    // ---- recording ----

    // Starts recording the evaluation of an expression into out over `observations`
    // observations (the workspace's), with params the values its parameters have in it.
    // Makes this plan the one the hooks report to (exprRecording).
    void start(float* out, int observations, ParameterOf parameterOf, const float* params, int paramCount);
    // Ends the recording. True when the evaluation succeeded (the caller says) and every
    // operation it made can be replayed.
    bool stop(bool evaluated);
    bool replayable() const { return replayable_; }
    // As a new plan: nothing recorded (the arrays keep their room for the next recording).
    void forget();

    // The hooks (called through the functions of namespace exprrecord below).
    void clear(const float* a);
    void fill(const float* a, float value);
    void fetched(const char* name, const float* a, int status);
    void firstterm(const float* sum, const float* term);
    void fold(const float* sum, const float* term, char op);        // '+', '-', or 0: a copy
    void product(const float* term, const float* operand, char op);  // '*', '/', or 0: a copy
    void kernel(const float* a, Kernel k);
    void round(const float* a, long decimals);
    void power(const float* a, const float* exponent);
    void choice(const float* out, const float* a, const float* b, const float* t, const float* f, const char* op);
    void beginfunction();
    void endfunction(const float* out);
    // An operation the plan cannot replay was made.
    void refuse() { replayable_ = false; }

    // ---- replay ----

    // Chooses the observations of the replays: first..last (within the recording's
    // observations), and one representative of each different combination of the fetched
    // series' values at the other observations, when they are few; else every observation.
    // Then translates the steps for them: the steps that read no parameter are made here,
    // once (those made of constants and fetched series: a constant term, a product of two
    // series), and the others read their operands where they lie (a parameter, a result made
    // here, a register). False when the range lies outside the observations, or when the
    // steps made here raise a floating-point exception (which the text would report at
    // every evaluation).
    bool prepare(int first, int last);
    // True when a replay computes every observation (too many different values outside the
    // range).
    bool whole() const { return whole_; }
    // The expression at params into out[first..last].
    void evaluate(const float* params, float* out);
    // The values of the last replay at first..last, in a row.
    const float* result() const { return result_ + (whole_ ? first_ : 0); }
    // The expression at params into every observation of out as rhs leaves it: the values
    // at 0 .. observations - 1 (those outside the range from their representatives), zeros
    // after them up to 1999.
    void evaluatewhole(const float* params, float* out);

    // Whether a replay computes in float and double only, so that only the vector unit's
    // status can show a fault it raises (platform::vectorFloatingPointFault): none of its steps
    // is an @function's kernel, a power or a rounding; @exp and @log recompute a value in
    // doubt in long double, but only for arguments within their guards, where no exception
    // but inexact can arise.
    bool vectoronly() const { return vectorOnly_; }
    // Steps recorded, and steps a replay makes (for tests).
    int steps() const { return static_cast<int>(steps_.size()); }
    int replaysteps() const { return static_cast<int>(program_.size()); }

    // One recorded operation on the registers (dst, and src the ones it reads).
    enum class Op : std::uint8_t { Zero, Fill, Param, Leaf, Copy, First, Add, Sub, Mul, Div, Map, Exp, Log, Round, Pow, Choice };
    struct Step {
        Op op;
        std::uint8_t dst;
        std::uint8_t src[4];
        int index;      // parameter, leaf, decimals or comparison
        float value;    // a constant
        Kernel map;
    };
    // One operation of a replay: d from a (and b, c, e) by the step's operation; d is written
    // whole (Map, Exp, Log, Round and Pow work in place on d, First and Copy read a, Add, Sub,
    // Mul and Div a and b, Pow d and a, Choice all four). Exp and Log are the kernels of @exp
    // and @log (Map steps of the recording) with their lanes inlined.
    struct Instr {
        Op op;
        float* d;
        const float* a;
        const float* b;
        const float* c;
        const float* e;
        int index;
        Kernel map;
    };

private:

    int reg(const float* a, bool defines);
    int read(const float* a) { return reg(a, false); }
    void add(Op op, const float* dst, bool defines, std::initializer_list<const float*> srcs, int index = 0,
             float value = 0.0f, Kernel map = nullptr);
    void reportfunction(const float* out);
    bool translate();
    void run(const float* params);

    std::vector<Step> steps_;
    std::vector<const float*> arrays_;  // the array of each register while recording
    std::vector<bool> defined_;
    std::vector<std::vector<float>> snapshots_;  // the fetched series, 0 .. observations - 1
    std::vector<const float*> functions_;        // open @functions: the result of the step each reported
    const float* out_ = nullptr;
    ParameterOf parameterOf_ = nullptr;
    const float* params_ = nullptr;
    int paramCount_ = 0;
    int observations_ = 0;
    bool recording_ = false;
    bool replayable_ = false;

    // The observations of a replay: the range first..last, then the representatives.
    int first_ = 0, last_ = -1;
    bool whole_ = false;
    int columns_ = 0;                             // columns of a replay (a whole number of vectors)
    // Blocks of floats on a boundary of 64 bytes (a vector of sixteen lanes), so that no load
    // or store of a replay straddles two cache lines.
    struct FreeBlock {
        void operator()(float* p) const;
    };
    using Block = std::unique_ptr<float[], FreeBlock>;
    static Block block(std::size_t floats);  // set to 0
    // The blocks of a replay (the fetched series in its columns, the registers, the
    // parameters' rows, the results made by prepare) in one arena, kept from one prepare to
    // the next while it is large enough.
    Block arena_;
    std::size_t arenaSize_ = 0, arenaUsed_ = 0;
    float* take(std::size_t floats);  // the next floats of the arena (set to 0 by prepare)
    std::vector<float*> compact_;  // the fetched series in those columns
    // Observations from..from + count - 1 take their values from the columns column,
    // column + step, ... (step 1 in the range, 0 for a representative's).
    struct Run {
        int from;
        int count;
        int column;
        int step;
    };
    std::vector<Run> runs_;
    float* registers_ = nullptr;  // a block of columns_ for each register
    float* paramRows_ = nullptr;  // a block of columns_ for each parameter
    std::vector<Instr> program_;
    std::vector<int> paramsUsed_;
    const float* result_ = nullptr;            // where a replay's result lies
    bool vectorOnly_ = false;
};

// The plan being recorded, or null.
extern ExprPlan* exprRecording;

// The hooks, each nothing unless a plan records.
namespace exprrecord {
inline void clear(const float* a) {
    if (exprRecording) exprRecording->clear(a);
}
inline void fill(const float* a, float value) {
    if (exprRecording) exprRecording->fill(a, value);
}
inline void fetched(const char* name, const float* a, int status) {
    if (exprRecording) exprRecording->fetched(name, a, status);
}
inline void firstterm(const float* sum, const float* term) {
    if (exprRecording) exprRecording->firstterm(sum, term);
}
inline void fold(const float* sum, const float* term, char op) {
    if (exprRecording) exprRecording->fold(sum, term, op);
}
inline void product(const float* term, const float* operand, char op) {
    if (exprRecording) exprRecording->product(term, operand, op);
}
inline void kernel(const float* a, ExprPlan::Kernel k) {
    if (exprRecording) exprRecording->kernel(a, k);
}
inline void round(const float* a, long decimals) {
    if (exprRecording) exprRecording->round(a, decimals);
}
inline void power(const float* a, const float* exponent) {
    if (exprRecording) exprRecording->power(a, exponent);
}
inline void choice(const float* out, const float* a, const float* b, const float* t, const float* f, const char* op) {
    if (exprRecording) exprRecording->choice(out, a, b, t, f, op);
}
inline void beginfunction() {
    if (exprRecording) exprRecording->beginfunction();
}
inline void endfunction(const float* out) {
    if (exprRecording) exprRecording->endfunction(out);
}
inline void refuse() {
    if (exprRecording) exprRecording->refuse();
}
}  // namespace exprrecord
