// The f dates as workspace indices. The f dates themselves and the other settings every
// command reads are interp/print_settings.h.
#pragma once

#include "interp/print_settings.h"

// Workspace index of fdate1Date, 0 when no first f date is set.
int fdate1index();
// Workspace index of fdate2Date, wsMaxObs (one past the last observation) when no second
// f date is set; callers that index with it clamp it to wsMaxObs - 1.
int fdate2index();
