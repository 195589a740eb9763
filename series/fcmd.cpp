// The f command (f, fdup, fex), the fdates command and the intvar command.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "banks/jexbank.h"
#include "banks/listing_commands.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/printout.h"
#include "core/workarrays.h"
#include "interp/command.h"
#include "interp/echo_commands.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "interp/switches.h"
#include "interp/exprtext.h"
#include "series/functions_common.h"
#include "series/rhs.h"
#include "series/series_commands.h"
#include "series/series_state.h"

namespace {

// The f dates as they stood, put back when the command ends, whatever happens.
struct SavedFdates {
    // The snapshot is taken by these initializers when the object is built, so fcmd builds it
    // before readbraces can change the dates. Dates given in braces therefore hold for one
    // statement only, and the global f dates come back afterwards.
    float d1 = fdate1, d2 = fdate2;
    JexDate date1 = fdate1Date, date2 = fdate2Date;
    // Runs on every return from fcmd, including the error returns after readbraces. This is what
    // keeps a braced range from outliving its statement.
    ~SavedFdates() {
        fdate1 = d1;
        fdate2 = d2;
        fdate1Date = date1;
        fdate2Date = date2;
    }
};

// The echo switches of the save files are off again on every way out.
struct EchoOff {
    // fcmd builds this only after the secondMode hand-off, so that path leaves both switches as
    // they were.
    ~EchoOff() {
        saveEcho = 'n';
        annSaveEcho = 'n';
    }
};

// The value and the series it replaces, held for reuse (series/functions_common.h).
struct FArrays {
    // The pointer members come after the arrays in declaration order, so data() is called on
    // arrays that are already built.
    HeldArray<float> valuesArray;
    HeldArray<float> oldArray;
    float* values = valuesArray.data();
    float* old = oldArray.data();
};

// Valid indexes run from 0 to wsMaxObs − 1.
bool inworkspace(int index) { return index >= 0 && index < wsMaxObs; }

// readbraces passes this status back as an int; fcmd treats any non-zero result as failure.
CommandStatus badfdate() {
    printout("Bad fdate in f command.\n");
    return statusError;
}

CommandStatus frequencyerror() {
    printout("\nError:  in f command.\n");
    printout("fdates inconsistent with the frequency of the series.\n");
    pausebox("Bad fdates", "");
    return statusError;
}

// The braces after the name: "{" date [ "-" date ] "}". The first "{" has been read.
int readbraces(std::FILE* in) {
    // Each date whole, as every date is read: a refused one is named as it was written.
    char token[tokenSize];
    // The first date must be a number token that readdatenumber accepts. It is stored both as the
    // float fdate1 and as a JexDate.
    if (gettoken(token, in, 0, tokenSize) != numberToken || !readdatenumber(token, fdate1)) return badfdate();
    fdate1Date = JexDate(fdate1);
    if (!inworkspace(fdate1Date.wsIndex())) return badfdate();
    // The token after the first date picks the case: '-' starts a second date, '}' closes a
    // one-date range, and anything else is an error.
    int cls = gettoken(token, in, 0, tokenSize);
    // With no second date, the range starts and ends at the same observation, so "{d}" covers
    // exactly one observation.
    fdate2Date = fdate1Date;
    if (cls == '-') {
        if (gettoken(token, in, 0, tokenSize) != numberToken || !readdatenumber(token, fdate2)) return badfdate();
        fdate2Date = JexDate(fdate2);
        cls = gettoken(token, in, 0, tokenSize);
        // Both dates in the workspace, of one frequency, the second not before the first.
        if (!inworkspace(fdate2Date.wsIndex()) || fdate2Date.frequency != fdate1Date.frequency ||
            (fdate2Date < fdate1Date) != 0 || cls != '}')
            return badfdate();
    } else if (cls == '}') {
        // The float form is brought into line with the date, so fdate2 and fdate2Date agree in the
        // one-date case too.
        fdate2 = fdate2Date.toFloat();
    } else {
        printout("Expected } in f command.\n");
        // This error returns -1 rather than statusError; fcmd only tests for non-zero.
        return -1;
    }
    return 0;
}

}  // namespace

