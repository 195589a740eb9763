// Minimisers, the Broyden solver, linear and quadratic programming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/lprog.h"
#include "core/matrix.h"
#include "core/minimise.h"
#include "core/printout.h"
#include "core/qprog.h"
#include "core/vector.h"
#include "platform/platform.h"
#include "platform/scripted_platform.h"

namespace optimise_test {

namespace {

// Fixture for the optimiser tests: output goes to a scripted platform that records text, lines and
// message boxes. SetUp clears any pending partial line and the floating-point status before each
// test, and TearDown clears the pending line again, so expected strings hold only what the test
// itself printed.
class OptimiseTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearPendingLine();
        platform::clearFloatingPointStatus();
    }
    void TearDown() override { clearPendingLine(); }
    // Appends the pending unfinished line to the recorded text, so a message printed without a
    // trailing newline, such as "Roundoff problem in lnsrch.", still shows in the comparison.
    std::string out() const { return scripted.platform.text() + pendingLine(); }
    const std::vector<std::string>& boxes() const { return scripted.platform.boxes; }
    platform::ScopedScriptedPlatform scripted;
};

// Builds a 1-based Matrix from row lists. A non-negative cols fixes the width, so an empty list of
// rows still gets the right column count: matrixOf({}, 2) gives a 0x2 matrix for a program with no
// constraints.
Matrix<double> matrixOf(std::vector<std::vector<double>> rows, int cols = -1) {
    int r = static_cast<int>(rows.size());
    int c = cols >= 0 ? cols : (r ? static_cast<int>(rows[0].size()) : 0);
    Matrix<double> m(r, c);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) m(i + 1, j + 1) = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    return m;
}

// Copies the values into positions 1..n of a Vector, matching the 1-based indexing used by every
// solver call below.
Vector<double> vectorOf(std::vector<double> values) {
    Vector<double> v(static_cast<int>(values.size()), 1);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) v[i + 1] = values[static_cast<std::size_t>(i)];
    return v;
}

// ---- dfpmin and lnsrch ------------------------------------------------------------------

struct Counting : SolverContext {
    // Counts evaluations of bowl; only bowl increments it, so it stays 0 for the Rosenbrock run.
    int calls = 0;
};

// Quadratic bowl with minimum 0 at (1, -2). At (0, 0) the value is 1 + 4 = 5, the LL printed on
// the first progress line. The context must really be a Counting, because of the static_cast.
double bowl(Vector<double>& x, SolverContext& ctx) {
    ++static_cast<Counting&>(ctx).calls;
    return (x[1] - 1) * (x[1] - 1) + (x[2] + 2) * (x[2] + 2);
}

// Analytic gradient of bowl; at (0, 0) it is (-2, 4), and at (1, -2) it is exactly zero.
void bowlGradient(Vector<double>& x, Vector<double>& g, SolverContext&) {
    g[1] = 2 * (x[1] - 1);
    g[2] = 2 * (x[2] + 2);
}

// Rosenbrock function with minimum 0 at (1, 1). From the start (-1.2, 1) it is 2.2^2 + 100 *
// 0.44^2 = 4.84 + 19.36 = 24.2, along a curved valley that a quasi-Newton method must follow.
double rosenbrock(Vector<double>& x, SolverContext&) {
    double a = 1 - x[1], b = x[2] - x[1] * x[1];
    return a * a + 100 * b * b;
}

// Derivatives of a^2 + 100 b^2 with a = 1 - x1 and b = x2 - x1^2: the x1 term combines -2a with
// -400 x1 b, and the x2 term is 200 b.
void rosenbrockGradient(Vector<double>& x, Vector<double>& g, SolverContext&) {
    g[1] = -2 * (1 - x[1]) - 400 * x[1] * (x[2] - x[1] * x[1]);
    g[2] = 200 * (x[2] - x[1] * x[1]);
}

