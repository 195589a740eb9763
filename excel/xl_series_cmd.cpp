// xl write and xl read: series, texts and dates between the workspace (or a sector of a
// Vam vector) and the active worksheet. Dates are placed in the workspace calendar at the
// frequency of the first date; nothing is stored before every check has passed.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banks/jexbank.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/printout.h"
#include "excel/excel.h"
#include "excel/numformat.h"
#include "excel/xl_internal.h"
#include "excel/xlcmd.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "vam/vamfile.h"

using namespace xlinternal;

namespace {

// Room of the series buffer: the workspace's index range.
constexpr int bufferLength = 2000;

// Indexes of a date range in the workspace calendar at the first date's frequency. Prints
// the reason and gives false when the range does not lie in the workspace. seriesFrequency
// (xl write: the series' own, 0 for none) must agree with the dates'.
bool alignrange(const JexDate& first, const JexDate& last, int seriesFrequency, int& i1, int& i2) {
    // A first date with frequency 0 is reported as lying before the workspace, and no index is
    // computed.
    if (first.frequency == 0) {
        printout("\nError:  First date for xl is before beginning of workspace bank.\n");
        return false;
    }
    // The reference is the start of the workspace at the first date's frequency. Both indexes are
    // differences from it, so they are positions in the buffer that the callers fill.
    const JexDate reference(wsBaseYear, cfgFirstMonth, first.frequency);
    i1 = first - reference;
    // A last date at another frequency gives i2 = -1. It is rejected only after the start and
    // frequency checks, so those errors are reported first.
    i2 = last.frequency == first.frequency ? last - reference : -1;
    if (i1 < 0) {
        printout("\nError:  First date for xl is before beginning of workspace bank.\n");
        // Where the workspace begins comes from jex.cfg: say where to change it.
        if (cfgFirstMonth > 1)
            printout("The workspace begins in month %d of %d: lines 8 and 9 of jex.cfg (help jex.cfg).\n",
                     static_cast<int>(cfgFirstMonth), static_cast<int>(wsBaseYear));
        else
            printout("The workspace begins in %d: the base year on line 8 of jex.cfg (help jex.cfg).\n",
                     static_cast<int>(wsBaseYear));
        return false;
    }
    // A seriesFrequency of 0, as xl read and a dates-only xl write pass, skips this check.
    if (seriesFrequency != 0 && seriesFrequency != first.frequency) {
        printout("\nError:  frequency of dates for xl command does not match frequency of series.\n");
        return false;
    }
    if (i2 < 0) {
        printout("\nError:  in dates for xl command.\n");
        return false;
    }
    // The last workspace index is wsMaxObs - 1: an index equal to wsMaxObs lies past it.
    if (i2 >= wsMaxObs) {
        printout("\nError:  second date invalid in xl command.\n");
        // Where the workspace ends comes from jex.cfg too: say where to change it.
        char end[JexDate::textSize];
        (reference + (wsMaxObs - 1)).print(end);
        printout("The workspace ends in %s: a series holds %d observations, the number on line 10 of "
                 "jex.cfg (help jex.cfg).\n",
                 end, static_cast<int>(wsMaxObs));
        return false;
    }
    return true;
}

// The date number a date cell is written from: semiannual and quarterly dates as the
// monthly date of their first month.
float writtendate(const JexDate& d) {
    // A quarter q becomes the monthly date of month 3q - 2, so Q1 gives 1, Q2 gives 4, Q3 gives 7
    // and Q4 gives 10. A half h becomes month 6h - 5, so h = 1 gives 1 and h = 2 gives 7. Other
    // frequencies are written as their own date number.
    if (d.frequency == 4) return JexDate(d.year, static_cast<std::uint8_t>(3 * d.period - 2), 0, 12).toFloat();
    if (d.frequency == 2) return JexDate(d.year, static_cast<std::uint8_t>(6 * d.period - 5), 0, 12).toFloat();
    return d.toFloat();
}

// Values read by the sheet's dates go each to its date's period: two dates on one period
// would put two values on it, the later overwriting the earlier. Says so, and which
// frequency of xl setfrequency gives each date a period of its own, and gives true.
bool sharesperiod() {
    // Gives false when each of the session's dates has a period of its own at the frequency set by
    // xl setfrequency, and then the read goes ahead.
    const int frequency = excelSession.frequency();
    int first, second;
    if (!excelSession.sharedPeriod(frequency, first, second)) return false;
    printout("\nError:  in \"xl read <column> <row> <direction> <series name> [xldates]\"\n");
    printout("        the dates %s and %s fall in one period at frequency %d (%s),\n",
             xlmodel::isodatetext(excelSession.dateEntry(first)).c_str(),
             xlmodel::isodatetext(excelSession.dateEntry(second)).c_str(), frequency, frequencyname(frequency));
    printout("        that of xl setfrequency, where each value read takes the place of the one before.\n");
    int other, otherSecond;
    // The frequencies 2, 4 and 12 are tried in that order, skipping the current one, and the first
    // that separates every date is suggested. True is returned either way, so the caller reads
    // nothing.
    for (int n : {2, 4, 12})
        if (n != frequency && !excelSession.sharedPeriod(n, other, otherSecond)) {
            printout("        Nothing was read. After xl setfrequency %d each date has a period of its own.\n", n);
            return true;
        }
    printout("        Nothing was read. No frequency of xl setfrequency gives each date a period of its own.\n");
    return true;
}

// The cell's text becomes the session's last text, which xl modify strreplace edits. A nonzero
// result from ReadString leaves the last text as it was.
CommandStatus readstring(const std::string& column, int row) {
    std::string text;
    if (excelSession.ReadString(column, row, text, 1) != 0) return statusError;
    excelSession.setLastText(text);
    return statusDone;
}

// With no second column, the corner cell is read alone, because the second corner is set to the
// first. When a second column is given, a second row must follow it.
CommandStatus readdates(std::FILE* in, const std::string& column, int row) {
    std::string column2, row2, text;
    int cls;
    if (xlcolumnarg(in, column2, cls) != 0) {
        ungettoken();
        column2 = column;
        row2 = std::to_string(row);
    } else if (xlrowarg(in, row2, cls) != 0) {
        printout("\nError:  in \"xl read column1 row1 date column2\", following argument must specify the second row.\n");
        return statusError;
    } else if (column2 != column && std::atoi(row2.c_str()) != row) {
        printout("\nError:  in \"xl read column1 row1 date column2 row2\", either a single row or single column must be specified.\n");
        return statusError;
    }
    if (excelSession.ReadDates(column, row, text, 1, column2, std::atoi(row2.c_str())) != 0) return statusError;
    excelSession.setLastText(text);
    return statusDone;
}

// The values read, at workspace indexes first.., into a sector of a vector of the Vam bank
// named by `name` (b.out12).
CommandStatus storevam(const std::string& name, std::vector<float>& buffer, const JexDate& first, const JexDate& last) {
    // A banked name such as "b.out12" starts with a bank letter; 'a' gives slot 0. readseries has
    // already checked that the letter lies in a to z.
    const int slot = name[0] - 'a';
    VamFile* bank = vamof(bankSlots[slot]);
    if (!bank) {
        printout("\nError:  bank not open in the xl command.\n");
        return statusError;
    }
    char stem[tokenSize];
    short second = -1;
    // The text after the letter and the dot is split into a stem and its numbers, and the sector
    // returned is the first number. A sector of 0 means no number was given, and this is reported
    // before the bank is searched.
    const short sector = splitnamenumbers(name.c_str() + 2, stem, second);
    if (sector == 0) {
        printout("\r\nError:  in xl.\n");
        printout("Name \"%s\" is supplied without either a sector number or\n", name.c_str());
        printout("a row number.\n");
        printout("Returning...\r\n");
        pausebox("Warning!", "");
        return statusError;
    }
    const int element = bank->findser(stem);
    if (element == -1) {
        printout("\r\nNo such series or vector as %s\r\n", stem);
        return statusError;
    }
    // A matrix gets its own message. Apart from that, only the element types 'v' and 'l' are
    // written.
    const char type = bank->eltype(element);
    if (type == 'm') {
        printout("\nError:  at this time, you cannot read matrices\n");
        printout("with the xl command.\n");
        return statusError;
    }
    if (type != 'v' && type != 'l') {
        printout("\nError:  xl reads only macro data series and vectors.\n");
        return statusError;
    }
    if (sector <= 0) {
        printout("\nError:  in xl command, %s is not a valid vector.\n", stem);
        return statusError;
    }
    // The vector is loaded before the buffer is passed to alignToWorkspace, and the sector is
    // written only afterwards.
    if (bank->loadcmd(stem, 'x', 0) < 0) {
        printout("\nError:  in xl command, cannot load vector.\n");
        return statusError;
    }
    bank->alignToWorkspace(buffer.data());
    // The bank's first and last dates must have the frequencies of the dates declared in the
    // command. This is checked before putseries, so nothing is written on a mismatch.
    if (JexDate(bank->startDate()).frequency != first.frequency ||
        JexDate(bank->lastDate()).frequency != last.frequency) {
        printout("\nError:  in xl, dates declared are not of the same frequency\n");
        printout("as the Vam bank dates.\n");
        return statusError;
    }
    if (bank->putseries(sector, buffer.data(), 0) < 0) {
        printout("\nError:  in xl, cannot write vector to vam bank.\n");
        return statusError;
    }
    return statusDone;
}

// Reads a direction, then a series name. When a number comes instead of a name, the name from xl
// mkseries is used and the number is pushed back as the first date. Next come either "xldates" or
// explicit dates. The cells read are placed at their workspace indexes in a 2000-value buffer,
// which is then stored in the workspace or in a Vam bank.
CommandStatus readseries(std::FILE* in, const std::string& column, int row) {
    char direction;
    if (xldirectionarg(in, direction) != 0) {
        printout("\nError:  in \"xl read column row\", following argument must\n");
        printout("specify the direction:  \"down,\" \"right,\" \"up\" or \"left.\"\n");
        return statusError;
    }
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    std::string name;
    if (istext(cls)) {
        name = token;
    } else if (cls == numberToken && excelSession.seriesNameLength() > 0) {
        ungettoken();
        name = excelSession.seriesName();
    } else {
        printout("\nError:  in \"xl read column row direction\", following argument must\n");
        printout("specify the data series name.\n");
        return statusError;
    }
    // A name with a letter, a dot and at least one more character names a bank. Only names that
    // are not banked get the length check.
    const bool banked = name.size() > 2 && name[1] == '.';
    if (!banked && seriesnametoolong(name.c_str(), in)) return statusError;

    JexDate first = fdate1Date, last = fdate2Date;
    bool xldates = false;
    cls = gettoken(token, in, 0, tokenSize);
    // Only six characters are compared, so both "xldate" and "xldates" select the session's dates.
    if (istext(cls) && std::strncmp(token, "xldate", 6) == 0) {
        // A run of dates whose cells were all blank holds no date to read by.
        if (!excelSession.hasDates() || !excelSession.holdsDate(excelSession.firstDateEntry())) {
            printout("\nError:  in \"xl read <column> <row> <direction> <series name> [xldates]\"\n");
            printout("        no xl dates have been set.\n");
            return statusError;
        }
        if (sharesperiod()) return statusError;
        xldates = true;
        // earliestDate and latestDate each leave their result in dateText, which is read right
        // after each call, so this order must be kept.
        excelSession.earliestDate();
        first = JexDate(excelSession.dateText().c_str());
        excelSession.latestDate();
        last = JexDate(excelSession.dateText().c_str());
    } else {
        ungettoken();
        if (xldatesarg(in, first, last) == -1) {
            printout("\nError:  in \"xl read <column> <row> <direction> <series name> [<start date> [<end date>]]\"\n");
            printout("        next arguments must specify the dates.\n");
            return statusError;
        }
    }

    std::vector<float> buffer(bufferLength, MISSING);
    int i1, i2;
    if (!alignrange(first, last, 0, i1, i2)) return statusError;
    // The count covers both ends of the range: i1 = 5 and i2 = 8 read 4 cells.
    const int count = i2 - i1 + 1;
    // The cells start out holding the session's missing value, so cells that are not filled keep
    // it.
    std::vector<float> cells(static_cast<std::size_t>(count), excelSession.missingValue());
    if (excelSession.ReadNumberArray(column, row, direction, count, cells.data(), 1, xldates ? 1 : 0) != 0)
        return statusError;

    // The guard is made before set changes the dates, and it lives to the end of the function,
    // across every return below.
    FdatesGuard saved;
    FdatesGuard::set(first, last);

    if (banked) {
        const char letter = name[0];
        if (letter < 'a' || letter > 'z') {
            printout("\nError:  %c is not a valid bank letter.\n", letter);
            return statusError;
        }
        // Only a Vam bank ('v') is written to; every other bank type stops the command with a
        // message.
        switch (bankTypes[letter - 'a']) {
        case 'c':
            printout("\nError:  writing to compressed banks is not supported\n");
            printout("in the xl command.\n");
            return statusError;
        case 'd':
            printout("\nError:  writing to Dirfor banks is not supported\n");
            printout("in the xl command.\n");
            return statusError;
        case 'h':
            printout("\nError:  writing to hash banks is not supported\n");
            printout("in the xl command.\n");
            return statusError;
        case 'w':
            printout("\nError:  writing to assigned JexBanks banks is not supported\n");
            printout("in the xl command.  In the future, Jex7 may offer this capability.\n");
            printout("For now, assign the bank as the workspace bank, and then call\n");
            printout("xl.  Do not include a bank letter with the series name.\n");
            return statusError;
        case 'v':
            // The cells go into the buffer at their workspace indexes before storevam writes the
            // vector's sector.
            std::copy(cells.begin(), cells.end(), buffer.begin() + i1);
            return storevam(name, buffer, first, last);
        default:
            printout("\nError:  bank not open in the xl command.\n");
            return statusError;
        }
    }

    int frequency = first.frequency;
    char* text = nullptr;
    // When the series exists, its values outside the range read are kept.
    if (fetchseries(name.c_str(), buffer.data(), text, nullptr, 0) == 0) {
        // The values of an existing series stay outside the range read; they sit at the
        // indexes of its own frequency, which must be the dates'.
        if (currentFrequency != 0 && currentFrequency != first.frequency) {
            printout("\nError:  frequency of dates for xl command does not match frequency of series.\n");
            return statusError;
        }
    } else {
        // When the fetch fails, the buffer is filled with MISSING again before the cells are
        // copied in, so a new series holds only the values read.
        std::fill(buffer.begin(), buffer.end(), MISSING);
    }
    std::copy(cells.begin(), cells.end(), buffer.begin() + i1);
    if (!workspaceBank) return statusError;
    // The workspace frequency is set to the dates' frequency before the series is added.
    workspaceBank->setFreq(frequency);
    if (workspaceBank->addser(name.c_str(), buffer.data(), 'y', -1) < 0) {
        printout("Error:  cannot write \"%s\" to workspace in \"xl read\".\n", name.c_str());
        return statusError;
    }
    return statusDone;
}

}  // namespace

