// limits, showt, missing, mode, stochastic and zip.
#include "regress/settings_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/date.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "regress/regress_state.h"

namespace {

void presentlimits() {
    printout("Present limits are %7.3f %7.3f %7.3f\r\n", fitStart, fitEnd, testEnd);
}

enum class DateRead { set, none, signWithoutNumber, refused };

// One date of the limits command: a number sets `date`, a sign and a number move it. `cls`
// receives the class of the first token read when no date was read. A number that no date
// holds is refused with its text as typed (a shift with its sign: -1e999), and a move that
// takes the date where no date is with the date and the move (2009.000 + 31000); `date` is
// then unchanged.
DateRead readlimit(std::FILE* in, float& date, int& cls) {
    char token[80];
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == '+' || cls == '-') {
        const char sign = static_cast<char>(cls);
        if (gettoken(token, in, 0, tokenSize) != numberToken) return DateRead::signWithoutNumber;
        float step = 0;
        if (!readdatenumber(token, step, true)) {
            refusedatenumber((sign + std::string(token)).c_str());
            return DateRead::refused;
        }
        const float moved = sign == '+' ? date + step : date - step;
        if (!JexDate::holds(moved)) {
            char text[120];
            std::snprintf(text, sizeof text, "%.3f %c %s", static_cast<double>(date), sign, token);
            refusedatenumber(text);
            return DateRead::refused;
        }
        date = moved;
        return DateRead::set;
    }
    if (cls == numberToken) return readdatenumber(token, date) ? DateRead::set : DateRead::refused;
    return DateRead::none;
}

}  // namespace

void setregzip(bool on) {
    regZip = on ? 'y' : 'n';
    mainRegZipChecked = on;
}

CommandStatus limitscmd(std::FILE* in) {
    // A refused date leaves all three limits as they were.
    const float oldStart = fitStart, oldEnd = fitEnd, oldTest = testEnd;
    auto refused = [&] {
        fitStart = oldStart;
        fitEnd = oldEnd;
        testEnd = oldTest;
        return statusError;
    };
    int cls = 0;
    DateRead r = readlimit(in, fitStart, cls);
    if (r == DateRead::refused) return refused();
    if (r != DateRead::set) {
        presentlimits();
        if (r == DateRead::signWithoutNumber) return statusError;
        if (cls == lineEnd || cls == inputEnd) return statusDone;
        return cls == abortToken ? statusAbort : statusError;
    }
    r = readlimit(in, fitEnd, cls);
    if (r == DateRead::refused) return refused();
    if (r == DateRead::signWithoutNumber) {
        presentlimits();
        return statusError;
    }
    if (r == DateRead::none) {
        printout("\r\nNeed at least two dates in limits command\r\n");
        return cls == abortToken ? statusAbort : statusError;
    }
    r = readlimit(in, testEnd, cls);
    if (r == DateRead::refused) return refused();
    if (r == DateRead::signWithoutNumber) {
        presentlimits();
        return statusError;
    }
    if (r == DateRead::none) {
        testEnd = fitEnd;
        if (cls == abortToken) return statusAbort;
        if (cls != lineEnd && cls != inputEnd) ungettoken();
    }
    return statusDone;
}

CommandStatus showtcmd(std::FILE* in) {
    char token[80];
    if (gettoken(token, in, 0, tokenSize) != wordToken) {
        printout("Usage: showt <y | n>\n");
        return statusError;
    }
    showT = token[0] == 'n' ? 0 : 1;
    printout("showt is %s\n", token);
    return statusDone;
}

CommandStatus missingcmd(std::FILE* in) {
    char token[80];
    if (gettoken(token, in, 0, tokenSize) != wordToken) {
        printout("\r\nFormat is \r\n missing <y | n>\r\n");
        return statusError;
    }
    missingOn = token[0] == 'n' ? 'n' : 'y';
    printout("\r\nmissing is %c\r\n", missingOn);
    return statusDone;
}

CommandStatus modecmd(std::FILE* in) {
    char token[80];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken) {
        if (token[0] == 'f') forecastMode = 1;
        else if (token[0] == 't') forecastMode = 0;
    } else if (cls != lineEnd && cls != inputEnd) {
        printout("Usage:  mode [forecast | test]\r\n");
    }
    printout(forecastMode ? "Present mode is forecast\r\n" : "Present mode is test\r\n");
    return statusDone;
}

CommandStatus stochasticcmd(std::FILE* in) {
    char token[80];
    if (gettoken(token, in, 0, tokenSize) == wordToken && (token[0] == 'y' || token[0] == 'n')) {
        stochastic = token[0];
        return statusDone;
    }
    printout("Usage is\n  stochastic  <y|n>\n");
    return statusError;
}

CommandStatus zipcmd(std::FILE* in) {
    setregzip(true);
    if (!in && keyboardInput == 'n' && replayList == nullptr) return statusDone;
    char token[80];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken && (std::strcmp(token, "off") == 0 || token[0] == 'n')) setregzip(false);
    else if (cls != wordToken && cls != lineEnd && cls != inputEnd && cls != abortToken) ungettoken();
    return statusDone;
}