// dfpmin returns 0 on success and writes the minimiser back into p, the iteration count into iter
// and the final value into value. On an exact quadratic the iterations are bounded here by 1..4.
TEST_F(OptimiseTest, DfpminFindsMinimumOfBowl) {
    Vector<double> p = vectorOf({0, 0});
    Counting ctx;
    int iter = 0;
    double value = -1;
    EXPECT_EQ(dfpmin(p, 1e-8, iter, value, bowl, bowlGradient, ctx), 0);
    EXPECT_NEAR(p[1], 1.0, 1e-8);
    EXPECT_NEAR(p[2], -2.0, 1e-8);
    EXPECT_NEAR(value, 0.0, 1e-12);
    EXPECT_GE(iter, 1);
    EXPECT_LE(iter, 4);
    // One progress line per iteration, the first starting from the value 5 at (0, 0).
    const auto& lines = scripted.platform.lines;
    ASSERT_FALSE(lines.empty());
    // rfind with start 0 is a prefix test: the first line must begin with the iteration number and
    // the starting value 5.
    EXPECT_EQ(lines[0].rfind("Iteration 1, LL 5.000000   d(x) ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("   d(gradient) "), std::string::npos);
    // A successful run raises no message box.
    EXPECT_TRUE(boxes().empty());
}

TEST_F(OptimiseTest, DfpminRosenbrock) {
    Vector<double> p = vectorOf({-1.2, 1});
    Counting ctx;
    int iter = 0;
    double value = 0;
    // The tighter tolerance of 1e-10 is needed for the point to land within 1e-4 of (1, 1) along
    // the flat valley floor.
    EXPECT_EQ(dfpmin(p, 1e-10, iter, value, rosenbrock, rosenbrockGradient, ctx), 0);
    EXPECT_NEAR(p[1], 1.0, 1e-4);
    EXPECT_NEAR(p[2], 1.0, 1e-4);
}

// Starting exactly at the minimum, the gradient is zero. The expected text shows the first
// progress line printed only up to the value, followed directly by the lnsrch message, and dfpmin
// returns -1.
TEST_F(OptimiseTest, DfpminFailsAtStationaryStart) {
    Vector<double> p = vectorOf({1, -2});
    Counting ctx;
    int iter = 0;
    double value = 0;
    EXPECT_EQ(dfpmin(p, 1e-8, iter, value, bowl, bowlGradient, ctx), -1);
    EXPECT_EQ(out(), "Iteration 1, LL 0.000000Roundoff problem in lnsrch.");
}

// Arguments are n, xold, fold = 5, gradient g, direction, output x and f, step limit 100, check
// and the function. The direction (-1, 1) has slope g.p = 2 + 4 = 6 > 0, so it is not a descent
// direction and lnsrch returns -1 with the roundoff message.
TEST_F(OptimiseTest, LnsrchRejectsAscentAndSteps) {
    Counting ctx;
    Vector<double> xold = vectorOf({0, 0}), g(2, 1), x(2, 1);
    bowlGradient(xold, g, ctx);  // (-2, 4)
    Vector<double> ascent = vectorOf({-1, 1});
    double f = 0;
    int check = -1;
    EXPECT_EQ(lnsrch(2, xold, 5.0, g, ascent, x, f, 100, check, bowl, ctx), -1);
    EXPECT_EQ(out(), "Roundoff problem in lnsrch.");
    // The Newton step (1, -2) is accepted whole.
    Vector<double> newton = vectorOf({1, -2});
    EXPECT_EQ(lnsrch(2, xold, 5.0, g, newton, x, f, 100, check, bowl, ctx), 0);
    EXPECT_EQ(check, 0);
    EXPECT_EQ(f, 0.0);
    EXPECT_EQ(x[1], 1.0);
    // A step three times too long is cut back by the quadratic model to the minimum.
    Vector<double> longStep = vectorOf({3, -6});
    EXPECT_EQ(lnsrch(2, xold, 5.0, g, longStep, x, f, 100, check, bowl, ctx), 0);
    EXPECT_NEAR(f, 0.0, 1e-12);
    EXPECT_NEAR(x[1], 1.0, 1e-6);
}

// ---- broydn -------------------------------------------------------------------------------

struct System : SolverContext {
    // calls counts evaluations of circleLine; throwOnCall makes every evaluation after the first
    // throw.
    int calls = 0;
    bool throwOnCall = false;
};

// x1^2 + x2^2 = 4, x1 - x2 = 0: root (sqrt 2, sqrt 2) from a positive start.
void circleLine(Vector<double>& x, SolverContext& ctx) {
    // Results go into *ctx.functionValues, a slot that broydn points at its own vector for the
    // duration of the solve; the cast requires a System context.
    auto& s = static_cast<System&>(ctx);
    ++s.calls;
    // The first evaluation, at the starting point, succeeds, so the throw happens later in the
    // solve, in the middle of the Jacobian evaluations.
    if (s.throwOnCall && s.calls > 1) throw Jex7Errors("callback failed");
    Vector<double>& f = *ctx.functionValues;
    f[1] = x[1] * x[1] + x[2] * x[2] - 4;
    f[2] = x[1] - x[2];
}

// The second variable does not enter: a zero column of the Jacobian.
void ignoresSecond(Vector<double>& x, SolverContext& ctx) {
    // Both equations depend only on x1, so the Jacobian has a zero second column. The two rows
    // also ask for x1 = 1 and x1 = 1.5, so no root exists.
    Vector<double>& f = *ctx.functionValues;
    f[1] = x[1] - 1;
    f[2] = 2 * x[1] - 3;
}

TEST_F(OptimiseTest, BroydnSolvesSmallSystem) {
    // At the start (1, 2) the residuals are (1 + 4 - 4, 1 - 2) = (1, -1).
    Vector<double> x = vectorOf({1, 2});
    System ctx;
    int check = -1;
    EXPECT_EQ(broydn(x, check, circleLine, ctx), 0);
    EXPECT_EQ(check, 0);
    EXPECT_NEAR(x[1], std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(x[2], std::sqrt(2.0), 1e-4);
    // broydn restores both context pointers to what the caller had, here null.
    EXPECT_EQ(ctx.functionValues, nullptr);  // the slot is as it was
    EXPECT_EQ(ctx.vectorFunction, nullptr);
}

TEST_F(OptimiseTest, BroydnAtRootReturnsAtOnce) {
    Vector<double> x = vectorOf({std::sqrt(2.0), std::sqrt(2.0)});
    System ctx;
    int check = -1;
    EXPECT_EQ(broydn(x, check, circleLine, ctx), 0);
    EXPECT_EQ(check, 0);
    // The residual at (sqrt 2, sqrt 2) is zero up to rounding, so broydn stops after the first
    // evaluation without building a Jacobian.
    EXPECT_EQ(ctx.calls, 1);  // no Jacobian was evaluated
}

TEST_F(OptimiseTest, BroydnSingularJacobianThrowsAndRestoresSlot) {
    Vector<double> x = vectorOf({0, 0});
    System ctx;
    Vector<double> mine(2, 1);
    // The caller's own slot points at mine before the call, so the test can check that this exact
    // pointer survives the exception.
    ctx.functionValues = &mine;
    int check = 0;
    try {
        broydn(x, check, ignoresSecond, ctx);
        ADD_FAILURE() << "no exception";
    } catch (const Jex7Errors& e) {
        EXPECT_STREQ(e.text(), "Error:  type singular Jacobian in broydn.\n");
    }
    EXPECT_EQ(ctx.functionValues, &mine);
    EXPECT_EQ(ctx.vectorFunction, nullptr);
    // broydnSize is expected back at 0 after the exception as well.
    EXPECT_EQ(broydnSize, 0);
}

// Systems of 1 to 6 unknowns written once over plain arrays, for broydnsystem and (through
// an adapter) broydn: a circle and a line, one exponential, the period errors of a logit
// observation (shares against probabilities), a chain of coupled squares beyond the sizes
// kept on the stack, and a zero column of the Jacobian.
struct PlainSystem {
    const char* name;
    std::vector<double> start;
    // The system writes n residuals into out, where n is the length of start.
    void (*f)(const double* x, double* out, void* data);
};

void circle(const double* x, double* f, void*) {
    f[0] = x[0] * x[0] + x[1] * x[1] - 4;
    f[1] = x[0] - x[1];
}
void exponential(const double* x, double* f, void*) { f[0] = std::exp(x[0]) - 3.5; }
// A logit model with an outside option: s = 1 + sum of exp(u_e), and each residual is the model
// share exp(u_e - log s) minus the observed share y_e. The observed shares sum to 0.85, so a root
// exists.
void shares(const double* x, double* f, void*) {
    const double u[3] = {0.4 + x[0], -0.2 + x[1], 0.9 + x[2]};
    double s = 1.0;
    for (double v : u) s += std::exp(v);
    const double y[3] = {0.3, 0.1, 0.45};
    for (int e = 0; e < 3; ++e) f[e] = static_cast<float>(std::exp(u[e] - std::log(s))) - y[e];
}
// Six coupled equations f_i = x_i^2 + 0.5 x_(i+1) - (1 + 0.1 i), with the last one wrapping round
// to x_0.
void chain(const double* x, double* f, void*) {
    for (int i = 0; i < 6; ++i) f[i] = x[i] * x[i] + 0.5 * (i + 1 < 6 ? x[i + 1] : x[0]) - (1.0 + 0.1 * i);
}
void flat(const double* x, double* f, void*) {
    f[0] = x[0] - 1;
    f[1] = 2 * x[0] - 3;
}

// Carries a plain-array system into broydn's callback interface; calls lets the test compare
// evaluation counts between the two solvers.
struct Adapter : SolverContext {
    void (*f)(const double*, double*, void*) = nullptr;
    int calls = 0;
};
void adapted(Vector<double>& x, SolverContext& ctx) {
    auto& a = static_cast<Adapter&>(ctx);
    ++a.calls;
    // Hands the Vector storage straight to the plain function. The test relies on data() exposing
    // the n elements contiguously from element 1, as the std::copy and the x[i + 1] comparisons
    // also assume.
    a.f(x.data(), ctx.functionValues->data(), nullptr);
}
struct Counted {
    void (*f)(const double*, double*, void*);
    int calls = 0;
};
// Recovers the Counted wrapper from the opaque data pointer, counts the call and forwards it
// without data.
void counted(const double* x, double* f, void* data) {
    auto& c = *static_cast<Counted*>(data);
    ++c.calls;
    c.f(x, f, nullptr);
}

// Each system is solved from the same start by broydn through Adapter and by broydnsystem through
// Counted. Thrown text (empty when nothing was thrown) and evaluation counts must match, and so
// must the return code, check and every unknown, compared bit for bit with EXPECT_EQ.
TEST_F(OptimiseTest, PlainArraySolverGivesTheBitsOfBroydn) {
    const PlainSystem systems[] = {
        {"circle", {1, 2}, circle},       {"circle far", {40, -3}, circle},
        {"exponential", {0}, exponential}, {"shares", {0, 0, 0}, shares},
        {"chain", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, chain}, {"flat", {0, 0}, flat},
    };
    for (const PlainSystem& s : systems) {
        SCOPED_TRACE(s.name);
        const int n = static_cast<int>(s.start.size());
        Vector<double> x(n, 1);
        std::copy(s.start.begin(), s.start.end(), x.data());
        Adapter ctx;
        ctx.f = s.f;
        int check = -1, rc = 0;
        std::string thrown, thrownPlain;
        try {
            rc = broydn(x, check, adapted, ctx);
        } catch (const Jex7Errors& e) {
            thrown = e.text();
        }
        std::vector<double> plain = s.start;
        Counted c{s.f};
        int checkPlain = -1, rcPlain = 0;
        try {
            rcPlain = broydnsystem(n, plain.data(), checkPlain, counted, &c);
        } catch (const Jex7Errors& e) {
            thrownPlain = e.text();
        }
        EXPECT_EQ(thrownPlain, thrown);
        EXPECT_EQ(c.calls, ctx.calls);
        // When both threw (the flat system), only the message and the count are comparable.
        if (!thrown.empty()) continue;
        EXPECT_EQ(rcPlain, rc);
        EXPECT_EQ(checkPlain, check);
        for (int i = 0; i < n; ++i) EXPECT_EQ(plain[i], x[i + 1]) << "unknown " << i;  // the same bits
        // Residuals are checked only for a normal convergence (rc 0, check 0).
        if (rc != 0 || check != 0) continue;
        std::vector<double> f(n);
        s.f(plain.data(), f.data(), nullptr);
        for (int i = 0; i < n; ++i) EXPECT_LT(std::fabs(f[i]), 1e-4) << "unknown " << i;
    }
}

// An exception from the caller's own function inside fdjac leaves the slot and the point
// as they were.
TEST_F(OptimiseTest, CallbackExceptionRestoresSlotAndPoint) {
    Vector<double> x = vectorOf({1, 2});
    System ctx;
    ctx.throwOnCall = true;
    int check = 0;
    EXPECT_THROW(broydn(x, check, circleLine, ctx), Jex7Errors);
    EXPECT_EQ(ctx.functionValues, nullptr);
    EXPECT_EQ(x[1], 1.0);
    EXPECT_EQ(x[2], 2.0);
}

TEST_F(OptimiseTest, QrPieces) {
    // R x = b with R = [[2, 1], [0, 4]] (diagonal held in d): x = (0.5, 1) for b = (2, 4).
    Matrix<double> r = matrixOf({{0, 1}, {0, 0}});
    Vector<double> d = vectorOf({2, 4}), b = vectorOf({2, 4});
    // rsolv takes the diagonal of R from d and only the part above the diagonal from r, so r's
    // zero diagonal is ignored. Back substitution gives x2 = 4/4 = 1, then x1 = (2 - 1 * 1)/2 =
    // 0.5.
    rsolv(r, d, b);
    EXPECT_DOUBLE_EQ(b[1], 0.5);
    EXPECT_DOUBLE_EQ(b[2], 1.0);

    // qrdcmp: |d_k| are the diagonal magnitudes of R, and |R11 R22| = |det A| = 5.
    Matrix<double> a = matrixOf({{3, 1}, {4, 3}});
    Vector<double> c(2, 1), diag(2, 1);
    int sing = -1;
    qrdcmp(a, c, diag, sing);
    EXPECT_EQ(sing, 0);
    EXPECT_NEAR(std::fabs(diag[1]), 5.0, 1e-6);
    EXPECT_NEAR(std::fabs(diag[1] * diag[2]), 5.0, 1e-6);
    // A zero first column makes qrdcmp report sing = 1.
    Matrix<double> zeroCol = matrixOf({{0, 1}, {0, 2}});
    qrdcmp(zeroCol, c, diag, sing);
    EXPECT_EQ(sing, 1);
}

// ---- LPROG --------------------------------------------------------------------------------

struct LpCase {
    const char* name;
    std::vector<std::vector<double>> A;
    std::vector<double> b, c;
    // neq is the number of equality rows, phaseOnly is passed as LPROG's phase-I-only switch, and
    // status is the expected code: 0 optimum, 1 infeasible, 2 unbounded.
    int neq, phaseOnly, status;
    std::vector<double> x;  // expected point when the status is 0
};

// LPROG minimises c'x over x >= 0 with rows of A x against b. For "max x1+x2", both rows bind: x1
// + 2x2 = 4 and 3x1 + x2 = 6 give (1.6, 1.2) with value -2.8. "flipped rhs" means x1 + x2 >= 2 and
// x1 <= 5. "unbounded" lets x1 = x2 + 1 grow without limit.
TEST_F(OptimiseTest, LprogTable) {
    const std::vector<LpCase> cases = {
        {"max x1+x2", {{1, 2}, {3, 1}}, {4, 6}, {-1, -1}, 0, 0, 0, {1.6, 1.2}},
        {"phase I point", {{1, 2}, {3, 1}}, {4, 6}, {-1, -1}, 0, 1, 0, {1.6, 1.2}},
        {"equality", {{1, 1}}, {1}, {1, 2}, 1, 0, 0, {1, 0}},
        {"contradictory", {{1, 1}, {1, 1}}, {1, 0.5}, {1, 1}, 1, 1, 1, {}},
        {"negative equality rhs", {{1, 1}}, {-1}, {1, 1}, 1, 1, 1, {}},
        {"negative inequality rhs", {{1, 1}}, {-1}, {1, 1}, 0, 0, 1, {}},
        {"flipped rhs feasible", {{-1, -1}, {1, 0}}, {-2, 5}, {1, 1}, 0, 0, 0, {2, 0}},
        {"unbounded", {{1, -1}}, {1}, {-1, 0}, 0, 0, 2, {}},
        {"no constraints", {}, {}, {1, 2}, 0, 0, 0, {0, 0}},
    };
    for (const LpCase& t : cases) {
        SCOPED_TRACE(t.name);
        // The width of 2 keeps the no-constraints case a 0x2 matrix instead of 0x0.
        Matrix<double> A = matrixOf(t.A, 2);
        Vector<double> b = vectorOf(t.b), c = vectorOf(t.c), x;
        int status = -99;
        // Arguments after neq are the status pointer, an iteration limit of 100, phaseOnly, a
        // tolerance and 'n' for no printout.
        LPROG(x, c, A, b, t.neq, &status, 100, t.phaseOnly, 1e-8, 'n');
        EXPECT_EQ(status, t.status);
        if (t.status == 0) {
            ASSERT_EQ(x.count(), 2);
            EXPECT_NEAR(x[1], t.x[0], 1e-12);
            EXPECT_NEAR(x[2], t.x[1], 1e-12);
        }
        // Even an infeasible result (status 1) must not return negative entries.
        if (t.status == 0 || t.status == 1) {  // never a point that breaks x >= 0
            for (int i = 1; i <= x.count(); ++i) EXPECT_GE(x[i], 0.0);
        }
    }
}

TEST_F(OptimiseTest, LprogMessages) {
    Matrix<double> A = matrixOf({{1, 1}, {1, 1}});
    Vector<double> b = vectorOf({1, 0.5}), c = vectorOf({1, 1}), x;
    int status = 0;
    // One equality x1 + x2 = 1 against x1 + x2 <= 0.5 is infeasible. It prints a text line and
    // raises exactly one error box with the text checked below.
    LPROG(x, c, A, b, 1, &status, 100, 0, 1e-8, 'n');
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out(), "Error: Contradictory constraints.\n");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "[Error] Error:  unbounded problem in QP");

    // Clearing the recorded lines empties out(), so each check sees only the next call's message.
    scripted.platform.lines.clear();
    Matrix<double> wrong = matrixOf({{1, 2, 3}});
    Vector<double> b1 = vectorOf({1});
    // A with three columns against two costs is rejected with status -1 before any pivoting.
    LPROG(x, c, wrong, b1, 0, &status, 100, 0, 1e-8, 'n');
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out(), "Error: A should be 1x2 not 1x3  in LPROG.\n");
    scripted.platform.lines.clear();
    Matrix<double> A1 = matrixOf({{1, 2}});
    Vector<double> b2 = vectorOf({1, 2});
    LPROG(x, c, A1, b2, 0, &status, 100, 0, 1e-8, 'n');
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out(), "Error: b should be 1x1 not 2x1 in LPROG.\n");
    scripted.platform.lines.clear();
    // neq = 2 with only one row of A is also rejected with status -1.
    LPROG(x, c, A1, b1, 2, &status, 100, 0, 1e-8, 'n');
    EXPECT_EQ(status, -1);

    scripted.platform.lines.clear();
    Matrix<double> A2 = matrixOf({{1, 2}, {3, 1}});
    Vector<double> b3 = vectorOf({4, 6}), c2 = vectorOf({-1, -1});
    // An iteration limit of 0 with phaseOnly 1 yields status 3 and the convergence message.
    LPROG(x, c2, A2, b3, 0, &status, 0, 1, 1e-8, 'n');
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out(), "The phase I of simplex method does not converges after 0 iterations.\n");

    scripted.platform.lines.clear();
    // The 'y' flag prints the minimum, -2.8, and the solution vector.
    LPROG(x, c2, A2, b3, 0, &status, 100, 0, 1e-8, 'y');
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out(), "In LPROG, minimum = -2.800000\n\nsolution x = \n  1    1.60000    1.20000\n");
}

