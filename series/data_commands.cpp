// Data entry and series maintenance: data, update, monup, matdata/matup, bupdate, del,
// rename, frequency.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp/command.h"
#include "core/date.h"
#include "core/numfuncs.h"
#include "series/data_commands.h"
#include "banks/jexbank.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "interp/exprtext.h"
#include "interp/group.h"
#include "series/rhs.h"
#include "series/series_commands.h"

namespace {

constexpr int maxMatdataNames = 20;

// The last observation a command may write: the workspace length, within the array.
int obslimit() { return wsMaxObs < seriesArrayLength ? wsMaxObs : seriesArrayLength; }

bool isvalue(int cls) { return cls == numberToken || cls == '?' || cls == '-'; }

// Stores a series in the workspace at the frequency of the last date read.
int storeseries(const char* name, const float* values) {
    if (!workspaceBank) {
        printout("\nError:  workspace bank is not open.  Cannot write to file.\n");
        return -1;
    }
    workspaceBank->setFreq(currentFrequency);
    return workspaceBank->addser(name, values, 'y', -1);
}

// Values of one series that fell past the workspace's end: reported once per series.
struct Overflow {
    const char* name;
    bool reported = false;
    void report() {
        if (reported) return;
        reported = true;
        printout("\nError:  values of %s reach past the end of the workspace (%d observations);"
                 " they are not stored.\n",
                 name ? name : "the series", obslimit());
    }
};

void junk() { printout("\nError:  in data command, %s.\n", "Junk on data line\n"); }

}  // namespace

namespace {

// The start date of values that follow one another (`cls` a number): the index of its
// observation, the values before the workspace's first read past. False after the message.
bool readstartdate(std::FILE* in, const char* token, int& i) {
    double date = 0;
    if (!readdatenumber(token, date)) return false;
    i = dateindex(date);
    if (i == -1) {
        printout("\nError:  the data series that you are attempting to read\n"
                 "begins in %f, but the workspace begins in %d.\n",
                 date, wsBaseYear);
        return false;
    }
    for (; i < 0; ++i) readnumber(in);  // values before the workspace's first month
    return true;
}

// What the start of a line of dated values came to.
enum class LineStart { values, nextLine, end, abort, junk, refused };

// The date that starts a line of dated values (`cls` its class): sets `i` and reads on to the
// line's first value. A date before the workspace skips its statement; a number no date holds
// is refused (said).
LineStart readlinedate(std::FILE* in, char (&token)[tokenSize], int& cls, int& i) {
    if (cls == numberToken) {
        double date = 0;
        if (!readdatenumber(token, date)) return LineStart::refused;
        i = dateindex(date);
        if (i < 0) {
            printout("Date before beginning of workspace\n");
            int end = skipstatement(in);
            if (end == 'e' || end == -1) {
                cls = inputEnd;
                return LineStart::end;
            }
            cls = gettoken(token, in, 0, tokenSize);
            return LineStart::nextLine;
        }
        cls = gettoken(token, in, 0, tokenSize);
        return LineStart::values;
    }
    if (cls == lineEnd) {
        cls = gettoken(token, in, 0, tokenSize);
        return LineStart::nextLine;
    }
    if (cls == wordToken || cls == inputEnd || cls == quotedToken || cls == ';') return LineStart::end;
    if (cls == abortToken) return LineStart::abort;
    junk();
    return LineStart::junk;
}

// A run of values from observation `i` on (`cls` the first one's class): a number, '?' for
// missing, a '-' before a number; those past the workspace's end reported once. Gives the
// class of the token after the run.
int readvaluerun(std::FILE* in, char (&token)[tokenSize], int cls, int& i, float* array,
                 Overflow& overflow) {
    const int limit = obslimit();
    bool negative = false;
    while (isvalue(cls)) {
        if (cls == '-') {
            negative = true;
        } else {
            float v = cls == '?' ? MISSING : static_cast<float>(std::strtod(token, nullptr));
            if (cls == numberToken && negative) v = -v;
            negative = false;
            if (i >= 0 && i < limit) array[i] = v;
            else overflow.report();
            ++i;
        }
        cls = gettoken(token, in, 0, tokenSize);
    }
    return cls;
}

}  // namespace

