// Series lookup across banks and the workspace date index.
#include "banks/lookup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "banks/jexbank.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "interp/exprtext.h"

// 'n' means missing observations are replaced with zero, both by fillvalue and by zeromissing.
char missingOn = 'y';
char nlParamMode = 'n';
const float* nlParams = nullptr;
int nlParamCount = 0;

// Matches only "a" followed by one or more digits, and only while parameter mode is 'y' and
// nlParams is set. With nlParamCount 5, "a3" gives 3, while "a7", "a3x" and "a" give -1. A huge
// digit string saturates strtol and also gives -1.
int nlparamindex(const char* name) {
    if (nlParamMode != 'y' || !nlParams || name[0] != 'a' || !std::isdigit(static_cast<unsigned char>(name[1])))
        return -1;
    for (const char* c = name + 1; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return -1;
    const long k = std::strtol(name + 1, nullptr, 10);
    return k < nlParamCount ? static_cast<int>(k) : -1;
}

namespace {

// Does nothing when text is null, so a caller can pass null text to skip building the echo.
void append(char*& text, const char* piece) {
    if (text) textappend(text, piece);
}

float fillvalue() { return missingOn == 'n' ? 0.0f : MISSING; }

// The slot's bank, or null when the slot is free.
DataBank* slotbank(int slot) {
    if (slot < 0 || slot >= bankSlotCount || bankTypes[slot] == ' ') return nullptr;
    return bankSlots[slot];
}

// Reads (array) or tests (null) the name in one bank; >= 0 found, 2 a Vam element loaded.
int lookin(DataBank* bank, const char* name, float* array) {
    if (!bank) return -1;
    if (array) return bank->getser(name, array, -1);
    return bank->findser(name) != -1 ? 0 : -1;
}

}  // namespace

namespace {

// A whole series of missing values, copied in one block where an array is cleared.
const std::array<float, seriesArrayLength>& missingseries() {
    // Built once on first use and then copied with memcpy, instead of filling the array value by
    // value on each fetch.
    static const auto values = [] {
        std::array<float, seriesArrayLength> v;
        v.fill(MISSING);
        return v;
    }();
    return values;
}

}  // namespace

// Returns 0 when the name is found, -1 when it is not, and 2 or 3 when a Vam load took place. The
// last supplier is cleared first and set only on an ordinary find. On success, currentFrequency
// comes from the supplying bank.
std::int16_t fetchseries(const char* name, float* array, char*& text, std::FILE* in,
                         int verbose) {
    setLastSupplier(nullptr);
    if (!name) return -1;
    // The parameters of nl and nlp (a0, a1, ...) while their equation is evaluated.
    const int parameter = nlparamindex(name);
    // The array starts as missing values, and a bank writes the observations it holds over
    // them. A plain name the workspace bank holds is read from it, and its getser writes the
    // first maxObs observations whatever happens (the values, or zeros when the read fails):
    // only the observations after them are cleared first.
    if (array) {
        // For example, with a workspace maxObs of 40, only array[40] onward is set to missing
        // here.
        int from = 0;
        if (parameter < 0 && !(name[0] != 0 && name[1] == '.') && workspaceBank != nullptr &&
            workspaceBank->findser(name) >= 0)
            from = std::min<int>(workspaceBank->maxObs(), seriesArrayLength);
        std::memcpy(array + from, missingseries().data(),
                    sizeof(float) * static_cast<std::size_t>(seriesArrayLength - from));
    }
    if (parameter >= 0) {
        // A parameter fills the whole array with its single value and sets frequency 0. A
        // subscript is still read when verbose.
        if (array) std::fill(array, array + seriesArrayLength, nlParams[parameter]);
        currentFrequency = 0;
        if (verbose) readsubscript(array, text, in);
        return 0;
    }

    DataBank* found = nullptr;
    // A name of the form "x.name" searches only bank x, or the workspace when x is 'w'.
    if (name[0] != 0 && name[1] == '.') {
        const char* proper = name + 2;
        if (name[0] == 'w') {
            if (lookin(workspaceBank, proper, array) >= 0) found = workspaceBank;
        } else {
            const int slot = name[0] - 'a';
            if (slot < 0 || slot >= bankSlotCount) {
                if (verbose && array) printout("\r\nIllegal name: %s.\r\n", name);
                return -1;
            }
            DataBank* bank = slotbank(slot);
            if (!bank) {
                printout("Bank %c not assigned.\r\n", name[0]);
                return -1;
            }
            const int r = lookin(bank, proper, array);
            // Code 2 from getser is returned at once, without setting the supplier.
            if (r == 2 && array) return 2;
            if (r >= 0) {
                found = bank;
            } else {
                // A failed read reports the name. A plain existence test stays silent.
                if (array) printout("Cannot find %s\n", name);
                return -1;
            }
        }
    } else {
        // The workspace is searched first, then the slots in order, and the first hit wins. Unless
        // findMode is 'a', only slot 0 and the default Vam slot are searched.
        if (lookin(workspaceBank, name, array) >= 0) found = workspaceBank;
        for (int slot = 0; !found && slot < bankSlotCount; ++slot) {
            DataBank* bank = slotbank(slot);
            if (!bank) continue;
            if (findMode != 'a' && slot != 0 && slot != defaultVamBank) continue;
            const int r = lookin(bank, name, array);
            if (array && slot == 0 && (r == 2 || r == 3)) return static_cast<std::int16_t>(r);
            if (r >= 0) found = bank;
        }
        // As a last resort, the name is tried as an element of the default Vam bank.
        if (!found && defaultVamBank >= 0) {
            const int r = fetchvamelement(defaultVamBank, name);
            if (r == 2 || r == 3) return static_cast<std::int16_t>(r);
        }
    }

    if (!found) {
        if (verbose) printout("\n%s can't be found.\n", name);
        // The first wsMaxObs observations get the fill value, either missing or zero. The rest
        // stay missing from the earlier clear.
        if (array) {
            const float fill = fillvalue();
            for (int i = 0; i < wsMaxObs && i < seriesArrayLength; ++i) array[i] = fill;
        }
        return -1;
    }
    setLastSupplier(found);
    // A subscript that reaches outside the workspace sets the whole array to the fill value and
    // turns the find into -1.
    if (verbose && readsubscript(array, text, in) == subscriptOutside) {
        if (array)
            for (int i = 0; i < seriesArrayLength; ++i) array[i] = fillvalue();
        return -1;
    }
    currentFrequency = static_cast<std::int16_t>(found->freq());
    if (array) zeromissing(array, wsMaxObs);
    return 0;
}

// Reads an optional "[lag]" or "{date}" and echoes it into text. Returns the lag, 0 for a date or
// for no subscript, subscriptOutside, or 32000 for a syntax error. Nothing is read when there is
// no file and neither keyboard nor replay input is active.
int readsubscript(float* array, char*& text, std::FILE* in) {
    if (!in && keyboardInput == 'n' && replayMode == 'n') return 0;
    char token[80];
    int cls = gettoken(token, in, 0, tokenSize);
    const int m = wsMaxObs < seriesArrayLength ? wsMaxObs : seriesArrayLength;
    const float fill = fillvalue();
    if (cls == '[') {
        append(text, "[");
        bool inRange = true;
        const int n = readinteger(in, &inRange);
        char number[24];
        std::snprintf(number, sizeof number, "%d", n);
        append(text, number);
        // Outside means |n| is at least m. With m = 5 and n = 2, [1,2,3,4,5] becomes [f,f,1,2,3],
        // and n = -2 gives [3,4,5,f,f]. The positive shift copies from the top down, so values are
        // read before they are overwritten.
        const bool outside = !inRange || n >= m || -n >= m;
        if (outside) {
            // (A number beyond int has been said: its nearest end was not written.)
            if (inRange)
                printout("\nError:  the lag %d reaches outside the workspace (%d observations).\n",
                         n, m);
        } else if (array && n > 0) {
            for (int j = m - 1; j >= n; --j) array[j] = array[j - n];
            for (int j = 0; j < n; ++j) array[j] = fill;
        } else if (array && n < 0) {
            const int k = -n;
            for (int j = 0; j < m - k; ++j) array[j] = array[j + k];
            for (int j = m - k; j < m; ++j) array[j] = fill;
        }
        cls = gettoken(token, in, 0, tokenSize);
        // The shift has already been applied when a missing bracket is reported.
        if (cls != ']') {
            printout("Missing bracket.\n");
            return outside ? subscriptOutside : 32000;
        }
        append(text, "]");
        return outside ? subscriptOutside : n;
    }
    // A date subscript copies the value at that date into all m observations. For example, a date
    // at index 3 sets every element to array[3].
    if (cls == '{') {
        append(text, "{");
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken) {
            printout("Date must be a number.\n");
            return 32000;
        }
        append(text, token);
        double date = 0;
        const bool held = readdatenumber(token, date);  // a number no date holds is said there
        const int i = held ? dateindex(date) : -1;
        const bool outside = i < 0 || i >= m;
        if (outside) {
            if (held) printout("\nError:  the date %s lies outside the workspace.\n", token);
        } else if (array) {
            const float v = array[i];
            for (int j = 0; j < m; ++j) array[j] = v;
        }
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != '}') {
            printout("Missing right brace.\n");
            return outside ? subscriptOutside : 32000;
        }
        append(text, "}");
        return outside ? subscriptOutside : 0;
    }
    // Any other token is pushed back for the caller.
    ungettoken();
    return 0;
}