// A basis whose determinant is below the tolerance ends with status 4 in either phase.
TEST_F(OptimiseTest, LprogSingularBasis) {
    Matrix<double> A = matrixOf({{1, 2}, {3, 1}});
    Vector<double> b = vectorOf({4, 6}), c = vectorOf({-1, -1}), x;
    int status = 0;
    // The first basis is the identity (determinant 1): a tolerance above 1 fails phase I.
    LPROG(x, c, A, b, 0, &status, 100, 1, 2.0, 'n');
    EXPECT_EQ(status, 4);
    EXPECT_EQ(out(), "Error: The determinant of B is equal to zero.\n");

    // Phase I ends at the slack basis (det 1); phase II's first pivot makes det 0.5 < 0.8.
    scripted.platform.lines.clear();
    Matrix<double> A2 = matrixOf({{0.5, 0}, {0, 0.5}});
    Vector<double> b2 = vectorOf({1, 1}), c2 = vectorOf({-1, -1});
    LPROG(x, c2, A2, b2, 0, &status, 100, 0, 0.8, 'n');
    EXPECT_EQ(status, 4);
    EXPECT_NE(out().find("The determinant of B is equal to zero.\n"), std::string::npos);
}

TEST_F(OptimiseTest, LuDecompAndSolver) {
    // A zero pivot where the row is not zero: replaced by 1e-20, the decomposition completes.
    Matrix<double> a = matrixOf({{1, 1}, {1, 1}});
    Vector<int> perm;
    int status = 0;
    ludecomp(a, perm, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(a(2, 2), 1e-20);

    // B = [[0, 2, 1], [1, 1, 0], [3, 0, 1]] against known solutions of B x = v and B' y = w.
    Matrix<double> B = matrixOf({{0, 2, 1}, {1, 1, 0}, {3, 0, 1}});
    // ludecomp overwrites its argument in place, so B is kept intact for the residual checks.
    Matrix<double> lu = B;
    ludecomp(lu, perm, &status);
    ASSERT_EQ(status, 0);
    Vector<double> x = vectorOf({0, 0, 5});  // leading zeros; x = (5/3, -5/3, 0) ... checked below
    // The last argument 0 solves B x = v with the factors in lu; 1 solves the transposed system,
    // as the column-wise check below confirms.
    lusolver(lu, x, perm, &status, 0);
    // The residual is formed with the original B, so this check does not depend on how the factors
    // are stored.
    for (int i = 1; i <= 3; ++i) {
        double s = 0;
        for (int j = 1; j <= 3; ++j) s += B(i, j) * x[j];
        EXPECT_NEAR(s, i == 3 ? 5 : 0, 1e-12);
    }
    Vector<double> y = vectorOf({1, 2, 3});
    lusolver(lu, y, perm, &status, 1);
    for (int j = 1; j <= 3; ++j) {
        double s = 0;
        for (int i = 1; i <= 3; ++i) s += B(i, j) * y[i];
        EXPECT_NEAR(s, j, 1e-12);
    }
    EXPECT_EQ(status, 0);

    // On a random matrix (no tiny pivots) the factors are exactly those of Matrix::ludcmp,
    // and the permutation is the product of its row exchanges.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1, 1);
    const int n = 70;
    Matrix<double> big(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) big(i, j) = u(gen);
    Matrix<double> f1 = big, f2 = big;
    Vector<double> indx;
    double sign = 0;
    f1.ludcmp(indx, sign);
    ludecomp(f2, perm, &status);
    ASSERT_EQ(status, 0);
    int mismatches = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) mismatches += f1(i, j) != f2(i, j);
    EXPECT_EQ(mismatches, 0);
    std::vector<int> order(n + 1);
    for (int i = 1; i <= n; ++i) order[static_cast<std::size_t>(i)] = i;
    // indx[i] names the row that step i exchanged with row i. Applying these swaps in order to the
    // identity gives, for each position, the original row that ends there, and ludecomp's perm
    // must match it.
    for (int i = 1; i <= n; ++i) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(indx[i])]);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(perm[i], order[static_cast<std::size_t>(i)]);

    // An all-zero row cannot be pivoted: status 2 and a printed message, where the 1e-20
    // substitute above applied only to a zero pivot in a nonzero row.
    Matrix<double> zeroRow = matrixOf({{1, 2}, {0, 0}});
    ludecomp(zeroRow, perm, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out().find("Error: Singular matrix in ludecomp."), std::string::npos);

    status = 0;
    Matrix<double> wide = matrixOf({{1, 2, 3}});
    // A non-square matrix is rejected with status -1.
    ludecomp(wide, perm, &status);
    EXPECT_EQ(status, -1);
    status = 0;
    Vector<double> shortV = vectorOf({1});
    // A length-1 right side against the 3x3 factors is rejected with status -1.
    lusolver(lu, shortV, perm, &status, 0);
    EXPECT_EQ(status, -1);
}