int readdatalines(float* array, std::FILE* in, const char* name) {
    char token[tokenSize];
    Overflow overflow{name};
    int i = 0;
    bool continuous = false;
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == numberToken) {
        continuous = true;
        if (!readstartdate(in, token, i)) return -1;
        cls = gettoken(token, in, 0, tokenSize);
    }
    for (;;) {
        if (!continuous) {
            const LineStart start = readlinedate(in, token, cls, i);
            if (start == LineStart::nextLine) continue;
            if (start == LineStart::end) break;
            if (start == LineStart::abort) return 27;
            if (start == LineStart::junk || start == LineStart::refused) return -1;
        }
        cls = readvaluerun(in, token, cls, i, array, overflow);
        if (cls == abortToken) return 27;
        if (cls != ';' && cls != lineEnd && cls != inputEnd) {
            junk();
            return -1;
        }
        if (cls == lineEnd) {
            cls = gettoken(token, in, 0, tokenSize);
            continue;
        }
        break;
    }
    if (cls != ';') ungettoken();
    return overflow.reported ? -1 : 0;
}

CommandStatus datacmd(std::FILE* in) {
    char name[tokenSize];
    if (gettoken(name, in, 0, tokenSize) != wordToken) {
        printout("No name on data command.\n");
        pausebox("Hit a key to continue", "");
        return statusError;
    }
    if (seriesnametoolong(name, in)) {
        skipstatement(in);
        printout("\nError:  in data command.\n");
        return statusError;
    }
    std::vector<float> values(seriesArrayLength + 1, MISSING);
    CommandStatus r = asstatus(readdatalines(values.data(), in, name));
    if (r == 0) {
        int stored = storeseries(name, values.data());
        if (stored < 0) r = asstatus(stored);
    }
    if (r != 0) printout("\nError:  in data command.\n");
    return r;
}

namespace {

// The name an updating command starts with: false when it is missing (`noName` printed) or
// too long (the statement skipped).
bool readupdatedname(std::FILE* in, const char* noName, char (&name)[tokenSize]) {
    if (gettoken(name, in, 0, tokenSize) != wordToken) {
        printout("%s", noName);
        return false;
    }
    if (seriesnametoolong(name, in)) {
        skipstatement(in);
        return false;
    }
    return true;
}

// The series as it stands (missing values where it has none); false when it was not found.
bool fetchupdated(const char* name, std::vector<float>& values, std::FILE* in) {
    values.assign(seriesArrayLength + 1, MISSING);
    char* text = nullptr;
    return fetchseries(name, values.data(), text, in, 1) == 0;
}

}  // namespace

CommandStatus updatecmd(std::FILE* in) {
    char name[tokenSize];
    if (!readupdatedname(in, "No name on data command.\n", name)) return statusError;
    std::vector<float> values;
    if (!fetchupdated(name, values, in)) return statusError;
    readdatalines(values.data(), in, name);  // what was read is stored even after an error
    if (storeseries(name, values.data()) < 0) return statusError;
    // With the save file open, the updated series is listed there (not on the screen).
    if (saveOn == 'y') {
        const int r = typeseries(name, 'n', "", in);
        if (r != 0) return asstatus(r);
    }
    return statusDone;
}

namespace {

// One line of monthly figures after its date: each three averaged into the quarter at `i` and
// the ones after it (the quarter after the last one complete marked missing). Gives the class
// of the token that ended the figures.
int averagemonths(std::FILE* in, char (&token)[tokenSize], int i, std::vector<float>& values,
                  long& figures, Overflow& overflow) {
    const int limit = obslimit();
    auto mark = [&](int k) {
        if (k >= 0 && k < limit) values[k] = MISSING;
    };
    mark(i);
    double sum = 0;
    bool negative = false;
    int cls = gettoken(token, in, 0, tokenSize);
    while (cls == numberToken || cls == '-') {
        if (cls == '-') {
            negative = true;
        } else {
            double v = std::strtod(token, nullptr);
            sum += negative ? -v : v;
            negative = false;
            ++figures;
            if (figures % 3 == 0) {
                if (i < limit) values[i] = static_cast<float>(sum / 3);
                else overflow.report();
                ++i;
                mark(i);
                sum = 0;
            }
        }
        cls = gettoken(token, in, 0, tokenSize);
    }
    return cls;
}

// The lines of monup's statement, a date and its months each, averaged into `values`: 0, or
// -1 after the message.
int readmonthlines(std::FILE* in, std::vector<float>& values, Overflow& overflow) {
    char token[tokenSize];
    long figures = 0;
    int result = 0;
    int cls = gettoken(token, in, 0, tokenSize);
    for (;;) {
        if (figures % 3 != 0) {
            printout("All observations for a quarter must be on the same line.\n");
            result = -1;
            break;
        }
        if (cls == lineEnd) {
            cls = gettoken(token, in, 0, tokenSize);
            continue;
        }
        if (cls == wordToken || cls == inputEnd || cls == quotedToken || cls == ';') break;
        if (cls != numberToken) {
            printout("Junk on data line\n");
            result = -1;
            break;
        }
        double date = 0;
        if (!readdatenumber(token, date)) {
            result = -1;
            break;
        }
        const int i = dateindex(date);
        if (i < 0) {
            printout("Error in date on data line.\n");
            result = -1;
            break;
        }
        cls = averagemonths(in, token, i, values, figures, overflow);
        if (cls != lineEnd) break;
    }
    if (result == 0 && figures % 3 != 0) {
        printout("all observations for a quarter must be on the same line.\n");
        result = -1;
    }
    if (cls != ';') ungettoken();
    return result;
}

}  // namespace

