// gidmake <configuration file> <output file> [width [decimals]]: a guide matrix as matin text.
#pragma once

#include <cstdio>

#include "interp/command.h"

class DataBank;

CommandStatus gidmakecmd(DataBank* bank, std::FILE* in);
