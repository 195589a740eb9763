// Input-output coefficients and flows: coef divides each cell of a matrix by its column (or
// row) total, flow multiplies coefficients back by column totals; packed matrices are
// worked on in their own files (pmcoef, pmdecoef).
#pragma once

#include <cstdio>

#include "interp/command.h"

class DataBank;
class VamFile;

// coef [-c | -r] <matrix> <coltots> [yr]
CommandStatus coefcmd(DataBank* bank, std::FILE* in);
// flow <matrix> <coltots> [yr]
CommandStatus flowcmd(DataBank* bank, std::FILE* in);
// The packed twins: element `matrix` of the bank, the totals vector, one year or 0 for the
// f dates. statusDone or statusError.
CommandStatus pmcoef(VamFile* bank, int matrix, const char* totals, float date, char option);
CommandStatus pmdecoef(VamFile* bank, int matrix, const char* totals, float date);
