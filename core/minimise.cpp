#include "core/minimise.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/printout.h"
#include "core/workarrays.h"

int broydnSize = 0;

namespace {

// The maxima of the scaled tests and of the maximum step are kept in single precision.
float fmaxSingle(double a, double b) { return static_cast<float>(a > b ? a : b); }

double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

void check(const char* stage) { fpcheck(stage, -1); }

// Puts the context's function-value slot (and vector function) back on every way out.
class SlotGuard {
public:
    explicit SlotGuard(SolverContext& context)
        : context_(context), values_(context.functionValues), function_(context.vectorFunction) {}
    ~SlotGuard() {
        context_.functionValues = values_;
        context_.vectorFunction = function_;
    }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;

private:
    SolverContext& context_;
    Vector<double>* values_;
    VectorFunction function_;
};

// Restores a global int on every way out.
class IntRestore {
public:
    explicit IntRestore(int& target) : target_(target), saved_(target) {}
    ~IntRestore() { target_ = saved_; }
    IntRestore(const IntRestore&) = delete;
    IntRestore& operator=(const IntRestore&) = delete;

private:
    int& target_;
    int saved_;
};


// Storage for the solver's work on a system of at most smallOrder unknowns, on the stack,
// indexed as Vector and Matrix are (1 .. n) and not tested.
constexpr int smallOrder = 4;

struct SmallVector {
    double& operator[](int i) { return v[i]; }
    double v[smallOrder + 1];
};

struct SmallMatrix {
    double& operator()(int i, int j) { return a[i][j]; }
    double a[smallOrder + 1][smallOrder + 1];
};

// The routines below are written once for both kinds of storage: V is indexed v[i] and M
// m(i, j), from 1 to n; every sum is taken in the same order for both, so that the two give
// the same bits.

// The backtracking line search; value() is the objective at x.
template <class Order, class V, class Value>
int linesearch(Order order, V& xold, double fold, V& g, V& p, V& x, double& f, double stpmax,
               int& checkFlag, Value value) {
    const int n = order;
    const double ALF = 1.0e-10;
    const double TOLX = 1.0e-12;
    checkFlag = 0;
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += p[i] * p[i];
    sum = std::sqrt(sum);
    if (sum > stpmax)
        for (int i = 1; i <= n; ++i) p[i] *= stpmax / sum;
    double slope = 0.0;
    for (int i = 1; i <= n; ++i) slope += g[i] * p[i];
    if (slope >= 0.0) {
        printout("Roundoff problem in lnsrch.");
        return -1;
    }
    double test = 0.0;
    for (int i = 1; i <= n; ++i) {
        double temp = std::fabs(p[i]) / fmaxSingle(std::fabs(xold[i]), 1.0);
        if (temp > test) test = temp;
    }
    const double alamin = TOLX / test;
    double alam = 1.0, alam2 = 0.0, f2 = 0.0, tmplam = 0.0;
    for (;;) {
        for (int i = 1; i <= n; ++i) x[i] = xold[i] + alam * p[i];
        f = value();
        if (alam < alamin) {
            for (int i = 1; i <= n; ++i) x[i] = xold[i];
            checkFlag = 1;
            return 0;
        }
        if (f <= fold + ALF * alam * slope) return 0;
        if (alam == 1.0) {
            tmplam = -slope / (2.0 * (f - fold - slope));
        } else {
            double rhs1 = f - fold - alam * slope;
            double rhs2 = f2 - fold - alam2 * slope;
            double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
            double b = (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) /
                       (alam - alam2);
            if (a == 0.0) {
                tmplam = -slope / (2.0 * b);
            } else {
                double disc = b * b - 3.0 * a * slope;
                if (disc < 0.0)
                    tmplam = 0.5 * alam;
                else if (b <= 0.0)
                    tmplam = (-b + std::sqrt(disc)) / (3.0 * a);
                else
                    tmplam = -slope / (b + std::sqrt(disc));
            }
            if (tmplam > 0.5 * alam) tmplam = 0.5 * alam;
        }
        alam2 = alam;
        f2 = f;
        alam = static_cast<float>(tmplam > 0.1 * alam ? tmplam : 0.1 * alam);
    }
}


// The forward-difference Jacobian at x into df; values(into) evaluates the system at x into
// `into`, here the scratch f.
template <class Order, class M, class V, class Values>
void jacobian(Order order, V& x, V& fvec, M& df, V& f, Values values) {
    const int n = order;
    const double EPS = 1.0e-4;
    for (int j = 1; j <= n; ++j) {
        double temp = x[j];
        double h = EPS * std::fabs(temp);
        if (h == 0.0) h = EPS;
        x[j] = temp + h;
        h = x[j] - temp;
        try {
            values(f);
        } catch (...) {
            x[j] = temp;
            throw;
        }
        x[j] = temp;
        for (int i = 1; i <= n; ++i) df(i, j) = (f[i] - fvec[i]) / h;
    }
}

template <class Order, class M, class V>
void qrdecompose(Order order, M& a, V& c, V& d, int& sing) {
    const int n = order;
    sing = 0;
    for (int k = 1; k < n; ++k) {
        float scale = 0.0f;
        for (int i = k; i <= n; ++i) scale = fmaxSingle(scale, std::fabs(a(i, k)));
        if (scale == 0.0f) {
            sing = 1;
            c[k] = d[k] = 0.0;
        } else {
            for (int i = k; i <= n; ++i) a(i, k) /= scale;
            float sum = 0.0f;
            for (int i = k; i <= n; ++i) sum = static_cast<float>(sum + a(i, k) * a(i, k));
            double sigma = sign(std::sqrt(static_cast<double>(sum)), a(k, k));
            a(k, k) += sigma;
            c[k] = sigma * a(k, k);
            d[k] = -scale * sigma;
            for (int j = k + 1; j <= n; ++j) {
                double s = 0.0;
                for (int i = k; i <= n; ++i) s += a(i, k) * a(i, j);
                double tau = s / c[k];
                for (int i = k; i <= n; ++i) a(i, j) -= tau * a(i, k);
            }
        }
    }
    d[n] = a(n, n);
    if (d[n] == 0.0) sing = 1;
}

template <class Order, class M>
void rotation(Order order, M& r, M& qt, int i, double aIn, double bIn) {
    const int n = order;
    const float a = static_cast<float>(aIn), b = static_cast<float>(bIn);
    double c, s;
    if (a == 0.0f) {
        c = 0.0;
        s = (b >= 0.0f ? 1.0 : -1.0);
    } else if (std::fabs(a) > std::fabs(b)) {
        double fact = static_cast<double>(b) / a;
        c = sign(1.0 / std::sqrt(1.0 + fact * fact), a);
        s = fact * c;
    } else {
        double fact = static_cast<double>(a) / b;
        s = sign(1.0 / std::sqrt(1.0 + fact * fact), b);
        c = fact * s;
    }
    for (int j = i; j <= n; ++j) {
        double y = r(i, j), w = r(i + 1, j);
        r(i, j) = c * y - s * w;
        r(i + 1, j) = s * y + c * w;
    }
    for (int j = 1; j <= n; ++j) {
        double y = qt(i, j), w = qt(i + 1, j);
        qt(i, j) = c * y - s * w;
        qt(i + 1, j) = s * y + c * w;
    }
}

template <class Order, class M, class V>
void qrupdate(Order order, M& r, M& qt, V& u, V& v) {
    const int n = order;
    int k;
    for (k = n; k >= 1; --k)
        if (u[k] != 0.0) break;
    if (k < 1) k = 1;
    for (int i = k - 1; i >= 1; --i) {
        rotation(order, r, qt, i, u[i], -u[i + 1]);
        if (u[i] == 0.0)
            u[i] = std::fabs(u[i + 1]);
        else if (std::fabs(u[i]) > std::fabs(u[i + 1]))
            u[i] = std::fabs(u[i]) * std::sqrt(1.0 + (u[i + 1] / u[i]) * (u[i + 1] / u[i]));
        else
            u[i] = std::fabs(u[i + 1]) * std::sqrt(1.0 + (u[i] / u[i + 1]) * (u[i] / u[i + 1]));
    }
    for (int j = 1; j <= n; ++j) r(1, j) += u[1] * v[j];
    for (int i = 1; i < k; ++i) rotation(order, r, qt, i, r(i, i), -r(i + 1, i));
}

template <class Order, class M, class V>
void backsolve(Order order, M& a, V& d, V& b) {
    const int n = order;
    b[n] /= d[n];
    for (int i = n - 1; i >= 1; --i) {
        double sum = 0.0;
        for (int j = i + 1; j <= n; ++j) sum += a(i, j) * b[j];
        b[i] = (b[i] - sum) / d[i];
    }
}

// The work arrays of one root finding.
template <class M, class V>
struct BroydnWork {
    V fvec, c, d, fvcold, g, p, s, t, w, xold, f;
    M qt, r;
};

// Half the sum of squares of the function values.
template <class Order, class V>
double halfsquares(Order order, V& fvec) {
    const int n = order;
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += fvec[i] * fvec[i];
    return 0.5 * sum;
}

// broydn on x (1 .. n) in the work arrays; values(into) evaluates the system at x into `into`.
template <class Order, class M, class V, class Values>
int broydnsteps(Order order, V& x, int& checkFlag, BroydnWork<M, V>& work, Values values) {
    const int n = order;
    const int MAXITS = 200;
    const double EPS = 1.0e-7;
    const double TOLF = 1.0e-4;
    const double TOLX = EPS;
    const double STPMX = 100.0;
    const double TOLMIN = 1.0e-6;
    V &fvec = work.fvec, &c = work.c, &d = work.d, &fvcold = work.fvcold, &g = work.g, &p = work.p,
      &s = work.s, &t = work.t, &w = work.w, &xold = work.xold;
    M &qt = work.qt, &r = work.r;
    auto merit = [&] {
        values(fvec);
        return halfsquares(order, fvec);
    };
    checkFlag = 0;

    double f = merit();
    double test = 0.0;
    for (int i = 1; i <= n; ++i)
        if (std::fabs(fvec[i]) > test) test = std::fabs(fvec[i]);
    if (test < 0.01 * TOLF) return 0;
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += x[i] * x[i];
    const double stpmax = STPMX * fmaxSingle(std::sqrt(sum), n);
    bool restart = true;
    for (int its = 1; its <= MAXITS; ++its) {
        if (restart) {
            jacobian(order, x, fvec, r, work.f, values);
            int sing = 0;
            qrdecompose(order, r, c, d, sing);
            if (sing) throw Jex7Errors("singular Jacobian in broydn");
            for (int i = 1; i <= n; ++i) {
                for (int j = 1; j <= n; ++j) qt(i, j) = 0.0;
                qt(i, i) = 1.0;
            }
            for (int k = 1; k < n; ++k) {
                if (c[k] != 0.0) {
                    for (int j = 1; j <= n; ++j) {
                        double sm = 0.0;
                        for (int i = k; i <= n; ++i) sm += r(i, k) * qt(i, j);
                        sm /= c[k];
                        for (int i = k; i <= n; ++i) qt(i, j) -= sm * r(i, k);
                    }
                }
            }
            for (int i = 1; i <= n; ++i) {
                r(i, i) = d[i];
                for (int j = 1; j < i; ++j) r(i, j) = 0.0;
            }
        } else {
            for (int i = 1; i <= n; ++i) s[i] = x[i] - xold[i];
            for (int i = 1; i <= n; ++i) {
                double sm = 0.0;
                for (int j = i; j <= n; ++j) sm += r(i, j) * s[j];
                t[i] = sm;
            }
            bool skip = true;
            for (int i = 1; i <= n; ++i) {
                double sm = 0.0;
                for (int j = 1; j <= n; ++j) sm += qt(j, i) * t[j];
                w[i] = fvec[i] - fvcold[i] - sm;
                if (std::fabs(w[i]) >= EPS * (std::fabs(fvec[i]) + std::fabs(fvcold[i])))
                    skip = false;
                else
                    w[i] = 0.0;
            }
            if (!skip) {
                for (int i = 1; i <= n; ++i) {
                    double sm = 0.0;
                    for (int j = 1; j <= n; ++j) sm += qt(i, j) * w[j];
                    t[i] = sm;
                }
                double den = 0.0;
                for (int i = 1; i <= n; ++i) den += s[i] * s[i];
                for (int i = 1; i <= n; ++i) s[i] /= den;
                qrupdate(order, r, qt, t, s);
                for (int i = 1; i <= n; ++i) {
                    if (r(i, i) == 0.0) throw Jex7Errors("r singular in broydn");
                    d[i] = r(i, i);
                }
            }
        }
        for (int i = 1; i <= n; ++i) {
            double sm = 0.0;
            for (int j = 1; j <= n; ++j) sm += qt(i, j) * fvec[j];
            g[i] = sm;
        }
        for (int i = n; i >= 1; --i) {
            double sm = 0.0;
            for (int j = 1; j <= i; ++j) sm += r(j, i) * g[j];
            g[i] = sm;
        }
        for (int i = 1; i <= n; ++i) {
            xold[i] = x[i];
            fvcold[i] = fvec[i];
        }
        const double fold = f;
        for (int i = 1; i <= n; ++i) {
            double sm = 0.0;
            for (int j = 1; j <= n; ++j) sm += qt(i, j) * fvec[j];
            p[i] = -sm;
        }
        backsolve(order, r, d, p);
        if (linesearch(order, xold, fold, g, p, x, f, stpmax, checkFlag, merit) != 0) return -1;
        test = 0.0;
        for (int i = 1; i <= n; ++i)
            if (std::fabs(fvec[i]) > test) test = std::fabs(fvec[i]);
        if (test < TOLF) {
            checkFlag = 0;
            return 0;
        }
        if (checkFlag) {
            if (restart) return 0;
            test = 0.0;
            const double den = fmaxSingle(f, 0.5 * n);
            for (int i = 1; i <= n; ++i) {
                double temp = std::fabs(g[i]) * fmaxSingle(std::fabs(x[i]), 1.0) / den;
                if (temp > test) test = temp;
            }
            if (test < TOLMIN) return 0;
            restart = true;
        } else {
            restart = false;
            test = 0.0;
            for (int i = 1; i <= n; ++i) {
                double temp = std::fabs(x[i] - xold[i]) / fmaxSingle(std::fabs(x[i]), 1.0);
                if (temp > test) test = temp;
            }
            if (test < TOLX) return 0;
        }
    }
    return -1;
}

BroydnWork<Matrix<double>, Vector<double>> heapwork(int n) {
    auto v = [n] { return Vector<double>(n, 1); };
    return {v(), v(), v(), v(), v(), v(), v(), v(), v(), v(), v(), Matrix<double>(n, n), Matrix<double>(n, n)};
}

// broydnsteps on the caller's plain x (n values from 0) copied into `point`, whose elements
// from 1 are at `at`; the point is copied back on every way out.
template <class Order, class M, class V>
int solveat(Order order, double* x, int& checkFlag, BroydnWork<M, V>& work, V& point, double* at,
            SystemFunction system, void* data) {
    const int n = order;
    std::copy(x, x + n, at);
    struct Back {
        const double* from;
        double* to;
        int n;
        ~Back() { std::copy(from, from + n, to); }
    } back{at, x, n};
    return broydnsteps(order, point, checkFlag, work, [&](V& into) { system(at, &into[1], data); });
}

}  // namespace