// Reads "name [{range}] [op]= expression" and writes the series to the workspace bank. The right
// side is evaluated over the whole array, but only observations i1..i2 take its values. Outside
// the range the old values are kept, or the fill value is used when the series is new.
CommandStatus fcmd(std::FILE* in) {
    FArrays arrays;
    // Observations outside the range of a new series get 0 when missing values are off, and
    // MISSING otherwise.
    const float fill = missingOn == 'n' ? 0.0f : MISSING;
    SavedFdates saved;

    // In this mode the whole statement goes to cccmd, and the command reports done whatever cccmd
    // does.
    if (secondMode == 'y') {
        cccmd(in);
        return statusDone;
    }
    EchoOff echoOff;

    char name[tokenSize];
    if (gettoken(name, in, 0, tokenSize) != wordToken) {
        printout(" \r\n no left side variable \r\n");
        printout("\nError:  in f command.\n");
        return statusError;
    }
    // An over-long name makes the rest of the statement be skipped, so its tokens are not read as
    // a new command.
    if (seriesnametoolong(name, in)) {
        skipstatement(in);
        printout("\nError:  in f command.\n");
        return statusError;
    }
    char token[tokenSize];
    int cls = gettoken(token, in, 0, 2);
    if (cls == '{') {
        if (readbraces(in) != 0) return statusError;
        cls = gettoken(token, in, 0, tokenSize);
    }
    char compound = 0;
    // One arithmetic sign before '=' makes a compound assignment: "x += y" sets compound to '+'.
    if (cls == '+' || cls == '-' || cls == '*' || cls == '/') {
        compound = static_cast<char>(cls);
        cls = gettoken(token, in, 0, tokenSize);
    }
    if (cls != '=') {
        printout("\r\n No = in f command; one supplied.\r\n");
        return statusError;
    }
    // The statement is echoed to the save files. The switches raised here are lowered again by
    // echoOff.
    if (saveOn == 'y' || annSaveOn == 'y') {
        echoline(0, 'b', '%');
        saveEcho = 'y';
        annSaveEcho = 'y';
    }

    // The range: i1..i2 within the workspace, and its frequency when it came from a date.
    const int n = wsMaxObs;
    // A negative index, as with no f date, starts the range at the first workspace observation and
    // leaves it without a frequency of its own.
    int i1 = fdate1Date.wsIndex();
    int rangeFrequency = 0;
    if (i1 >= 0) {
        rangeFrequency = fdate1Date.frequency;
    } else {
        i1 = 0;
    }
    int i2 = fdate2Date.wsIndex();
    // The end is clipped to the last observation. For example, with n = 200 and a second date
    // whose index is negative or above 199, i2 becomes 199.
    if (i2 < 0 || i2 > n - 1) i2 = n - 1;
    if (i1 > n - 1) return badfdate();

    char textBuffer[exprTextSize];
    textBuffer[0] = '\0';
    char* cursor = textBuffer;
    // Evaluates the right side into arrays.values. The expression text is written through cursor
    // into textBuffer.
    CommandStatus r = asstatus(rhs(arrays.values, in, cursor, sizeof textBuffer));
    if (r == 0) {
        // An operand followed a complete operand with no operator between them.
        skipstatement(in);
        r = statusError;
    }
    // Both -1 and 27 (the value a function such as @agg returns when stopped by the user) end the
    // command with that same status.
    if (r == -1 || r == 27) {
        printout("\nError:  in f command.  Check the syntax on the right-hand side.\n");
        return r;
    }

    // A dated range sets the frequency. Otherwise the frequency is currentFrequency as the right
    // side left it, which must then match the range's frequency when both are non-zero.
    int target = rangeFrequency != 0 ? rangeFrequency : currentFrequency;
    if (rangeFrequency != 0 && currentFrequency != 0 && currentFrequency != rangeFrequency)
        return frequencyerror();

    // A second character of '.' marks the "b.name" bank-letter form, which only the workspace
    // target excludes.
    if (name[1] == '.') {
        printout("\nError:  cannot specify bank letter on left-hand side\n");
        printout(" of an f command:  \"%s\" is not allowed.\n", name);
        return statusError;
    }

    char scratch[exprTextSize];
    scratch[0] = '\0';
    char* scratchCursor = scratch;
    // The old values are needed outside the range and for a compound operator. A statement
    // over the whole workspace that replaces a workspace series needs only to know that it
    // exists and its frequency: the look-up without an array gives both, without the copy.
    bool exists;
    // In the whole-range case both copies below are empty and the compound loop does not run, so
    // the unfilled old array is never read.
    const bool wholeRange = i1 == 0 && i2 == n - 1 && compound == 0;
    if (wholeRange && fetchseries(name, nullptr, scratchCursor, in, 0) == 0 &&
        lastSupplierBank == static_cast<DataBank*>(workspaceBank)) {
        exists = true;
    } else {
        // In every other case the old values are copied from whichever bank supplies the series.
        // lastSupplierBank then tells which bank that was.
        exists = fetchseries(name, arrays.old, scratchCursor, in, 0) == 0;
    }
    float* values = arrays.values;
    const float* old = arrays.old;
    if (!exists) {
        // A compound operator needs old values, so a new series cannot use one.
        if (compound != 0) {
            printout("\nError:  to use the %c= operator in the f command, the LHS series must exist.\n", compound);
            return statusError;
        }
        // A new series takes the range's frequency when no other frequency is set.
        if (currentFrequency == 0 && target != 0) currentFrequency = static_cast<std::int16_t>(target);
        // For example, with n = 200, i1 = 10 and i2 = 19, observations 0..9 and 20..199 get the
        // fill value. The right side's values stand only in 10..19.
        std::fill(values, values + i1, fill);
        std::fill(values + i2 + 1, values + n, fill);
    } else {
        // On a frequency mismatch, a workspace series with a dated range is an error. Otherwise
        // the range's frequency replaces currentFrequency.
        if (currentFrequency != 0 && target != 0 && currentFrequency != target) {
            if (lastSupplierBank == static_cast<DataBank*>(workspaceBank) && fdate1Date.wsIndex() >= 0)
                return frequencyerror();
            currentFrequency = static_cast<std::int16_t>(target);
        }
        // Old values outside i1..i2 survive the assignment.
        std::copy(old, old + i1, values);
        std::copy(old + i2 + 1, old + n, values + i2 + 1);
        for (int i = i1; compound != 0 && i <= i2; ++i) {
            float v = values[i], o = old[i];
            // A missing value on either side makes the result missing, whatever the operator.
            if (ismissing(v) || ismissing(o)) {
                values[i] = MISSING;
            } else if (compound == '+') {
                values[i] = o + v;
            } else if (compound == '-') {
                values[i] = o - v;
            } else if (compound == '*') {
                values[i] = o * v;
            } else {
                // A divisor within 1e-6 of zero leaves the old value. For example, o = 5 and v = 0
                // keep 5.
                values[i] = std::fabs(v) > 0.000001f ? o / v : o;
            }
        }
    }

    // defaultFrequency is the last resort, so the series is never stored with frequency 0.
    if (currentFrequency == 0) currentFrequency = static_cast<std::int16_t>(defaultFrequency);
    if (workspaceBank == nullptr) {
        printout("\nError:  in f command, cannot write series %s to the workspace bank.\n", name);
        return statusError;
    }
    // The frequency is set on the bank before addser stores the series; a negative result from
    // addser is failure.
    workspaceBank->setFreq(currentFrequency);
    if (workspaceBank->addser(name, values, 'y', -1) < 0) {
        printout("\nError:  in f command, cannot write series %s to the workspace bank.\n", name);
        return statusError;
    }
    return statusDone;
}