// Small random programs against brute force: every basic solution of [A I] x = b (m of the
// n + m columns) is solved by plain elimination; the best feasible one is the optimum.
double bruteForceMinimum(const std::vector<std::vector<double>>& A, const std::vector<double>& b,
                         const std::vector<double>& c) {
    const int m = static_cast<int>(A.size()), n = static_cast<int>(c.size()), total = n + m;
    double best = 1e300;
    // With m = 3 and n = 4 there are 2^7 = 128 masks, of which the C(7, 3) = 35 masks with exactly
    // m bits are candidate bases.
    for (int mask = 0; mask < (1 << total); ++mask) {
        if (__builtin_popcount(static_cast<unsigned>(mask)) != m) continue;
        std::vector<int> cols;
        for (int k = 0; k < total; ++k)
            if (mask & (1 << k)) cols.push_back(k);
        std::vector<std::vector<double>> M(static_cast<std::size_t>(m), std::vector<double>(static_cast<std::size_t>(m + 1)));
        for (int i = 0; i < m; ++i) {
            for (int k = 0; k < m; ++k) {
                int col = cols[static_cast<std::size_t>(k)];
                // Columns below n come from A; the others are slack columns, the unit vector of
                // row col - n.
                M[i][k] = col < n ? A[i][col] : (col - n == i ? 1.0 : 0.0);
            }
            M[i][m] = b[i];
        }
        bool singular = false;
        for (int k = 0; k < m && !singular; ++k) {
            int piv = k;
            for (int i = k + 1; i < m; ++i)
                if (std::fabs(M[i][k]) > std::fabs(M[piv][k])) piv = i;
            // A pivot below 1e-12 marks the basis as singular, and that basis is skipped.
            if (std::fabs(M[piv][k]) < 1e-12) singular = true;
            if (singular) break;
            std::swap(M[k], M[piv]);
            // Gauss-Jordan elimination clears the column in every other row, leaving a diagonal
            // system, so each basic value is a single division.
            for (int i = 0; i < m; ++i) {
                if (i == k) continue;
                double f = M[i][k] / M[k][k];
                for (int j = k; j <= m; ++j) M[i][j] -= f * M[k][j];
            }
        }
        if (singular) continue;
        double value = 0;
        bool feasible = true;
        for (int k = 0; k < m; ++k) {
            double v = M[k][m] / M[k][k];
            // A basis is feasible only if every basic value is >= -1e-9. Slack columns add nothing
            // to the cost, so only structural columns enter value.
            if (v < -1e-9) feasible = false;
            int col = cols[static_cast<std::size_t>(k)];
            if (col < n) value += c[col] * v;
        }
        if (feasible) best = std::min(best, value);
    }
    // Returns 1e300 if no basis is feasible; with b > 0 the all-slack basis always is.
    return best;
}