int lnsrch(int n, Vector<double>& xold, double fold, Vector<double>& g, Vector<double>& p,
           Vector<double>& x, double& f, double stpmax, int& checkFlag, ObjectiveFunction func,
           SolverContext& context) {
    return linesearch(n, xold, fold, g, p, x, f, stpmax, checkFlag, [&] { return func(x, context); });
}

int dfpmin(Vector<double>& p, double gtol, int& iter, double& fret, ObjectiveFunction func,
           GradientFunction dfunc, SolverContext& context) {
    const int ITMAX = 200;
    const double EPS = 3.0e-12;
    const double TOLX = 4 * EPS;
    const double STPMX = 100.0;
    const int n = p.count();
    check("top of dfpmin");
    Vector<double> dg(n, 1), g(n, 1), hdg(n, 1), pnew(n, 1), xi(n, 1);
    Matrix<double> hessin(n, n);

    double fp = func(p, context);
    dfunc(p, g, context);
    check("mid dfpmin 1");
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) hessin(i, j) = 0.0;
        hessin(i, i) = 1.0;
        xi[i] = -g[i];
        sum += p[i] * p[i];
    }
    const double stpmax = STPMX * fmaxSingle(std::sqrt(sum), n);
    fret = fp;
    for (int its = 1; its <= ITMAX; ++its) {
        iter = its;
        printout("Iteration %d, LL %f", its, fp);
        int lineCheck = 0;
        int rc = lnsrch(n, p, fp, g, xi, pnew, fret, stpmax, lineCheck, func, context);
        check("mid dfpmin 2");
        if (rc == -1) {
            check("mid dfpmin 3");
            return -1;
        }
        fp = fret;
        for (int i = 1; i <= n; ++i) {
            xi[i] = pnew[i] - p[i];
            p[i] = pnew[i];
        }
        double test = 0.0;
        for (int i = 1; i <= n; ++i) {
            double temp = std::fabs(xi[i]) / fmaxSingle(std::fabs(p[i]), 1.0);
            if (temp > test) test = temp;
        }
        printout("   d(x) %f", test);
        check("mid dfpmin 4");
        if (test < TOLX) {
            check("end of dfpmin");
            return 0;
        }
        for (int i = 1; i <= n; ++i) dg[i] = g[i];
        dfunc(p, g, context);
        check("mid dfpmin 5");
        test = 0.0;
        const double den = fmaxSingle(fret, 1.0);
        for (int i = 1; i <= n; ++i) {
            double temp = std::fabs(g[i]) * fmaxSingle(std::fabs(p[i]), 1.0) / den;
            if (temp > test) test = temp;
        }
        printout("   d(gradient) %f\n", test);
        check("mid dfpmin 5a");
        if (test < gtol) {
            check("end of dfpmin");
            return 0;
        }
        for (int i = 1; i <= n; ++i) dg[i] = g[i] - dg[i];
        check("mid dfpmin 5b");
        for (int i = 1; i <= n; ++i) {
            hdg[i] = 0.0;
            for (int j = 1; j <= n; ++j) hdg[i] += hessin(i, j) * dg[j];
        }
        check("mid dfpmin 5c");
        double fac = 0.0, fae = 0.0, sumdg = 0.0, sumxi = 0.0;
        for (int i = 1; i <= n; ++i) {
            fac += dg[i] * xi[i];
            fae += dg[i] * hdg[i];
            sumdg += dg[i] * dg[i];
            sumxi += xi[i] * xi[i];
        }
        check("mid dfpmin 5c1");
        if (fac > std::sqrt(EPS * sumdg * sumxi)) {
            fac = 1.0 / fac;
            check("mid dfpmin 5c2");
            const double fad = 1.0 / fae;
            check("mid dfpmin 5c3");
            for (int i = 1; i <= n; ++i) {
                dg[i] = fac * xi[i] - fad * hdg[i];
                check("mid dfpmin 5c4");
            }
            check("mid dfpmin 5d");
            for (int i = 1; i <= n; ++i) {
                for (int j = i; j <= n; ++j) {
                    hessin(i, j) += fac * xi[i] * xi[j] - fad * hdg[i] * hdg[j] + fae * dg[i] * dg[j];
                    hessin(j, i) = hessin(i, j);
                }
                check("mid dfpmin 5e");
            }
        }
        for (int i = 1; i <= n; ++i) {
            xi[i] = 0.0;
            for (int j = 1; j <= n; ++j) xi[i] -= hessin(i, j) * g[j];
        }
        check("mid dfpmin 6");
    }
    check("mid dfpmin 7");
    printout("\nError:  too many iterations in dfpmin\n");
    check("end of dfpmin");
    return -1;
}