namespace {

void fdateformat() {
    printout("Format is: fdate <begin date> [stop date]\r\n");
    printout("       Or: fdate off\r\n");
}

CommandStatus fdatefailure() {
    printout("Dates invalid in fdate command\r\n");
    return statusError;
}

// Prints the general error, the accepted forms, and then the failure line, and returns
// statusError.
CommandStatus fdatesyntax() {
    printout("\nError:  in fdate command.\n");
    fdateformat();
    return fdatefailure();
}

// A first date must lie in the workspace.
int checkfirst() {
    // A negative index means the date comes before the first workspace observation.
    int i = fdate1Date.wsIndex();
    if (i < 0) {
        printout("\nError:  First date is before start date in jex.cfg.\n");
        printout("Modify jex.cfg and restart Jex7.\n");
        return -1;
    }
    if (i >= wsMaxObs) {
        printout("\nError:  not enough observations available (%d).\n", wsMaxObs);
        printout("First date comes %d observations after start date in jex.cfg.\n", i);
        printout("Modify jex.cfg and restart Jex7.\n");
        return -1;
    }
    return 0;
}

// A second date must not come before the first, must lie in the workspace and be of the
// first date's frequency.
int checksecond() {
    // Order is checked first, then bounds, then frequency. Only the first failing check is
    // reported.
    int before = fdate2Date < fdate1Date;
    int i = fdate2Date.wsIndex();
    if (before != 0) {
        printout("\nError:  Date 2 is before Date 1.\n");
        return -1;
    }
    if (i >= wsMaxObs || i < 0) {
        printout("\nError:  too many observations required.\n");
        printout("%d required, %d available.  Modify jex.cfg and restart Jex7.\n", i, wsMaxObs);
        return -1;
    }
    if (fdate2Date.frequency != fdate1Date.frequency) {
        printout("\nError:  frequency of first date does not match frequency of second.\n");
        return -1;
    }
    return 0;
}

// The number after a sign `sign` ('+' or '-') that moves an f date, into `shift`: 1; 0 after
// the refusal of a number no date holds, which names it with its sign, as typed (-1e999); -1
// when no number follows the sign.
int readshift(std::FILE* in, int sign, float& shift) {
    char number[tokenSize];
    if (gettoken(number, in, 0, tokenSize) != numberToken) return -1;
    if (readdatenumber(number, shift, true)) return 1;
    // The sign is put back in front, so the refusal shows the number as it was typed.
    refusedatenumber((static_cast<char>(sign) + std::string(number)).c_str());
    return 0;
}

}  // namespace