CommandStatus monupcmd(std::FILE* in) {
    char name[tokenSize];
    if (!readupdatedname(in, "No name on data command\n", name)) return statusError;
    if (in && in != stdin && addPrint == 0) printout("data %-20s\n", name);
    std::vector<float> values;
    if (!fetchupdated(name, values, in)) return statusError;
    Overflow overflow{name};
    CommandStatus result = asstatus(readmonthlines(in, values, overflow));
    if (overflow.reported) result = statusError;
    if (result != 0) return result;
    return storeseries(name, values.data()) < 0 ? statusError : statusDone;
}

namespace {

int matdataformat() {
    printout("format: matdata <rootname(group)> <start_date>\n");
    return -1;
}

// The line of matdata's root form: the root, its group's members and the start date.
struct MatdataRoot {
    char root[tokenSize];
    std::vector<std::int16_t> members;
    int start = 0;
    std::int16_t frequency = 0;
};

// Reads the root form's line up to its end: 0, or -1 after the message.
int readmatdataroot(std::FILE* in, MatdataRoot& head) {
    char token[tokenSize];
    if (gettoken(head.root, in, 0, tokenSize) != wordToken || gettoken(token, in, 0, tokenSize) != '(')
        return matdataformat();
    char groupText[exprTextSize];
    groupText[0] = '\0';
    char* cursor = groupText;
    if (parsegroup(in, cursor, head.members, groupLimit, sizeof groupText) < 0) return matdataformat();
    if (gettoken(token, in, 0, tokenSize) != numberToken) return matdataformat();
    double date = 0;
    if (!readdatenumber(token, date)) {
        skipline(in);
        return -1;
    }
    head.start = dateindex(date);
    head.frequency = currentFrequency;
    if (head.start == -1) {
        printout("\nError:  the data series that you are attempting to read\n"
                 "begins in %f, but the workspace begins in %d.\n",
                 date, wsBaseYear);
        skipline(in);
        return -1;
    }
    skipline(in);
    return 0;
}

// One member's line of values from `start`: a number, '?', or a sign and a number; values
// before the workspace's first observation (a start date early in the base year) are dropped.
// Gives 0 at the line's end, 1 when the line ended at something else (the rest skipped), 27
// at an abort, or -1 after the message.
int readmemberline(std::FILE* in, int start, std::vector<float>& values, Overflow& overflow) {
    const int limit = obslimit();
    char token[tokenSize];
    int i = start;
    int cls = gettoken(token, in, 0, tokenSize);
    for (;; cls = gettoken(token, in, 0, tokenSize)) {
        if (cls == lineEnd) return 0;
        if (cls == inputEnd) {
            printout("Insufficient data lines\n");
            return matdataformat();
        }
        if (cls == abortToken) return 27;
        float sign = 1.0f;
        if (cls == '+' || cls == '-') {
            sign = cls == '-' ? -1.0f : 1.0f;
            cls = gettoken(token, in, 0, tokenSize);
            if (cls != numberToken) return matdataformat();
        }
        if (cls != numberToken && cls != '?') {
            skipline(in);
            return 1;
        }
        const float v = cls == '?' ? MISSING : sign * static_cast<float>(std::strtod(token, nullptr));
        if (i >= limit) overflow.report();
        else if (i >= 0) values[i] = v;
        ++i;
    }
}

}  // namespace

