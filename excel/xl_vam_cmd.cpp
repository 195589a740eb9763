// xl vecread, vecwrite and matread: chosen sectors of a Vam vector over a range of years,
// and a block of a Vam matrix for one year, between a Vam bank and the active worksheet.
// Cells and sectors are chosen with groups (c(...) columns, r(...) rows, v(...) sectors).
// Every date, sector and matrix index is checked before a cell or the bank is touched.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banks/slots.h"
#include "core/matrix.h"
#include "core/missing.h"
#include "core/printout.h"
#include "core/columns.h"
#include "excel/excel.h"
#include "excel/xl_internal.h"
#include "excel/xlcmd.h"
#include "interp/reader.h"
#include "vam/vamfile.h"

using namespace xlinternal;

namespace {

using Group = std::vector<std::int16_t>;
constexpr int groupLimit = 500;
constexpr int periodArrayLength = 2000;

// The Vam bank a name addresses (b.out: slot b; else the default Vam bank) and the name
// without its bank letter; null when there is none.
VamFile* vambank(const std::string& name, std::string& element) {
    // A name such as c.out gives slot 2 ('c' - 'a') and element out; a name of two characters or
    // fewer, or without a dot second, stays whole in the default Vam bank.
    int slot = defaultVamBank;
    element = name;
    if (name.size() > 2 && name[1] == '.') {
        slot = name[0] - 'a';
        element = name.substr(2);
        // A first character outside a to z is refused here, before the slot range check.
        if (name[0] < 'a' || name[0] > 'z') return nullptr;
    }
    if (slot < 0 || slot >= bankSlotCount || bankTypes[slot] != 'v') return nullptr;
    return vamof(bankSlots[slot]);
}

// Period index of a date in the bank (from its first date); -1 for another frequency or
// an unset date.
int periodindex(const VamFile& bank, const JexDate& date) {
    const JexDate& start = bank.firstJexDate();
    // Both dates must share one frequency, so a quarterly date against an annual bank gives -1 and
    // not a count.
    if (date.frequency == 0 || date.frequency != start.frequency) return -1;
    return date - start;
}

// A sector outside the vector is refused before any cell is read or written.
bool sectorsinside(const Group& sectors, int count, const std::string& name) {
    for (std::int16_t s : sectors)
        if (s < 1 || s > count) {
            printout("\nError:  sector %d is out of bounds for vector %s.\n", s, name.c_str());
            return false;
        }
    return true;
}

// Both ends of the bank must match the two requested dates in frequency; preparevector calls this
// only after the vector has loaded.
bool samefrequencies(const VamFile& bank, const JexDate& first, const JexDate& last) {
    return bank.firstJexDate().frequency == first.frequency && bank.lastJexDate().frequency == last.frequency;
}

// The Excel column group, then the Excel row group (vecread and matread).
int excelgroups(std::FILE* in, Group& columns, Group& rows) {
    if (xlgrouparg(in, columns, groupLimit, "c") != 0) {
        printout("The Excel column group must be preceeded by a c or a C\n");
        return -1;
    }
    if (xlgrouparg(in, rows, groupLimit, "r") != 0) {
        printout("The Excel row group must be preceeded by an r or an R\n");
        return -1;
    }
    return 0;
}

// The texts by which vecread and vecwrite refuse the same things.
struct VectorTexts {
    const char* command;        // "vecread" or "vecwrite"
    const char* downMismatch;   // first line of the count message, years down
    const char* rightMismatch;  // first line of the count message, years right
    const char* direction;      // up or left
    const char* bank;           // %c: the name's first character
    const char* firstDate;
    const char* dates;
    const char* secondDate;
    const char* noVector;       // %s: the name as typed
    const char* notVector;
    const char* cannotLoad;
    const char* frequency;      // first of the two frequency lines
    // Only writeTexts sets this: vecwrite copies from the loaded table, which holds only the
    // bank's periods.
    bool lastWithinBank;        // the last date must lie within the bank
};

const VectorTexts readTexts = {
    "vecread",
    "\n When years run down the worksheet, the number of Excel columns\n",
    "\n When time run right across the worksheet, the number of Excel rows\n",
    "Error:  In xl vecread, direction must be \"right\" or \"down\".\n",
    "\nError:  %c is not a valid bank letter, or the specified bank is not a vam file.\n",
    "\nError:  first date for xl is before beginning of Vam bank.\n",
    "\nError:  in dates for xl command.\n",
    "\nError:  second date invalid in xl command.\n",
    "\r\nNo such vector as %s\r\n",
    "\nError:  xl vecread only reads vectors.\n",
    "\nError:  in xl command, cannot load vector.\n",
    "\nError:  in xl, dates declared are not of the same frequency\n",
    false};

const VectorTexts writeTexts = {
    "vecwrite",
    "Error:  In xl vecwrite, when years run down the worksheet, the number of Excel columns\n",
    "Error:  In xl vecwrite, when time run right across the worksheet, the number of Excel rows\n",
    "Error:  In xl vecwrite, direction must be \"right\", \"left\", \"up\", or \"down\".\n",
    "Error:  In xl vecwrite, %c is not a valid bank letter, or no bank loaded,\n"
    " or the specified bank is not a vam file.\n",
    "Error:  In xl vecwrite, first date for xl is before beginning of Vam bank.\n",
    "Error:  In xl vecwrite, in dates for xl command.\n",
    "Error:  In xl vecwrite, second date invalid in xl command.\n",
    "Error:  In xl vecwrite, no such vector as %s\r\n",
    "Error:  xl vecwrite only writes vectors.\n",
    "Error:  In xl vecwrite, cannot load vector.\n",
    "Error:  In xl vecwrite, dates declared are not of the same frequency\n",
    true};

// What vecread and vecwrite share after their groups, direction and name are read: the shape
// of the groups, the dates, the bank, the vector loaded whole and its sectors. The f-command
// range is set to the dates (the caller's guard puts it back). -1 after the message.
int preparevector(std::FILE* in, const VectorTexts& t, const std::string& name, char direction,
                  const Group& columns, const Group& rows, const Group& sectors, VamFile*& bank,
                  int& i1, int& i2) {
    // Each sector selected needs its own Excel column (down) or Excel row (right), so the sector
    // count fixes the size of that group.
    const int along = static_cast<int>(sectors.size());
    // Only down and right get past here; 'u' and 'l' from xldirectionarg fall through to the
    // direction message.
    if (direction == 'd' || direction == 'r') {
        // Down with v(3 5 7) c(2 3 4) r(10) puts sector 3 in column 2, sector 5 in column 3 and
        // sector 7 in column 4, each starting at row 10, so the row group must hold exactly one
        // member.
        const Group& across = direction == 'd' ? columns : rows;
        const Group& single = direction == 'd' ? rows : columns;
        if (static_cast<int>(across.size()) != along) {
            printout("%s", direction == 'd' ? t.downMismatch : t.rightMismatch);
            printout(" selected (%d) must equal the number of vector rows selected (%d)\n",
                     static_cast<int>(across.size()), along);
            return -1;
        }
        if (single.size() != 1) return -1;
    } else {
        printout("%s", t.direction);
        return -1;
    }
    // Both dates start as the f-command range before xldatesarg reads the line.
    JexDate first = fdate1Date, last = fdate2Date;
    if (xldatesarg(in, first, last) == -1) {
        printout("\nError:  in \"xl %s <column> <row> <direction> <vector name> <start date>\"\n", t.command);
        printout("        next argument must specify the end date.\n");
        return -1;
    }
    std::string element;
    bank = vambank(name, element);
    if (!bank) {
        printout(t.bank, name[0]);
        return -1;
    }
    i1 = periodindex(*bank, first);
    // A last date of another frequency than the first gets -1 and so the "in dates" message below.
    i2 = last.frequency == first.frequency ? periodindex(*bank, last) : -1;
    if (i1 < 0) {
        printout("%s", t.firstDate);
        return -1;
    }
    if (i2 < 0) {
        printout("%s", t.dates);
        return -1;
    }
    // The last workspace index is wsMaxObs - 1; vecwrite reads the loaded table, which has
    // no row past the bank's last date.
    if (i2 >= wsMaxObs || i2 >= periodArrayLength - 1 || (t.lastWithinBank && i2 >= bank->periodCount())) {
        printout("%s", t.secondDate);
        return -1;
    }
    // The range is set only after every date check passes; the FdatesGuard the caller declared
    // restores it on each later return, including refusals.
    FdatesGuard::set(first, last);
    const int index = bank->findser(element.c_str());
    if (index == -1) {
        printout(t.noVector, name.c_str());
        return -1;
    }
    const char type = bank->eltype(index);
    if (type != 'v' && type != 'l') {
        printout("%s", t.notVector);
        return -1;
    }
    // The whole vector is loaded before its sector count is known, so the sector check must come
    // after this.
    if (bank->loadcmd(element.c_str(), 'x', 0) < 0) {
        printout("%s", t.cannotLoad);
        return -1;
    }
    if (!samefrequencies(*bank, first, last)) {
        printout("%s", t.frequency);
        printout("as the Vam bank dates.\n");
        return -1;
    }
    // Sectors are 1-based: a vector of 20 sectors accepts 1 to 20, and the first member outside
    // stops the command.
    return sectorsinside(sectors, bank->loadedCount(), name) ? 0 : -1;
}

CommandStatus vecread(std::FILE* in) {
    Group columns, rows, sectors;
    if (excelgroups(in, columns, rows) != 0) return statusError;
    char direction;
    if (xldirectionarg(in, direction) != 0) {
        printout("\nError:  in \"xl vecread column row\", following argument must\n");
        printout("specify the direction:  \"down\", \"right\", \"up\", or \"left\".\n");
        return statusError;
    }
    char token[tokenSize];
    if (!istext(gettoken(token, in, 0, tokenSize))) {
        printout("\nError:  in xl vecread, a vector name must be supplied.\n");
        return statusError;
    }
    const std::string name = token;
    if (xlgrouparg(in, sectors, groupLimit, "v") != 0) return statusError;
    const int along = static_cast<int>(sectors.size());
    // Declared before preparevector so the f-command range it sets is restored on every return
    // from vecread.
    FdatesGuard saved;
    VamFile* bank = nullptr;
    int i1 = 0, i2 = 0;
    if (preparevector(in, readTexts, name, direction, columns, rows, sectors, bank, i1, i2) != 0) return statusError;
    // Periods outside i1..i2 stay MISSING and reach putseries as such; each sector overwrites only
    // i1..i2, so nothing from one sector leaks into the next.
    std::vector<float> periods(periodArrayLength, MISSING);
    // Inclusive count: i1 = 3 and i2 = 7 give 5 cells.
    const int count = i2 - i1 + 1;
    std::vector<float> cells(static_cast<std::size_t>(count));
    CommandStatus result = statusDone;
    for (int k = 0; k < along; ++k) {
        // Down takes column k and the single row; right takes the single column and row k.
        const std::string column = colletters(direction == 'd' ? columns[static_cast<std::size_t>(k)] : columns[0]);
        const int row = direction == 'd' ? rows[0] : rows[static_cast<std::size_t>(k)];
        // colletters yields "-1" for a column number it cannot turn into letters.
        if (column == "-1") return statusError;
        // Each sector starts from the session's missing value rather than the previous sector's
        // numbers.
        std::fill(cells.begin(), cells.end(), excelSession.missingValue());
        if (excelSession.ReadNumberArray(column, row, direction, count, cells.data(), 1, 0) != 0) return statusError;
        if (result != 0) {
            printout("\nError:  in xl, cannot align data.\n");
            return statusError;
        }
        // The cells land at the bank period of the first date: with i1 = 3 they fill periods[3] to
        // periods[7].
        std::copy(cells.begin(), cells.end(), periods.begin() + i1);
        // Sector numbers are passed as given (1-based); a failed write sets result to statusError.
        if (bank->putseries(sectors[static_cast<std::size_t>(k)], periods.data(), 0) != 0) {
            printout("\nError:  in xl, cannot write vector to vam bank.\n");
            result = statusError;
        }
    }
    return result;
}

// The Excel group that runs along the sectors cut into runs of consecutive numbers: the
// index of each run's first member and its length.
std::vector<std::pair<int, int>> runsof(const Group& g) {
    // Groups c(2 3 4 7 8) give runs (0,3) and (3,2); an empty group gives no runs.
    std::vector<std::pair<int, int>> runs;
    for (std::size_t k = 0; k < g.size(); ++k) {
        // Only a rise of exactly one joins a run, so a repeat or a descending number starts a new
        // one.
        if (k > 0 && g[k] == g[k - 1] + 1) ++runs.back().second;
        else runs.push_back({static_cast<int>(k), 1});
    }
    return runs;
}

// Arguments come in another order than vecread: name, sector group, column group, row group,
// direction, then the dates read inside preparevector.
CommandStatus vecwrite(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (!istext(cls)) {
        // A line that ends where the name should be returns statusError with no message.
        if (!islineend(cls)) printout("Error:  In xl vecwrite, the first argument must be a valid vector name.\n");
        return statusError;
    }
    const std::string name = token;
    Group sectors, columns, rows;
    if (xlgrouparg(in, sectors, groupLimit, "v") != 0) return statusError;
    if (xlgrouparg(in, columns, groupLimit, "c") != 0) {
        printout("Error:  In xl vecwrite, the Excel column group must be preceeded by a c or a C\n");
        return statusError;
    }
    if (xlgrouparg(in, rows, groupLimit, "r") != 0) return statusError;
    char direction;
    if (xldirectionarg(in, direction) != 0) {
        printout("\nError:  in \"xl vecwrite column row\", following argument must\n");
        printout("specify the direction:  \"down\", \"right\", \"up\", or \"left\".\n");
        return statusError;
    }
    // Restores the f-command range that preparevector sets, on every return.
    FdatesGuard saved;
    VamFile* bank = nullptr;
    int i1 = 0, i2 = 0;
    if (preparevector(in, writeTexts, name, direction, columns, rows, sectors, bank, i1, i2) != 0) return statusError;
    // decs applies only when given and below 10; otherwise two decimals.
    excelSession.setDecimals(decsGiven && decs < 10 ? decs : 2);
    const int years = i2 - i1 + 1;
    // The group that runs along the sectors: columns when years go down, rows when they go right.
    const Group& runGroup = direction == 'd' ? columns : rows;
    // One WriteFloatArray per run of adjacent Excel columns or rows, so c(2 3 4 7) writes two
    // blocks.
    for (const auto& [start, width] : runsof(runGroup)) {
        // rows x cols of the block: years by the run's width down, the run by years right.
        const int blockRows = direction == 'd' ? years : width;
        const int blockCols = direction == 'd' ? width : years;
        // Row-major block of blockRows by blockCols floats, each run filled before it is written.
        std::vector<float> block(static_cast<std::size_t>(blockRows) * static_cast<std::size_t>(blockCols));
        std::vector<const float*> pointers(static_cast<std::size_t>(blockRows));
        for (int w = 0; w < width; ++w) {
            const int sector = sectors[static_cast<std::size_t>(start + w)];
            for (int t = 0; t < years; ++t) {
                // loadedRow(i1 + t) is the loaded table's row for that period; sectors are
                // 1-based, hence sector - 1.
                const float v = bank->loadedRow(i1 + t)[sector - 1];
                // Down, years 3 and width 2: blockCols is 2, so t = 1, w = 1 lands at 3; right,
                // blockCols is years = 3, so w = 1, t = 1 lands at 4.
                const std::size_t at = direction == 'd' ? static_cast<std::size_t>(t) * blockCols + w
                                                        : static_cast<std::size_t>(w) * blockCols + t;
                block[at] = v;
            }
        }
        // WriteFloatArray takes one pointer per block row, each blockCols floats into the block.
        for (int r = 0; r < blockRows; ++r)
            pointers[static_cast<std::size_t>(r)] = block.data() + static_cast<std::size_t>(r) * blockCols;
        // The run's first Excel column (down) or Excel row (right) is the block's top-left corner.
        const int first = runGroup[static_cast<std::size_t>(start)];
        const std::string column = colletters(direction == 'd' ? first : columns[0]);
        const int row = direction == 'd' ? rows[0] : first;
        if (column == "-1" ||
            excelSession.WriteFloatArray(column, row, blockCols, blockRows, pointers.data()) != 0) {
            printout("Error:  In xl vecwrite, problem writing to spreadsheet.\n");
            return statusError;
        }
    }
    return statusDone;
}

CommandStatus matread(std::FILE* in) {
    Group columns, rows, matrixColumns, matrixRows;
    if (excelgroups(in, columns, rows) != 0) return statusError;
    char token[tokenSize];
    if (!istext(gettoken(token, in, 0, tokenSize))) {
        printout("\nError:  in xl matread, the matrix name must be supplied.\n");
        return statusError;
    }
    const std::string name = token;
    if (xlgrouparg(in, matrixColumns, groupLimit, "c") != 0) {
        printout("The matrix column group must be preceeded by a c or a C\n");
        return statusError;
    }
    if (xlgrouparg(in, matrixRows, groupLimit, "r") != 0) {
        printout("The matrix row group must be preceeded by an r or an R\n");
        return statusError;
    }
    // Each Excel row pairs with one matrix row and each Excel column with one matrix column, by
    // position.
    if (rows.size() != matrixRows.size()) {
        printout("The number of Excel rows (%d) must equal the number of matrix rows(%d)\n",
                 static_cast<int>(rows.size()), static_cast<int>(matrixRows.size()));
        return statusError;
    }
    if (columns.size() != matrixColumns.size()) {
        printout("The number of Excel columns (%d) must equal the number of matrix columns(%d)\n",
                 static_cast<int>(columns.size()), static_cast<int>(matrixColumns.size()));
        return statusError;
    }
    JexDate date, second;
    if (xldatesarg(in, date, second) == -1) {
        printout("\nError: in \"xl matread\" command, you must provide a valid date.\n");
        return statusError;
    }
    // A name with no bank letter needs a default Vam bank.
    if (!(name.size() > 2 && name[1] == '.') && defaultVamBank < 0) {
        printout("\nError:  \"xl matread\" command works only with Vam files.\n");
        return statusError;
    }
    std::string element;
    VamFile* bank = vambank(name, element);
    if (!bank) {
        printout("\nError:  %c is not a valid bank letter, or the specified bank is not a vam file.\n", name[0]);
        return statusError;
    }
    // The period must lie within both the workspace and the bank.
    const int period = periodindex(*bank, date);
    if (period < 0 || period >= wsMaxObs || period >= bank->periodCount()) {
        printout("\nError:  Date invalid in xl command.\n");
        return statusError;
    }
    const int nr = static_cast<int>(rows.size()), nc = static_cast<int>(columns.size());
    Matrix<float> values(nr, nc);
    // The Excel cells are read before the bank is searched, so a bad sheet read stops the command
    // first.
    if (excelSession.ReadNumberMatrix(columns.data(), nc, rows.data(), nr, values) != 0) return statusError;
    const int index = bank->findser(element.c_str());
    if (index == -1) {
        printout("\r\nNo such matrix as %s\r\n", name.c_str());
        return statusError;
    }
    if (bank->eltype(index) != 'm') {
        printout("\nError:  \"xl matread\" operates on a matrix.\n");
        return statusError;
    }
    // Loads the matrix for the given date, which is passed as date.toFloat().
    if (bank->loadcmd(element.c_str(), 'y', date.toFloat()) < 0) {
        printout("\r\nLoad of destination failed in \"xl matread.\"\r\n");
        return statusError;
    }
    const int R = bank->rows(index), C = bank->cols(index);
    // The Excel block may not be larger than the matrix in either dimension.
    if (R < nr) {
        printout("\nError:  too many Excel rows for Vam matrix.\n");
        return statusError;
    }
    if (C < nc) {
        printout("\nError:  too many Excel cols for Vam matrix.\n");
        return statusError;
    }
    // Every index is checked before the loaded table changes.
    for (std::int16_t r : matrixRows)
        if (r < 1 || r > R) {
            printout("\nError:  row index is out of bounds for Vam matrix.\n");
            return statusError;
        }
    for (std::int16_t c : matrixColumns)
        if (c < 1 || c > C) {
            printout("\nError:  column index is out of bounds for Vam matrix.\n");
            return statusError;
        }
    // values is 1-based and the matrix indices are 1-based, so r(2) c(5) puts values(1,1) into
    // loadedRow(1)[4].
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nc; ++j)
            bank->loadedRow(matrixRows[static_cast<std::size_t>(i - 1)] - 1)[matrixColumns[static_cast<std::size_t>(j - 1)] - 1] =
                values(i, j);
    // Marked modified before storecmd writes the loaded table back; a failed store gives
    // statusError.
    bank->setModified();
    return bank->storecmd() == 0 ? statusDone : statusError;
}

}  // namespace

// Any exception from vecread is reported and turned into statusError.
CommandStatus xlvecreadcmd(std::FILE* in) {
    try {
        return vecread(in);
    } catch (...) {
        printout("\nError:  in Excel vecread command.\n");
        return statusError;
    }
}

// On any refusal the syntax text follows the message; after an exception only the error line is
// printed.
CommandStatus xlvecwritecmd(std::FILE* in) {
    CommandStatus result;
    try {
        result = vecwrite(in);
    } catch (...) {
        printout("\nError:  in Excel vecwrite command.\n");
        return statusError;
    }
    if (result != 0) {
        printout("Syntax for xl vecwrite:\n");
        printout(" xl vecwrite <vector><v(sectors )><c(columns)><r(rows)><direction>[<start>[<end>]]\n");
        printout(" where sectors are vector index values, rows and columns are spreadsheet positions,\n");
        printout(" direction is right or down (the direction of increasing dates), and start and end\n");
        printout(" are dates in Jex7 date format.\n");
    }
    return result;
}

// matread runs with no exception handler of its own.
CommandStatus xlmatreadcmd(std::FILE* in) { return matread(in); }