// Positive A and b with negative c make each program feasible at x = 0 and bounded, because every
// x_j is capped by a positive row. LPROG must report status 0, keep x >= 0 and A x <= b, and match
// the brute-force optimum to 1e-9.
TEST_F(OptimiseTest, LprogMatchesBruteForce) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(0.1, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        const int m = 3, n = 4;
        std::vector<std::vector<double>> A(m, std::vector<double>(n));
        std::vector<double> b(m), c(n);
        for (auto& row : A)
            for (double& a : row) a = u(gen);
        for (double& v : b) v = 2 * u(gen);
        for (double& v : c) v = -u(gen);
        Matrix<double> Am = matrixOf(A);
        Vector<double> bv = vectorOf(b), cv = vectorOf(c), x;
        int status = -99;
        LPROG(x, cv, Am, bv, 0, &status, 100, 0, 1e-10, 'n');
        ASSERT_EQ(status, 0);
        double value = 0;
        for (int j = 0; j < n; ++j) {
            EXPECT_GE(x[j + 1], -1e-12);
            value += c[j] * x[j + 1];
        }
        for (int i = 0; i < m; ++i) {
            double lhs = 0;
            for (int j = 0; j < n; ++j) lhs += A[i][j] * x[j + 1];
            EXPECT_LE(lhs, b[i] + 1e-9);
        }
        EXPECT_NEAR(value, bruteForceMinimum(A, b, c), 1e-9);
    }
}