CommandStatus matdataroot(std::FILE* in) {
    MatdataRoot head;
    if (readmatdataroot(in, head) != 0) return statusError;
    CommandStatus result = statusDone;
    std::vector<float> values(seriesArrayLength + 1);
    for (const std::int16_t k : head.members) {
        if (k <= 0) continue;
        char name[tokenSize + 8];
        std::snprintf(name, sizeof name, "%s%d", head.root, k);
        std::fill(values.begin(), values.end(), MISSING);
        Overflow overflow{name};
        const int line = readmemberline(in, head.start, values, overflow);
        if (line == 27 || line == -1) return asstatus(line);
        if (overflow.reported) {
            result = statusError;
            continue;
        }
        currentFrequency = head.frequency;
        if (storeseries(name, values.data()) < 0) return statusError;
    }
    currentFrequency = head.frequency;
    return result;
}

namespace {

// The table form of matdata: its names, and the rows of their values read so far.
struct MatdataTable {
    bool consecutive = false;  // rows one after another from a start date, with no dates
    int row = 0;
    std::vector<std::string> names;
    std::vector<std::vector<float>> columns;
};

// The start date (or none) after the word and the names on the next line. `cls` is the class
// of the first token, and is left at the class of the token that ended the names. False after
// the message (a start date refused when the names have been read, so that none of them is
// taken for a command).
bool readmatdatanames(std::FILE* in, int& cls, const char* first, MatdataTable& table) {
    bool dated = true;
    if (cls == numberToken) {
        table.consecutive = true;
        // Counted from the workspace's start even when the date lies before it (the rows
        // before the start are dropped one by one), and the series take the date's frequency.
        double date = 0;
        dated = readdatenumber(first, date);
        if (dated) table.row = dateoffset(date) - 1;
        skipline(in);
    } else if (cls != lineEnd) {
        printout("format: matdata <rootname(group)> <start_date>\n");
        return false;
    }
    char token[tokenSize];
    for (cls = gettoken(token, in, 0, tokenSize); cls == wordToken; cls = gettoken(token, in, 0, tokenSize)) {
        if (static_cast<int>(table.names.size()) == maxMatdataNames) {
            printout("No more than 20 series allowed on matdat command.\n");
            return false;
        }
        table.names.emplace_back(token);
    }
    table.columns.assign(table.names.size(), std::vector<float>(seriesArrayLength + 1, MISSING));
    return dated;
}

// The rows of values under the names, a date first on each unless they follow one another;
// `cls` is the class of the token that ended the names. False after the message.
bool readmatdatarows(std::FILE* in, int cls, MatdataTable& table) {
    const int limit = obslimit();
    char token[tokenSize];
    int& row = table.row;
    bool more = cls == lineEnd;
    while (more) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls == ';' || cls == inputEnd || cls == abortToken) break;
        if (cls == lineEnd) continue;  // an empty line
        if (cls == wordToken || cls == quotedToken) {
            ungettoken();
            cls = 0;
            break;
        }
        double date = 0;
        if (!table.consecutive && cls == numberToken && !readdatenumber(token, date)) {
            skipstatement(in);
            return false;
        }
        if (table.consecutive) ++row;
        else if (cls == numberToken) row = dateindex(date);
        if (row >= limit || (!table.consecutive && cls != numberToken)) {
            printout("Observation outside range of workspace bank. %s\n", token);
            skipstatement(in);
            return false;
        }
        if (row < 0) {
            // The row's first token is taken with the line it begins.
            printout("Observation outside range of workspace bank. %s\n", token);
            skipline(in);
            continue;
        }
        // Consecutive rows have no date: their first token is the first value.
        if (table.consecutive) ungettoken();
        for (auto& column : table.columns) column[row] = static_cast<float>(readnumber(in));
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != lineEnd) break;
    }
    if (cls != ';' && cls != 0) ungettoken();
    return true;
}

// Stores the table's series; matup ('u') keeps the values of a series where the table has none.
CommandStatus storematdata(std::FILE* in, char mode, MatdataTable& table) {
    const int limit = obslimit();
    for (std::size_t k = 0; k < table.names.size(); ++k) {
        std::vector<float>& column = table.columns[k];
        if (mode == 'u') {
            std::vector<float> old;
            const std::int16_t frequency = currentFrequency;
            if (!fetchupdated(table.names[k].c_str(), old, in)) return statusError;
            currentFrequency = frequency;
            for (int j = 0; j < limit; ++j)
                if (!ismissing(column[j])) old[j] = column[j];
            column = std::move(old);
        }
        if (storeseries(table.names[k].c_str(), column.data()) < 0) return statusError;
    }
    return statusDone;
}

}  // namespace