// Acts only when missingOn is 'n'. The count is capped at the array length, and the result is
// always 0.
int zeromissing(float* array, int count) {
    if (missingOn != 'n' || !array) return 0;
    if (count > seriesArrayLength) count = seriesArrayLength;
    for (int i = 0; i < count; ++i)
        if (ismissing(array[i])) array[i] = 0.0f;
    return 0;
}

// Returns 2 when the whole element is loaded, 3 when one row of a matrix ('m' or 'p') is loaded,
// and -1 otherwise. The name must fit the stem buffer, and the stem must exist in the Vam bank.
int fetchvamelement(int slot, const char* name) {
    if (slot < 0 || slot >= bankSlotCount || bankTypes[slot] != 'v' || !bankSlots[slot] || !name)
        return -1;
    DataBank* bank = bankSlots[slot];
    char stem[commandBufferSize];
    if (std::strlen(name) >= sizeof stem) return -1;
    short row = -1;
    const short number = splitnamenumbers(name, stem, row);
    const int i = bank->findser(stem);
    if (i < 0) return -1;
    const char type = bank->eltype(i);
    const bool matrix = type == 'm' || type == 'p';
    // A count of 0 loads the whole element, either for a non-matrix or when a row above zero was
    // parsed. A positive count on a matrix loads only that row.
    if (number == 0 && (!matrix || row > 0)) return bank->loadcmd(stem, 'x', 0) == 0 ? 2 : -1;
    if (number > 0 && matrix) return bank->loadcmd(stem, 'r', row) == 0 ? 3 : -1;
    return -1;
}

