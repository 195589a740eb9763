// limits, showt, missing, mode, stochastic and zip.
#include "regress/settings_commands.h"

#include <cstdlib>
#include <cstring>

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

enum class DateRead { set, none, signWithoutNumber };

// One date of the limits command: a number sets `date`, a sign and a number move it. `cls`
// receives the class of the first token read when no date was read.
DateRead readlimit(std::FILE* in, float& date, int& cls) {
    char token[80];
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == '+' || cls == '-') {
        const int sign = cls;
        if (gettoken(token, in, 0, tokenSize) != numberToken) return DateRead::signWithoutNumber;
        const float step = datenumberoftext(token);
        date = sign == '+' ? date + step : date - step;
        return DateRead::set;
    }
    if (cls == numberToken) {
        date = datenumberoftext(token);
        return DateRead::set;
    }
    return DateRead::none;
}

}  // namespace

void setregzip(bool on) {
    regZip = on ? 'y' : 'n';
    mainRegZipChecked = on;
}

CommandStatus limitscmd(std::FILE* in) {
    int cls = 0;
    DateRead r = readlimit(in, fitStart, cls);
    if (r != DateRead::set) {
        presentlimits();
        if (r == DateRead::signWithoutNumber) return statusError;
        if (cls == lineEnd || cls == inputEnd) return statusDone;
        return cls == abortToken ? statusAbort : statusError;
    }
    r = readlimit(in, fitEnd, cls);
    if (r == DateRead::signWithoutNumber) {
        presentlimits();
        return statusError;
    }
    if (r == DateRead::none) {
        printout("\r\nNeed at least two dates in limits command\r\n");
        return cls == abortToken ? statusAbort : statusError;
    }
    r = readlimit(in, testEnd, cls);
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
