// RAS balancing of a matrix of the default Vam bank: its columns and rows are scaled in turn
// to vectors of column and row controls until every column meets its control, period by
// period, with an optional precondition file; the scale factors go to ras.log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "interp/command.h"
#include "matrix/precon.h"

class DataBank;

// ras|rdras|psras [-f|-c] matrix[(r rowgroup)][(c colgroup)] rowcontrol colcontrol [year]
//   [r|c] [-[maxiter] [[-]preconfile] [[-]tolerance]]
// mode 0 ras, 1 rdras (right-direction scaling), 2 psras (as ras).
CommandStatus rascmd(DataBank* bank, std::FILE* in, int mode);

// Whether ras reads a period's matrix (and control matrices) by position and stores the
// period from its own table, where no precondition file asks for the bank's loaded element;
// false: every period loaded as the bank's element and stored from it. The two give the same
// text, log and bytes (the tests compare them); true unless a test turns it off.
extern bool rasReadsByPosition;

// The discrepancy of one column: the smaller of the absolute difference of the magnitudes of
// its control c and its sum s and the relative one | |c / s| - 1 |; the absolute difference
// alone when |s| <= 1e-7.
double columndiscrepancy(double c, double s);

// One iteration of the balancing (a column pass, a row pass and the discrepancy) on the
// table's groups, without fixed cells or log: the largest column discrepancy. mode as rascmd.
// The benchmark times it. With walks false every pass is made line by line or by
// pscalecolumns and pscalerows, never in the walks over a whole table (which the tests
// compare with it).
double rasiteration(BalanceTable& t, const std::vector<std::int16_t>& rowGroup,
                    const std::vector<std::int16_t>& colGroup, int mode, bool walks = true);
