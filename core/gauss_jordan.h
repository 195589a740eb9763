// Gauss-Jordan elimination without pivoting in a table of floats, in place (the inverse of the
// leading n x n block): for each pivot k = 0, 1, ..., n-1 in turn, p = a[k][k] (in double);
// a[k][k] becomes 1; every cell of row k (all `cols` columns) becomes float(cell / p); then
// for every other row i < n: f = a[i][k], a[i][k] becomes 0 and, unless f is 0, a[i][j]
// becomes a[i][j] - f x a[k][j] in float for j < n.
//
// The elimination runs in panels of pivots; every cell still receives exactly those
// operations in that order (the cells of the rows outside a panel take the panel's updates in
// register tiles afterwards, from the multipliers and pivot rows of each step kept aside), so
// the result is the same bits, in every width (core/lanewidth.h).
#pragma once

namespace gaussjordan {

// The table's row i starts at a + i * cols (cols >= n). Returns the first pivot step whose
// pivot is below 1e-7 in magnitude (the table is then half done), or -1. The panels' pivot
// rows are kept in a work table of 48 x n floats (kept between calls); when it cannot be had,
// the elimination is made step by step in place, with the same result.
int invert(float* a, int n, int cols);

}  // namespace gaussjordan
