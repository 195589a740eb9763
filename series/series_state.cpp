#include "series/series_state.h"

#include "banks/slots.h"

int fdate1index() {
    int i = fdate1Date.wsIndex();
    return i == -32000 ? 0 : i;
}

int fdate2index() {
    int i = fdate2Date.wsIndex();
    return i == -32000 ? wsMaxObs : i;
}