namespace {

// The year of a date number (a two-digit year taken as 19xx) and the thousandths of its
// fraction, which tell its frequency (see datefrequency).
struct DateParts {
    long year;
    long fraction;
};

// The 0.0003 nudge keeps float rounding from dropping a thousandth. For example, 1995.04 stored as
// about 1995.0400 becomes about 1995.0403, giving year 1995 and fraction 40 rather than 39.
DateParts dateparts(float xf) {
    const float d = xf + 0.0003f;
    const long y = static_cast<long>(d);
    return {y, static_cast<long>(static_cast<double>(d) * 1000.0 - y * 1000.0)};
}

// A fraction of 0 means annual. Fractions 1 to 13 are monthly, where the thousandths are the
// month, so .003 is March. Fractions 14 to 449 are quarterly, so .200 is quarter 2. Anything else,
// such as .500, counts as semiannual.
int fractionfrequency(long f) {
    if (f == 0) return 1;
    if (f >= 1 && f <= 13) return 12;
    if (f > 13 && f < 450) return 4;
    return 2;
}

// The index of date number `x` counted from the workspace's first observation, negative
// before it (any date of a year before the base year too); sets currentFrequency. With
// `clamp`, every date before the base year gives -1.
int dateposition(double x, bool clamp) {
    if (std::isnan(x)) return -1;
    if (x > 1.0e6) return 32767;  // beyond any workspace
    int b = wsBaseYear;
    // Two-digit years in either the base year or the date are taken as 19xx.
    if (b < 1900) b += 1900;
    if (x < 1900) x += 1900;
    const float xf = static_cast<float>(x);
    // The 0.00001 tolerance stops a float that rounds just below the base year from being clamped.
    if (clamp && static_cast<double>(xf) + 0.00001 < b) return -1;
    if (static_cast<double>(xf) < -1.0e6) return -32767;  // before any workspace
    const DateParts parts = dateparts(xf);
    const long f = parts.fraction;
    currentFrequency = static_cast<std::int16_t>(fractionfrequency(f));
    long period = 1;
    long g = 0;
    if (currentFrequency == 1) {
        period = 0;
    } else if (currentFrequency == 12) {
        period = f;
        g = wsFirstMonth;
    } else if (currentFrequency == 4) {
        period = f / 100;
        g = (wsFirstMonth - 1) / 3 + 1;
    } else {
        period = (f - 400) / 100;
        g = (wsFirstMonth - 1) / 6 + 1;
    }
    // For example, with base 1990 and first month 1, the date 1991.003 gives 12 + 3 - 1 = 14. With
    // first month 4, the quarterly date 1990.3 gives 3 - 2 = 1.
    return static_cast<int>((parts.year - b) * currentFrequency + period - g);
}

}  // namespace