double fmin(Vector<double>& x, SolverContext& context) {
    context.vectorFunction(x, context);
    return halfsquares(broydnSize, *context.functionValues);
}

void fdjac(Vector<double>& x, Vector<double>& fvec, Matrix<double>& df, VectorFunction vecfunc,
           SolverContext& context) {
    const int n = x.count();
    Vector<double> f(n, 1);
    SlotGuard guard(context);
    jacobian(n, x, fvec, df, f, [&](Vector<double>& into) {
        context.functionValues = &into;
        vecfunc(x, context);
    });
}

void qrdcmp(Matrix<double>& a, Vector<double>& c, Vector<double>& d, int& sing) {
    qrdecompose(a.rows(), a, c, d, sing);
}

void rotate(Matrix<double>& r, Matrix<double>& qt, int i, double a, double b) {
    rotation(r.rows(), r, qt, i, a, b);
}

void qrupdt(Matrix<double>& r, Matrix<double>& qt, Vector<double>& u, Vector<double>& v) {
    qrupdate(r.rows(), r, qt, u, v);
}

void rsolv(Matrix<double>& a, Vector<double>& d, Vector<double>& b) { backsolve(a.rows(), a, d, b); }

int broydn(Vector<double>& x, int& checkFlag, VectorFunction vecfunc, SolverContext& context) {
    const int n = x.count();
    SlotGuard guard(context);
    IntRestore keepSize(broydnSize);
    BroydnWork<Matrix<double>, Vector<double>> work = heapwork(n);
    broydnSize = n;
    context.vectorFunction = vecfunc;
    return broydnsteps(n, x, checkFlag, work, [&](Vector<double>& into) {
        context.functionValues = &into;
        vecfunc(x, context);
    });
}

int broydnsystem(int n, double* x, int& checkFlag, SystemFunction system, void* data) {
    if (n <= smallOrder) {
        BroydnWork<SmallMatrix, SmallVector> work;
        SmallVector point{};
        // The order fixed when the solver is built, so that its loops are laid out in full.
        auto solve = [&](auto order) { return solveat(order, x, checkFlag, work, point, point.v + 1, system, data); };
        switch (n) {
            case 1: return solve(std::integral_constant<int, 1>{});
            case 2: return solve(std::integral_constant<int, 2>{});
            case 3: return solve(std::integral_constant<int, 3>{});
            default: return solve(std::integral_constant<int, 4>{});
        }
    }
    BroydnWork<Matrix<double>, Vector<double>> work = heapwork(n);
    Vector<double> point(n, 1);
    return solveat(n, x, checkFlag, work, point, point.data(), system, data);
}