// A quoted text after the column and row is written to that cell as it stands. Otherwise a
// direction follows, then either a series name or a number. A number is pushed back as the first
// date, and then the dates themselves are written instead of a series.
CommandStatus xlwritecmd(std::FILE* in) {
    std::string column, rowText;
    int cls;
    if (xlcolumnarg(in, column, cls) != 0) {
        printout("\nError:  in \"xl write\", following argument must specify the column.\n");
        return statusError;
    }
    if (xlrowarg(in, rowText, cls) != 0) {
        printout("\nError:  in \"xl write column\", following argument must specify the row.\n");
        return statusError;
    }
    const int row = std::atoi(rowText.c_str());
    try {
        char text[250];
        cls = gettoken(text, in, 0, sizeof text);
        if (cls == quotedToken) return excelSession.WriteString(column, row, text) == 0 ? statusDone : statusError;
        ungettoken();
        char direction;
        if (xldirectionarg(in, direction) != 0) {
            printout("\nError:  in \"xl write column row\", following argument must\n");
            printout("specify the direction:  \"down\", \"right\", \"up\", or \"left\".\n");
            return statusError;
        }
        char token[tokenSize];
        cls = gettoken(token, in, 0, tokenSize);
        std::string name;
        if (cls == numberToken) {
            ungettoken();
        } else if (cls == wordToken) {
            name = token;
        } else {
            printout("\nError:  in \"xl write column row direction\", following argument must\n");
            printout("specify the data series name.\n");
            return statusError;
        }
        // The dates default to printDates, and xldatesarg may replace them.
        JexDate first(printDates[0]), last(printDates[1]);
        if (xldatesarg(in, first, last) == -1) {
            printout("\nError:  in \"xl write column row direction\", following arguments must\n");
            printout("specify the starting and ending dates.\n");
            return statusError;
        }
        // The number of decimals given is used when it is below 10; otherwise 2 is used, so decs =
        // 12 writes with 2.
        excelSession.setDecimals(decsGiven && decs < 10 ? decs : 2);

        std::vector<float> buffer(bufferLength, MISSING);
        int seriesFrequency = 0;
        if (!name.empty()) {
            char* cursor = nullptr;
            if (fetchseries(name.c_str(), buffer.data(), cursor, nullptr, 0) < 0) {
                printout("Error:  cannot find %s.\n", name.c_str());
                return statusError;
            }
            // The series' frequency is the one the dates must match.
            seriesFrequency = currentFrequency;
        } else {
            // With no series, currentFrequency takes the dates' frequency, and seriesFrequency
            // stays 0, so alignrange does not compare frequencies.
            currentFrequency = first.frequency;
        }
        int i1, i2;
        if (!alignrange(first, last, seriesFrequency, i1, i2)) return statusError;
        int datesFlag = 0;
        if (name.empty()) {
            // Each date from i1 to i2 is written in the form from writtendate, so the third
            // quarter of a year goes out as month 7. A nonzero datesFlag, the dates' frequency,
            // marks the cells as dates.
            for (int i = i1; i <= i2; ++i) buffer[static_cast<std::size_t>(i)] = writtendate(first + (i - i1));
            datesFlag = first.frequency;
        }
        // i2 - i1 + 1 values are written, starting at buffer index i1.
        return excelSession.WriteNumberArray(column, row, direction, i2 - i1 + 1, buffer.data() + i1, datesFlag) == 0
                   ? statusDone
                   : statusError;
    } catch (...) {
        // Any exception from the worksheet ends the command with this message and an error.
        printout("\nError:  in Excel write command.\n");
        return statusError;
    }
}

