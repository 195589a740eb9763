#!/usr/bin/env python3
"""The numbers that the examples regression.add and io.add print (tests/transcripts/
examples.txt) against an independent computation: least squares, a soft and a hard
constraint, SUR and the Chow test solved exactly in fractions from the sample data of
examples/sample.add (each value first rounded to a float, as the program stores it), and the
input-output coefficients, Leontief inverse, RAS balancing and aggregation of io.add.

usage: example_numbers.py <source folder>
"""
import re
import struct
import sys
from fractions import Fraction

root = sys.argv[1]
failures = []


def f32(text):
    """The float the program stores for a number written in its data."""
    return Fraction(struct.unpack('f', struct.pack('f', float(text)))[0])


def sample_series():
    """The annual series of sample.add, by name: year -> value."""
    text = open(root + '/examples/sample.add').read()
    series = {}
    for name, start, values in re.findall(r'^data (\w+) (\d{4})\n((?:  .*\n)+)', text, re.M):
        if '.' in start:
            continue
        vals = ' '.join(values.split('\n')).replace(';', '').split()
        series[name] = {int(start) + i: f32(v) for i, v in enumerate(vals)}
    return series


def solve(a, b):
    """a x = b, exactly (Gauss-Jordan in fractions)."""
    n = len(a)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = next(r for r in range(c, n) if m[r][c] != 0)
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c and m[r][c] != 0:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def design(s, dep, terms, years):
    """Rows of regressors (an intercept first) and the dependent values."""
    def value(term, y):
        if term.endswith('[1]'):
            return s[term[:-3]][y - 1]
        return s[term][y]
    x = [[Fraction(1)] + [value(t, y) for t in terms] for y in years]
    return x, [s[dep][y] for y in years]


def normal(x, y):
    k = len(x[0])
    xtx = [[sum(r[i] * r[j] for r in x) for j in range(k)] for i in range(k)]
    xty = [sum(r[i] * v for r, v in zip(x, y)) for i in range(k)]
    return xtx, xty


def ols(x, y):
    return solve(*normal(x, y))


def ssr(x, y, b):
    return sum((v - sum(c * e for c, e in zip(b, r))) ** 2 for r, v in zip(x, y))


def block(text, title):
    """The lines of the regression report after a title command."""
    start = text.index('title ' + title + '\n')
    return text[start:start + 3000]


def coefficients(report, count, skip=0):
    """The Reg-Coef column of the first report in the text (after `skip` reports)."""
    found = []
    for line in report.split('\n'):
        m = re.match(r'\s+(\d+) (\S+)\s+(-?\d+\.\d+)\s', line)
        if m and m.group(2) != '-':
            found.append(float(m.group(3)))
    return found[skip * count:(skip + 1) * count]


def close(label, printed, exact, decimals, relative=1e-6):
    for i, (p, e) in enumerate(zip(printed, exact)):
        # The value as the report prints it, give or take one unit of its last decimal and
        # a relative error of the program's own arithmetic on the floats of the data.
        if abs(p - float(e)) > 1.01 * 10 ** -decimals + relative * abs(float(e)):
            failures.append('%s, value %d: printed %s, exact %.8f' % (label, i + 1, p, float(e)))
    if len(printed) != len(exact):
        failures.append('%s: %d values printed, %d expected' % (label, len(printed), len(exact)))


transcript = open(root + '/tests/transcripts/examples.txt').read()
regression = transcript[transcript.index('=== regression.add'):transcript.index('=== io.add')]
io = transcript[transcript.index('=== io.add'):transcript.index('=== workbook.add')]
s = sample_series()

# Least squares over 1991-2002.
fit = range(1991, 2003)
x, y = design(s, 'cons', ['yd', 'rate', 'cons[1]'], fit)
b = ols(x, y)
close('least squares', coefficients(block(regression, 'Consumption, least squares'), 4), b, 5)

# The soft constraint a2 + a4 = 0.9 with the trade-off 100000: a pseudo-observation of
# weight 12 x 100000 added to the moments about the means (the intercept then follows from
# the means).
n = len(fit)
w = n * 100000
k = 3
means = [sum(r[i + 1] for r in x) / n for i in range(k)]
ym = sum(y) / n
dev = [[r[i + 1] - means[i] for i in range(k)] for r in x]
ydev = [v - ym for v in y]
xtx, xty = normal(dev, ydev)
row = [1, 0, 1]
xtx = [[xtx[i][j] + w * row[i] * row[j] for j in range(k)] for i in range(k)]
xty = [xty[i] + w * row[i] * Fraction(9, 10) for i in range(k)]
slopes = solve(xtx, xty)
soft = [ym - sum(c * m for c, m in zip(slopes, means))] + slopes
close('soft constraint', coefficients(block(regression, 'Consumption, a soft constraint'), 4), soft, 5)

# The hard constraint a2 + a4 = 0.9 met exactly (the other, a3 below 0, does not bind):
# least squares with a Lagrange multiplier.
xtx, xty = normal(x, y)
r = [0, 1, 0, 1]
kkt = [xtx[i] + [r[i]] for i in range(4)] + [r + [0]]
hard = solve(kkt, xty + [Fraction(9, 10)])[:4]
assert hard[2] < 0
# The quadratic program that meets them stops within its own tolerance.
close('hard constraints', coefficients(block(regression, 'Consumption, hard constraints'), 4), hard, 5, 1e-5)

