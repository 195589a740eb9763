// getsum: row or column sums of a matrix of a Vam bank, over all or a group of its columns
// (rows), written period by period into a vector of the default Vam bank.
#pragma once

#include <cstdio>

#include "interp/command.h"

class DataBank;

// getsum <source> <r|c> [(group)] <target>
CommandStatus getsum(DataBank* bank, std::FILE* in);