// Sets, moves, clears or shows fdate1 and fdate2. "+n" or "−n" moves a date by that amount in its
// float form, and "off" clears both. A word other than "off" prints the current dates and the
// format. A refused date puts back the value it was to replace.
CommandStatus fdatescmd(std::FILE* in) {
    // A refused date does not replace the one it was to replace.
    const float old1 = fdate1, old2 = fdate2;
    const JexDate oldDate1 = fdate1Date, oldDate2 = fdate2Date;
    // Each lambda restores only its own date. A failure on the second date keeps a first date that
    // has already been accepted.
    auto refusefirst = [&]() {
        fdate1 = old1;
        fdate1Date = oldDate1;
        return fdatefailure();
    };
    auto refusesecond = [&]() {
        fdate2 = old2;
        fdate2Date = oldDate2;
        return fdatefailure();
    };

    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == '+' || cls == '-') {
        float shift = 0;
        const int read = readshift(in, cls, shift);
        if (read < 0) return fdatesyntax();
        if (read == 0) return refusefirst();
        // The shift is applied to the float form, and the JexDate is rebuilt from the result.
        fdate1 = cls == '+' ? fdate1 + shift : fdate1 - shift;
        fdate1Date = JexDate(fdate1);
    } else {
        ungettoken();
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken) {
            // "off" sets both floats to -1 and both dates to default JexDates. The f command then
            // falls back to the whole workspace.
            if (cls == wordToken && std::strcmp(token, "off") == 0) {
                fdate1 = -1;
                fdate2 = -1;
                fdate1Date = JexDate();
                fdate2Date = JexDate();
                return statusDone;
            }
            // Any other word only reports. Only positive float forms count as set dates, and the
            // command still ends with statusDone.
            if (fdate1 > 0) {
                printout("Current fdate: %8.3f", fdate1);
                if (fdate2 > 0) printout(" %8.3f", fdate2);
                printout("\n");
            } else {
                printout("No fdates defined.\n");
            }
            fdateformat();
            return statusDone;
        }
        if (!readdatenumber(token, fdate1)) return refusefirst();
        fdate1Date = JexDate(fdate1);
    }
    // A moved first date goes through the same workspace check as a typed one.
    if (checkfirst() != 0) return refusefirst();

    cls = gettoken(token, in, 0, tokenSize);
    if (cls == '+' || cls == '-') {
        float shift = 0;
        const int read = readshift(in, cls, shift);
        if (read < 0) return fdatesyntax();
        if (read == 0) return refusesecond();
        // A moved second date ends the command at once; nothing after the shift is read.
        fdate2 = cls == '+' ? fdate2 + shift : fdate2 - shift;
        fdate2Date = JexDate(fdate2);
        // A moved second date is checked like a new one.
        if (checksecond() != 0) return refusesecond();
        return statusDone;
    }
    ungettoken();
    cls = gettoken(token, in, 0, tokenSize);
    // Without a second number, fdate2 is cleared. The f command then runs from the first date to
    // the end of the workspace.
    if (cls != numberToken) {
        fdate2 = -1;
        fdate2Date = JexDate();
        return statusDone;
    }
    if (!readdatenumber(token, fdate2)) return refusesecond();
    fdate2Date = JexDate(fdate2);
    if (checksecond() != 0) return refusesecond();
    return statusDone;
}

