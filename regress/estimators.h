// The estimators built on the regression pipeline, and the test of the regression limits
// they share with the regress command.
#pragma once

#include <cstdio>

#include "interp/command.h"

// The workspace indexes of fitStart, fitEnd and testEnd must exist and be in order inside
// the workspace, and the three dates must have one frequency; otherwise a message naming
// `command` and -1.
int checklimits(const char* command, int first, int middle, int last);

// The frequency of the fit period: that of the limits' dates (1, 2, 4 or 12), fitStart's and
// fitEnd's, and testEnd's too `withTest` (0 when none is a date: the range checks say so).
// Dates of two frequencies give -1 after a message naming `command`.
int fitfrequency(const char* command, bool withTest);

// A term read for the fit period (an equation's dependent variable or regressor, a series
// read over the limits) is taken at the workspace positions of the limits' dates, which at
// another frequency are other dates. True when its frequency (what rhs or fetchseries left
// in currentFrequency) is 0, as a number's is, or that of the fit, or one that no limits can
// have (13 daily, 52 weekly, ...: such a series is read at its positions, as one of frequency
// 0 is); otherwise a message naming `command`, the term and both frequencies, and false.
bool termfits(const char* command, const char* term, int termFrequency, int fit);
// After a refused term that rhs ended with `delimiter`: the rest of its statement is dropped
// (none of its words is read as a command, as a block or an add file would read them);
// statusError.
CommandStatus droprefused(std::FILE* in, int delimiter);

// The next sub-command of a block read up to "do": prints the prompt "\r\n:" for typed input
// and skips tokens up to a word, a quoted text ('"'), the end of input ('e') or an abort
// (-1); returns that class with the token in `token` (80 bytes).
int blockword(std::FILE* in, char* token);

// stack (mode 't') and sur (mode 'u'): a block of equations and constraints up to "do".
CommandStatus stackcmd(std::FILE* in, char mode);
// recursive <dependent> = [!] <terms>
CommandStatus recurcmd(std::FILE* in);
// hl <rho low> <rho high> <step> <dependent> = [!] <terms>
CommandStatus hlcmd(std::FILE* in);
// bj <q> <dependent> = [!] <terms>
CommandStatus bjcmd(std::FILE* in);
// ac <series> [order]
CommandStatus accmd(std::FILE* in);
// comcoef <m> <n>, then a block of equations up to "do"
CommandStatus comcoefcmd(std::FILE* in);
// wregress <share> = <term>, <term>, <term> ...
CommandStatus wregresscmd(std::FILE* in);