// ---- QPROG --------------------------------------------------------------------------------

struct QpCase {
    const char* name;
    std::vector<std::vector<double>> Q, A;
    std::vector<double> c, b;
    int neq, status;
    std::vector<double> x;
    double minimum;
};

TEST_F(OptimiseTest, QprogTable) {
    const std::vector<QpCase> cases = {
        {"not binding", {{1, 0}, {0, 1}}, {{1, 1}}, {-1, -2}, {10}, 0, 0, {1, 2}, -2.5},
        {"binding", {{1, 0}, {0, 1}}, {{1, 1}}, {-1, -2}, {1}, 0, 0, {0, 1}, -1.5},
        {"equality", {{1, 0}, {0, 1}}, {{1, 1}}, {0, 0}, {1}, 1, 0, {0.5, 0.5}, 0.25},
        {"bound binds", {{1, 0}, {0, 1}}, {{1, 1}}, {1, -2}, {10}, 0, 0, {0, 2}, -2},
        {"bounds only", {{1, 0}, {0, 1}}, {}, {-1, 2}, {}, 0, 0, {1, 0}, -0.5},
        {"coupled", {{2, 1}, {1, 2}}, {{1, 1}}, {-3, -3}, {10}, 0, 0, {1, 1}, -3},
        {"infeasible", {{1, 0}, {0, 1}}, {{1, 1}, {1, 1}}, {0, 0}, {1, 0.5}, 1, -3, {}, 0},
        {"negative rhs infeasible", {{1, 0}, {0, 1}}, {{1, 1}}, {0, 0}, {-1}, 0, -3, {}, 0},
    };
    for (const QpCase& t : cases) {
        SCOPED_TRACE(t.name);
        // Width 2 keeps the empty A of "bounds only" a 0x2 matrix.
        Matrix<double> Q = matrixOf(t.Q), A = matrixOf(t.A, 2);
        Vector<double> c = vectorOf(t.c), b = vectorOf(t.b), x, lambda;
        int status = -99;
        QPROG(x, Q, c, A, b, lambda, t.neq, &status, 'n', 200, 1e-6);
        EXPECT_EQ(status, t.status);
        if (t.status != 0) continue;
        EXPECT_NEAR(x[1], t.x[0], 1e-6);
        EXPECT_NEAR(x[2], t.x[1], 1e-6);
        double f = c[1] * x[1] + c[2] * x[2] +
                   0.5 * (x[1] * (Q(1, 1) * x[1] + Q(1, 2) * x[2]) + x[2] * (Q(2, 1) * x[1] + Q(2, 2) * x[2]));
        EXPECT_NEAR(f, t.minimum, 1e-6);
        // lambda holds one multiplier per row of A, none for the bounds-only case.
        EXPECT_EQ(lambda.count(), A.rows());
    }
}