namespace {

constexpr int intvarMaxDates = 50;

CommandStatus intvarusage() {
    printout("Usage: intvar <name> <date1> <date2> [date3] ... [dateN]\n");
    return statusError;
}

}  // namespace

// Builds count series from count dates, named name1..nameN. Series j is 0 before date j and counts
// 1, 2, 3… from it up to the next date, then holds the ramp's length. The last series counts on to
// the end of the array.
CommandStatus intvarcmd(std::FILE* in) {
    char name[tokenSize];
    if (gettoken(name, in, 0, tokenSize) != wordToken) {
        printout("Need a variable name.\n");
        printout("Usage: intvar <name> <date1> <date2> [date3] ... [dateN]\n");
        pausebox("Hit a key to continue", "");
        return statusError;
    }
    // The statement is echoed when saving is on.
    if (saveOn == 'y') echoline(0, 'b', '%');

    JexDate dates[intvarMaxDates];
    int indexes[intvarMaxDates];
    int count = 0;
    for (;;) {
        char token[40];
        // Tokens are read until one of end class. Each token must parse as a date inside the
        // workspace.
        int cls = gettoken(token, in, 1, 40);
        if (endclass(cls)) break;
        // Checked before the 51st token is parsed, so at most intvarMaxDates dates are stored.
        if (count == intvarMaxDates) {
            printout("\nError:  intvar takes at most %d dates.\n", intvarMaxDates);
            skipstatement(in);
            return intvarusage();
        }
        JexDate d;
        if (cls != numberToken || d.parse(token) != 0) {
            printout("\nError:  \"%s\" is not a date.\n", token);
            skipstatement(in);
            return intvarusage();
        }
        int index = d.wsIndex();
        if (index < 0 || index >= wsMaxObs) {
            printout("\nError:  intvar date %s is outside the workspace.\n", token);
            skipstatement(in);
            return intvarusage();
        }
        dates[count] = d;
        indexes[count] = index;
        ++count;
    }
    if (count < 2) {
        printout("intvar needs at least 2 dates.\n");
        return statusError;
    }
    if (workspaceBank == nullptr) {
        printout("\nError:  in intvar command, cannot write to the workspace bank.\n");
        return statusError;
    }

    // The first date's frequency is used for every series; the other dates' frequencies are not
    // compared.
    currentFrequency = dates[0].frequency;
    float values[seriesArrayLength];
    // For example, with indexes 3 and 7: series 1 is 0 at 0..2, 1..4 at 3..6, and 4 from 7 on.
    // Series 2 is 0 up to 6 and 1, 2, 3… from 7. When e is not after s, the ramp loop writes
    // nothing and every value from e on is e − s.
    for (int j = 1; j <= count; ++j) {
        std::memset(values, 0, sizeof values);
        int s = indexes[j - 1];
        int e = j < count ? indexes[j] : seriesArrayLength;
        for (int k = 0; s + k < e; ++k) values[s + k] = static_cast<float>(k + 1);
        for (int i = e; i < seriesArrayLength; ++i) values[i] = static_cast<float>(e - s);
        char series[96];
        // For example, name "t" with j = 2 gives "t2".
        std::snprintf(series, sizeof series, "%s%d", name, j);
        workspaceBank->setFreq(dates[0].frequency);
        if (workspaceBank->addser(series, values, 'y', -1) < 0) {
            printout("\nError:  in intvar command, cannot write series %s to the workspace bank.\n", series);
            return statusError;
        }
    }
    return statusDone;
}