CommandStatus matdatacmd(std::FILE* in, char mode) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken) {
        // A root name with a group: one line of values for each member (in either mode).
        ungettoken();
        return matdataroot(in);
    }
    MatdataTable table;
    if (!readmatdatanames(in, cls, token, table)) return statusError;
    if (!readmatdatarows(in, cls, table)) return statusError;
    return storematdata(in, mode, table);
}

CommandStatus bupdatecmd(std::FILE* in) {
    char name[tokenSize];
    if (!readupdatedname(in, "Bad format; see help menu\n", name)) return statusError;
    std::vector<float> old;
    const bool found = fetchupdated(name, old, in);
    const std::int16_t seriesFrequency = currentFrequency;
    char token[tokenSize];
    if (gettoken(token, in, 0, tokenSize) != '=') printout("Supplied = sign\n");

    std::vector<float> values(seriesArrayLength + 1, 0.0f);
    char textBuffer[exprTextSize];
    textBuffer[0] = '\0';
    char* cursor = textBuffer;
    int r = rhs(values.data(), in, cursor, sizeof textBuffer);
    if (r == 0) {
        // An operand followed a complete operand with no operator between them.
        skipstatement(in);
        r = -1;
    }
    if (r == 27) return statusAbort;
    if (r == -1) {
        printout("Error in bup command; check parentheses.\n");
        return statusError;
    }
    if (!found) return statusError;
    const int limit = obslimit();
    for (int i = 0; i < limit; ++i)
        if (!ismissing(values[i])) old[i] = values[i];
    // The series takes the expression's frequency; a constant expression has none, and
    // then the series keeps its own (it would otherwise be stored as undated).
    if (currentFrequency == 0) currentFrequency = seriesFrequency;
    return storeseries(name, old.data()) < 0 ? statusError : statusDone;
}

namespace {

// The series name del or rename just read (its class `cls`): false after "Bad format" when
// it is not a word, or with the rest of its line skipped when it is too long.
bool readdelname(std::FILE* in, int cls, const char* name) {
    if (cls != wordToken) {
        printout("Bad format\n");
        return false;
    }
    if (seriesnametoolong(name, in)) {
        skipline(in);
        return false;
    }
    return true;
}

// False after "Cannot find" when the workspace has no series `name`.
bool inworkspace(const char* name) {
    if (workspaceBank->findser(name) >= 0) return true;
    printout("Cannot find %s\n", name);
    return false;
}

}  // namespace

CommandStatus delcmd(std::FILE* in, char mode) {
    char name[tokenSize];
    if (!workspaceBank) {
        printout("\nError:  workspace bank is not open.  Cannot write to file.\n");
        return statusError;
    }
    if (mode == 'd') {
        for (;;) {
            const int cls = gettoken(name, in, 0, tokenSize);
            if (cls == lineEnd || cls == inputEnd) return statusDone;
            if (!readdelname(in, cls, name)) return statusError;
            if (!inworkspace(name)) {
                skipline(in);
                return statusError;
            }
            if (workspaceBank->delser(name) != 0) return statusError;
        }
    }
    if (!readdelname(in, gettoken(name, in, 0, tokenSize), name) || !inworkspace(name)) return statusError;
    char newName[tokenSize];
    if (gettoken(newName, in, 0, tokenSize) != wordToken) {
        printout("Bad format.\n");
        return statusError;
    }
    if (seriesnametoolong(newName, in)) {
        skipline(in);
        return statusError;
    }
    return workspaceBank->renser(name, newName) == 0 ? statusDone : statusError;
}

CommandStatus frequencycmd(std::FILE* in) {
    char name[tokenSize];
    if (gettoken(name, in, 0, tokenSize) != wordToken) return statusError;
    if (seriesnametoolong(name, in)) {
        skipstatement(in);
        return statusError;
    }
    std::vector<float> values;
    if (!fetchupdated(name, values, in)) return statusError;
    char token[tokenSize];
    if (gettoken(token, in, 0, tokenSize) == numberToken) {
        int frequency = 0;
        if (!readintoftext(token, frequency)) {
            skipstatement(in);
            return statusError;
        }
        currentFrequency = static_cast<std::int16_t>(frequency);
        return storeseries(name, values.data()) < 0 ? statusError : statusDone;
    }
    ungettoken();
    printout("%s has %d observations per year.\n", name, currentFrequency);
    skipstatement(in);
    return statusDone;
}
