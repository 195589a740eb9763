/*
 * Helpers shared by the @function handlers. They read tokens while copying each one onto the
 * growing expression text, and they repair the text cursor after rhs stops at a comma or closing
 * parenthesis. They also print the failure message, clamp the f range to the workspace, and give
 * the fill value and the live series length. HeldArray takes work arrays from a per-type pool of
 * freed blocks and returns them on destruction, so nested handlers reuse the same allocations.
 */
#include "series/functions_common.h"

#include <cmath>
#include <utility>

#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "interp/exprtext.h"
#include "series/rhs.h"
#include "series/series_state.h"

int atfail(const char* label) {
    if (rhsrefused()) return -1;  // the expression's failure was reported once already
    printout("\r\n error in %s function \r\n", label);
    return -1;
}

int atread(char* token, std::FILE* in, char*& text) {
    int cls = gettoken(token, in, 0, tokenSize);
    // Line-end, input-end and abort tokens are not copied, so the text keeps only the expression's
    // own tokens.
    if (cls != lineEnd && cls != inputEnd && cls != abortToken && text != nullptr) textappend(text, token);
    return cls;
}

void atback(char*& text) {
    if (text != nullptr) --text;
}

void atcomma(char*& text) {
    atback(text);
    if (text != nullptr) textappend(text, ",");
}

ArgumentEnd atargumentend(int r, char*& text) {
    if (r == closingParenToken) {
        atback(text);
        return ArgumentEnd::last;
    }
    if (r == commaToken) {
        atcomma(text);
        return ArgumentEnd::more;
    }
    return ArgumentEnd::bad;
}

bool atargument(float* out, std::FILE* in, char*& text, TokenClass end) {
    const int r = rhs(out, in, text);
    if (r != end) return false;
    atargumentend(r, text);
    return true;
}

FRange frange(int n) {
    // Example: n = 100 with indexes -1 and 150 gives 0..99.
    FRange r{fdate1index(), fdate2index()};
    if (r.first < 0) r.first = 0;
    if (r.last > n - 1) r.last = n - 1;
    return r;
}

float atfillvalue() { return missingOn == 'n' ? 0.0f : MISSING; }

int atobs() {
    int n = wsMaxObs;
    if (n < 0) return 0;
    // Capped at 1999, the last index of an fnArrayLength array, so kernels stay inside work
    // arrays.
    return n > 1999 ? 1999 : n;
}

namespace {

// The free arrays of each element type.
template <class T>
std::vector<std::unique_ptr<T[]>>& heldpool() {
    static std::vector<std::unique_ptr<T[]>> pool = [] {
        std::vector<std::unique_ptr<T[]>> p;
        p.reserve(64);
        return p;
    }();
    return pool;
}

}  // namespace

template <class T>
HeldArray<T>::HeldArray() {
    auto& pool = heldpool<T>();
    if (pool.empty()) {
        // Elements start uninitialised; WorkSeries zeroes its own.
        block_ = std::make_unique_for_overwrite<T[]>(fnArrayLength);
    } else {
        block_ = std::move(pool.back());
        pool.pop_back();
    }
}

template <class T>
HeldArray<T>::~HeldArray() {
    // The returned block is the next one handed out.
    heldpool<T>().push_back(std::move(block_));
}

template class HeldArray<float>;
template class HeldArray<double>;