// After the column and row, a quoted token or the word "string" reads one cell's text, and "date"
// reads dates. Any other word is pushed back and read as the direction of a series read.
CommandStatus xlreadcmd(std::FILE* in) {
    std::string column, rowText;
    int cls;
    if (xlcolumnarg(in, column, cls) != 0) {
        printout("\nError:  in \"xl read\", following argument must specify the column.\n");
        return statusError;
    }
    if (xlrowarg(in, rowText, cls) != 0) {
        printout("\nError:  in \"xl read column\", following argument must specify the row.\n");
        return statusError;
    }
    const int row = std::atoi(rowText.c_str());
    try {
        char token[tokenSize];
        cls = gettoken(token, in, 0, tokenSize);
        // Any quoted token, whatever its text, selects a string read.
        if (cls == quotedToken || (cls == wordToken && std::strcmp(token, "string") == 0)) return readstring(column, row);
        if (cls == wordToken && std::strcmp(token, "date") == 0) return readdates(in, column, row);
        if (cls != wordToken) {
            printout("\nError:  in xl read, a valid direction must follow the row and column parameters.\n");
            return statusError;
        }
        ungettoken();
        return readseries(in, column, row);
    } catch (...) {
        printout("\nError:  in Excel read command.\n");
        return statusError;
    }
}
