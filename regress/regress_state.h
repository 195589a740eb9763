// The globals of the regression subsystem: the regression limits and switches that the
// limits, showt, missing, mode, stochastic, normality and zip commands and the Regression
// Settings dialog set, the state a regression leaves for later commands (rho, SEE, the
// position of a lagged dependent variable), the pending Chow test and the punch files.
// resetregressstate() puts them back to their start-up values (closing the punch files).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "banks/lookup.h"
#include "interp/print_settings.h"

// The regression limits fitStart, fitEnd and testEnd are interp/print_settings.h.

// The missing switch missingOn is banks/lookup.h; resetregressstate() sets it to 'y'.

// Report and prediction switches.
extern std::uint8_t showT;          // 1: the report shows t values and F statistics [0]
extern std::int16_t forecastMode;   // 1 forecast mode, 0 test mode [0]
extern char stochastic;             // 'y': saved equations carry rho, SEE and the vc matrix
extern char normalityTest;          // 'n' none, 'y' Jarque-Bera, 'f' full report
extern char regZip;                 // 'y': no leverage series, no vc table, no pauses
extern bool mainRegZipChecked;      // the tick of the main window's Zip menu item
extern char sweepPredicts;          // 'y': the sweep goes on to predict and report
extern char hlActive;               // 'y' while the Hildreth-Lu search runs
extern float hlRho;                 // its current rho

// What the last regression left.
extern float regRho;                // 1 - DW / 2
extern float regSee;                // SEE (divisor nfit)
extern std::int16_t lagDepIndex;    // position of the last lagged dependent regressor, 0 none

// The pending Chow test: the number of regressions it takes (0 none pending) and one
// record per regression run since the chow command.
struct ChowRecord {
    double ssr = 0.0;
    std::int16_t k = 0;
    std::int16_t n = 0;
};
extern std::int16_t chowCount;
extern std::int16_t chowNext;
extern std::vector<ChowRecord> chowRecords;

// The punch file (pch, ipch) and the equation punch file (titpch, tpch).
extern char punchOn;
extern std::FILE* punchFile;
extern char eqpunchOn;
extern std::FILE* eqpunchFile;

void resetregressstate();