TEST_F(OptimiseTest, QprogMessagesAndPrint) {
    Matrix<double> Q1 = matrixOf({{1}}), A1 = matrixOf({{1}});
    Vector<double> c1 = vectorOf({1}), b1 = vectorOf({1}), x, lambda;
    int status = 0;
    // A single variable is refused with status -2, a printed message and a warning box.
    QPROG(x, Q1, c1, A1, b1, lambda, 0, &status, 'n', 200, 1e-6);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(out(), "\nError: No. of variables less that 2.\n");
    EXPECT_EQ(boxes().back(), "[Warning] Error: No. of variables less that 2 in QP");

    scripted.platform.lines.clear();
    // The previous message ends without a newline, so the pending line is cleared as well as the
    // recorded lines.
    clearPendingLine();
    Matrix<double> Q = matrixOf({{1, 0}, {0, 1}}), A = matrixOf({{1, 1, 1}});
    Vector<double> c = vectorOf({-1, -2}), b = vectorOf({1});
    // A has three columns for two variables, so QPROG returns status -1.
    QPROG(x, Q, c, A, b, lambda, 0, &status, 'n', 200, 1e-6);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out(), "\nError: Dimensions in inputs wrong in QPROG");

    scripted.platform.lines.clear();
    clearPendingLine();
    Matrix<double> A2 = matrixOf({{1, 1}});
    QPROG(x, Q, c, A2, b, lambda, 2, &status, 'n', 200, 1e-6);  // more equalities than rows
    EXPECT_EQ(status, -2);

    scripted.platform.lines.clear();
    clearPendingLine();
    // This is the "binding" program again (minimum -1.5). The header reports ncon = 3 for one row
    // of A and two variables.
    QPROG(x, Q, c, A2, b, lambda, 0, &status, 'y', 200, 1e-6);
    EXPECT_EQ(status, 0);
    std::string text = out();
    EXPECT_NE(text.find("nvar = 2   ncon = 3   neq = 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nInitial feasible solution\n"), std::string::npos);
    EXPECT_NE(text.find("      minimum = -1.500000\n"), std::string::npos);
}

