// rs (resector): the user's door to the resectoring engine `reSector`. rs create reads a key
// file, rs formagg forms a concordance, and the data subcommands carry vectors and matrices
// of Vam banks from one scheme to another period by period.
#pragma once

#include <cstdio>
#include <vector>

#include "interp/command.h"

CommandStatus rscmd(std::FILE* in);
// The subcommand words rscmd knows (each matched exactly), in the order of its tests.
std::vector<const char*> rssubcommands();