// Clamped form of the index: any date before the base year gives -1.
int dateindex(double x) { return dateposition(x, true); }

// Returns 0 for NaN or for values beyond ±1e6. Otherwise the frequency is read from the date's
// fraction.
int datefrequency(double x) {
    if (std::isnan(x) || x > 1.0e6 || x < -1.0e6) return 0;
    if (x < 1900) x += 1900;
    return fractionfrequency(dateparts(static_cast<float>(x)).fraction);
}

// Unclamped form of the index: dates before the workspace give negative offsets.
int dateoffset(double x) { return dateposition(x, false); }

// Inverse of the index for annual, quarterly and monthly data, counted from January of wsBaseYear.
// For example, monthly index 13 gives base+1.002 and quarterly index 3 gives base.4. Frequency 0
// returns -1 silently, and other frequencies print a message.
double dateno(int i) {
    switch (currentFrequency) {
    case 1:
        return wsBaseYear + i;
    case 4:
    case 12: {
        const int p = currentFrequency;
        const double divisor = p == 4 ? 10.0 : 1000.0;
        int year = wsBaseYear + (i + 1) / p;
        int period = (i + 1) % p;
        if (period == 0) {
            period = p;
            --year;
        }
        return year + period / divisor;
    }
    default:
        if (currentFrequency != 0)
            printout("number of observations per year must be either 1, 4, or 12 in dateno.\r\n");
        return -1;
    }
}

int isnumchar(int c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

void reportlongname(const char* name) {
    printoutlong("\nError:  the series name %s is longer than %d characters; it is refused.\n",
                 name, maxSeriesNameLength);
}

// The check runs only when the name has already reached the maximum length. If the next character
// continues the word, the rest of the word is consumed, the full name is reported, and the
// function returns true. Otherwise the character is pushed back.
bool seriesnametoolong(const char* name, std::FILE* in) {
    if (std::strlen(name) < static_cast<std::size_t>(maxSeriesNameLength)) return false;
    int c = chop(in);
    if (!continuesWord(c)) {
        unchop(c);
        return false;
    }
    std::string whole = name;
    while (continuesWord(c)) {
        whole.push_back(static_cast<char>(c));
        c = chop(in);
    }
    unchop(c);
    reportlongname(whole.c_str());
    return true;
}
