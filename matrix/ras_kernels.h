// The passes of a ras iteration over a whole dense table (every row and every column a member,
// in order), each making the sums that the next pass decides on, so that an iteration walks
// the table twice instead of five times: the column moves with the rows' sums, the row moves
// with the columns' sums (which the discrepancy and the next column pass take).
//
// The table's row i (1..R) holds its cells 1..C at table[i * stride + 1 .. C]. Every sum is
// added in the order pscalecolumns and pscalerows add it (a column's over the rows 1..R, a
// row's over its cells 1..C), and every move is the absolute-value method's (x + f |x|, at
// least 1e-100 in size), so the values are the bits of those routines; the passes are built
// in three widths (core/lanewidth.h).
#pragma once

#include <cstddef>
#include <vector>

// What the decision of a line needs (pscaleabsolute), for lines 0, 1, ...: the sums of the
// values and of their magnitudes, the largest and the smallest value, the smallest nonzero
// magnitude. A NaN among the values makes S a NaN, which stands for it (an infinity minus an
// infinity, or sums beyond the double range, raise a flag, and then pscalecolumns or
// pscalerows decide instead).
struct RasLineStats {
    std::vector<double> S, A, highest, lowest, smallest;
    void resize(int n);
    // The decision of line k, as pscalecolumns or pscalerows would make it from the same sums.
    bool decide(std::size_t k, double control, double& factor, int& code) const;
};

// The sums of the columns 1..C (line k-1 for column k).
void rascolumnstats(const double* table, std::size_t stride, int R, int C, RasLineStats& columns);

// Column k moves by f[k-1] where moving[k-1] is not 0; then the sums of the rows 1..R (line
// i-1 for row i).
void rasmovecolumns(double* table, std::size_t stride, int R, int C, const double* f,
                    const double* moving, RasLineStats& rows);

// Row i moves by g[i-1] where moving[i-1] is not 0; then the sums of the columns.
void rasmoverows(double* table, std::size_t stride, int R, int C, const double* g,
                 const double* moving, RasLineStats& columns);

// The period's cells (rows x cols floats, row after row) into the table, as doubles, those of
// magnitude below 0.0000005 as 0.
void rasloadcells(const float* cells, double* table, std::size_t stride, int R, int C);

// rasloadcells and rascolumnstats in one walk of the table, the same values and sums.
void rasloadcellsstats(const float* cells, double* table, std::size_t stride, int R, int C, RasLineStats& columns);

// The table back into the cells as floats: a magnitude above the largest float becomes that
// float with the cell's sign, one below 1e-37 becomes 0 (the scaling moves a zero cell by a
// vanishing amount; below the float range it is 0 again, not 1e-37, which would turn every
// zero of the matrix into a stored value).
void rasstorecells(const double* table, std::size_t stride, int R, int C, float* cells);