# SUR: each equation by least squares, the covariance of their residuals (over n), then
# generalised least squares on the stacked system.
xc, yc = design(s, 'cons', ['yd', 'rate'], fit)
xi, yi = design(s, 'inv', ['gdp', 'rate'], fit)
bc, bi = ols(xc, yc), ols(xi, yi)
rc = [v - sum(c * e for c, e in zip(bc, row)) for row, v in zip(xc, yc)]
ri = [v - sum(c * e for c, e in zip(bi, row)) for row, v in zip(xi, yi)]
sig = [[sum(a * b for a, b in zip(p, q)) / n for q in (rc, ri)] for p in (rc, ri)]
det = sig[0][0] * sig[1][1] - sig[0][1] * sig[1][0]
inv = [[sig[1][1] / det, -sig[0][1] / det], [-sig[1][0] / det, sig[0][0] / det]]
xs, ys = (xc, xi), (yc, yi)
big = [[Fraction(0)] * 6 for _ in range(6)]
rhs = [Fraction(0)] * 6
for e in range(2):
    for f in range(2):
        for t in range(n):
            for i in range(3):
                rhs[3 * e + i] += inv[e][f] * xs[e][t][i] * ys[f][t]
                for j in range(3):
                    big[3 * e + i][3 * f + j] += inv[e][f] * xs[e][t][i] * xs[f][t][j]
sur = solve(big, rhs)
report = block(regression, 'Consumption and investment, SUR')
sigma = re.search(r'The Sigma Matrix\n 0\s+(\S+)\s+(\S+)\n\n 1\s+(\S+)\s+(\S+)', report)
close('SUR: the covariance of the residuals', [float(v) for v in sigma.groups()],
      [sig[0][0], sig[0][1], sig[1][0], sig[1][1]], 5)
joint = report[report.index('Regression number 1'):]
close('SUR: consumption', coefficients(joint, 3), sur[:3], 5)
close('SUR: investment', coefficients(joint, 3, 1), sur[3:], 5)

# The Chow test: the residual sums of squares of 1991-1997 and 1991-2005, and
# F = ((SSR2 - SSR1) / (n2 - n1)) / (SSR1 / (n1 - k)).
x1, y1 = design(s, 'cons', ['yd', 'rate'], range(1991, 1998))
x2, y2 = design(s, 'cons', ['yd', 'rate'], range(1991, 2006))
s1, s2 = ssr(x1, y1, ols(x1, y1)), ssr(x2, y2, ols(x2, y2))
chow = re.search(r'    1\s+3\s+7\s+(\S+)\n    2\s+3\s+15\s+(\S+)\nThe F statistic is (\S+)', regression)
# The residuals are single-precision differences of values near 5000, so the sums of their
# squares carry a relative error of some 1e-5.
close('Chow test', [float(v) for v in chow.groups()], [s1, s2, ((s2 - s1) / 8) / (s1 / 4)], 4, 5e-5)


def matrix(text, name, rows, after=0):
    """The values of a table that vp printed for an element (its `after`-th listing)."""
    at = -1
    for _ in range(after + 1):
        at = text.index('\n' + name + '\nPeriod:', at + 1)
    lines = text[at:].split('\n')[6:6 + rows]
    return [[float(v) for v in line.split()[1:]] for line in lines]


# io.add: coefficients (columns of the flows over output), the Leontief inverse, and the
# inverse times final demand.
flows = [[20, 40, 10], [30, 100, 50], [10, 60, 80]]
out = [150, 400, 350]
fd = [80, 220, 200]
a = [[Fraction(flows[i][j], out[j]) for j in range(3)] for i in range(3)]
printed = matrix(io, 'coefs', 3)
for i in range(3):
    close('coefficients, row %d' % (i + 1), printed[i], a[i], 4)
ia = [[(1 if i == j else 0) - a[i][j] for j in range(3)] for i in range(3)]
leon = [solve(ia, [1 if i == j else 0 for i in range(3)]) for j in range(3)]  # columns
printed = matrix(io, 'leon', 3)
for i in range(3):
    close('Leontief inverse, row %d' % (i + 1), printed[i], [leon[j][i] for j in range(3)], 4)
assert all(sum(leon[j][i] * fd[j] for j in range(3)) == out[i] for i in range(3))

# RAS to the row totals 75, 190, 155 and column totals 65, 205, 150: columns scaled, then
# rows, until the largest relative difference is below the program's 0.000002.
rt, ct = [75, 190, 155], [65, 205, 150]
m = [[float(v) for v in r] for r in flows]
for _ in range(100):
    for j in range(3):
        f = ct[j] / sum(m[i][j] for i in range(3))
        for i in range(3):
            m[i][j] *= f
    for i in range(3):
        f = rt[i] / sum(m[i])
        m[i] = [v * f for v in m[i]]
    if max(abs(sum(m[i][j] for i in range(3)) - ct[j]) / ct[j] for j in range(3)) < 1e-9:
        break
printed = matrix(io, 'flows', 3, 1)
for i in range(3):
    close('RAS, row %d' % (i + 1), printed[i], m[i], 3)

# Aggregation of the six-sector table: sectors 1-2, 3-4 and 5-6 added.
detail = [[6, 4, 12, 8, 3, 2], [5, 5, 10, 10, 2, 3], [8, 7, 25, 20, 12, 13],
          [7, 8, 30, 25, 13, 12], [3, 2, 15, 15, 20, 20], [2, 3, 14, 16, 18, 22]]
agg = [[sum(detail[r][c] for r in (2 * i, 2 * i + 1) for c in (2 * j, 2 * j + 1)) for j in range(3)]
       for i in range(3)]
printed = matrix(io, 'leon', 3, 1)
for i in range(3):
    close('aggregated table, row %d' % (i + 1), printed[i], agg[i], 1)

for f in failures:
    print(f)
if failures:
    sys.exit(1)
print('the examples\' numbers agree with the independent computation')