// Bound-constrained problems of 4 variables against the enumeration of every set of free
// variables: the KKT point (x_S solves Q_SS x_S = -c_S with x_S >= 0, the gradient of the
// fixed variables >= 0) is the unique minimum of a positive definite Q.
TEST_F(OptimiseTest, QprogMatchesKktEnumeration) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1, 1);
    const int n = 4;
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        double M[n][n], Qa[n][n], ca[n];
        for (auto& row : M)
            for (double& v : row) v = u(gen);
        for (int i = 0; i < n; ++i) {
            ca[i] = u(gen);
            for (int j = 0; j < n; ++j) {
                Qa[i][j] = i == j ? 0.5 : 0.0;
                for (int k = 0; k < n; ++k) Qa[i][j] += M[k][i] * M[k][j];
            }
        }
        std::vector<double> expected;
        // The loop stops at the first mask whose candidate passes, since only one can.
        for (int mask = 0; mask < (1 << n) && expected.empty(); ++mask) {
            std::vector<int> freeVars;
            for (int i = 0; i < n; ++i)
                if (mask & (1 << i)) freeVars.push_back(i);
            const int k = static_cast<int>(freeVars.size());
            std::vector<std::vector<double>> S(k, std::vector<double>(k + 1));
            for (int a = 0; a < k; ++a) {
                for (int b = 0; b < k; ++b) S[a][b] = Qa[freeVars[a]][freeVars[b]];
                // The right side holds -c of the free variables; the fixed variables are 0 and
                // contribute nothing.
                S[a][k] = -ca[freeVars[a]];
            }
            for (int p = 0; p < k; ++p)  // Q_SS is positive definite: no pivoting needed
                for (int a = 0; a < k; ++a) {
                    if (a == p) continue;
                    double f = S[a][p] / S[p][p];
                    for (int b = p; b <= k; ++b) S[a][b] -= f * S[p][b];
                }
            std::vector<double> x(n, 0.0);
            bool ok = true;
            for (int a = 0; a < k; ++a) {
                // Elimination leaves S diagonal, so each free variable is its right side over its
                // pivot; a negative value rejects the set.
                x[freeVars[a]] = S[a][k] / S[a][a];
                ok = ok && x[freeVars[a]] >= 0;
            }
            for (int i = 0; i < n && ok; ++i) {
                if (mask & (1 << i)) continue;
                // A fixed variable needs a gradient c_i + (Q x)_i >= 0, or lowering its bound
                // would improve the objective.
                double g = ca[i];
                for (int j = 0; j < n; ++j) g += Qa[i][j] * x[j];
                ok = g >= 0;
            }
            if (ok) expected = x;
        }
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(n));
        // A has no rows and b is empty, so only the bounds x >= 0 constrain the program.
        Matrix<double> Q(n, n), A(0, n);
        Vector<double> c(n, 1), b(0, 1), x, lambda;
        for (int i = 0; i < n; ++i) {
            c[i + 1] = ca[i];
            for (int j = 0; j < n; ++j) Q(i + 1, j + 1) = Qa[i][j];
        }
        int status = -99;
        QPROG(x, Q, c, A, b, lambda, 0, &status, 'n', 200, 1e-6);
        EXPECT_EQ(status, 0);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i + 1], expected[static_cast<std::size_t>(i)], 1e-5);
    }
}

// Values below 1e-7, negative ones included, are reported as 0.
TEST_F(OptimiseTest, QprogZeroesTinyValues) {
    // Minimum at (1e-9, 2) of (x1 - 1e-9)^2 / 2 + (x2 - 2)^2 / 2, unconstrained but for x >= 0.
    Matrix<double> Q = matrixOf({{1, 0}, {0, 1}}), A = matrixOf({{1, 1}});
    // The unconstrained minimiser is -c = (1e-9, 2); the single row sums to 2, well under 10, so
    // it does not bind. The test expects x1 reported as exactly 0.
    Vector<double> c = vectorOf({-1e-9, -2}), b = vectorOf({10}), x, lambda;
    int status = -99;
    QPROG(x, Q, c, A, b, lambda, 0, &status, 'n', 200, 1e-6);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_NEAR(x[2], 2.0, 1e-6);
}

}  // namespace

}  // namespace optimise_test
