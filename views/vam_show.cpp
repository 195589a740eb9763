// The show command of a Vam bank: the element's values in the grid window.
#include "views/vam_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "banks/jexbank.h"
#include "banks/slots.h"
#include "core/bytes.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "series/series_state.h"
#include "vam/data_entry.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

std::int16_t VamFile::show(const char* name, int slot, std::FILE* in) {
    // An earlier grid window goes first (asking whether to save its edits).
    closevamgrid();
    const int i = findser(name);
    if (i < 0) {
        printout("Error:  cannot find %s in show command.\n", name);
        droprest(in, lastTokenClass);
        return -1;
    }
    const int R = rowsOf(i), C = columnsOf(i);
    std::vector<std::string> rowTitles, columnTitles;
    char view = 'x';
    float line = 0;
    int lastClass = lastTokenClass;
    if (C < 2 || R < 2) {
        readTitleFile(rowStubFile(i), rowTitles, static_cast<int>(sizeOf(i)));
    } else {
        char token[80];
        int cls = gettoken(token, in, 0, tokenSize);
        lastClass = cls;
        if (cls == wordToken && (token[0] == 'y' || token[0] == 'r' || token[0] == 'c' || token[0] == 'x'))
            view = token[0];
        else {
            printout("Error:  Invalid year, row, or column specification in show command.\n");
            // What a matrix needs, with the year typed (or the bank's first) as the example.
            const std::string shown = (slot == defaultVamBank ? std::string() : std::string(1, static_cast<char>('a' + slot)) + ".") + name;
            const std::string year = cls == numberToken ? std::string(token) : firstJexDate().printNew();
            printout("%s is a matrix: give the view y, r or c and its year, row or column, as in show %s y %s "
                     "(help show).\n",
                     shown.c_str(), shown.c_str(), year.c_str());
            droprest(in, cls);
            return -1;
        }
        cls = gettoken(token, in, 1, tokenSize);
        lastClass = cls;
        if (cls == numberToken && !readviewline(token, view, line)) {
            droprest(in, cls);
            return -1;
        }
        if (view == 'x' || std::floor(line) == 0) {
            printout("To show a matrix, you must provide:\n");
            printout("  view type:  y, r, or c, (for year, row, or column.)\n");
            printout("  year:  e.g. 1998\n");
            printout("Example:  show am y 1998\n");
            droprest(in, cls);
            return -1;
        }
        int k = 0;
        if (view == 'y' && !periodOf(JexDate(line), k)) {
            printout("Invalid date: %4d.\n", static_cast<int>(line));
            droprest(in, cls);
            return -1;
        }
        if ((view == 'r' && line > R) || (view == 'c' && line > C) || line < 0) {
            printout("Invalid line number.\n");
            droprest(in, cls);
            return -1;
        }
        // The grid's rows are the matrix's columns in a row view, its rows otherwise.
        if (view == 'r') readTitleFile(columnStubFile(i), rowTitles, C);
        if (view == 'c') readTitleFile(rowStubFile(i), rowTitles, R);
        if (view == 'y') {
            readTitleFile(rowStubFile(i), rowTitles, R);
            readTitleFile(columnStubFile(i), columnTitles, C);
        }
    }
    if (loadcmd(name, view, line) != 0) {
        droprest(in, lastClass);
        return -1;
    }
    // The first sector, then the first column (year view) or the first date, and the title
    // options "- rowt <file>" and "- colt <file>".
    const int D = view == 'x' ? static_cast<int>(sizeOf(i)) : R;
    int numbers = 0;
    int firstRow = 1, firstColumn = 1;
    char token[80];
    int cls = lastClass == numberToken || lastClass == wordToken || lastClass == quotedToken ? gettoken(token, in, 1, tokenSize)
                                                                        : lastClass;
    while (cls == numberToken || cls == '-') {
        if (cls == numberToken) {
            if (numbers == 0 || (numbers == 1 && view == 'y')) {
                const int limit = numbers == 0 ? D : C;
                int sector = 0;
                if (!readintoftext(token, sector)) {
                    droprest(in, cls);
                    return -1;
                }
                if (sector < 1 || sector > limit) {
                    printout("\nIllegal sector number in show command: %d.\n", sector);
                    printout("\nSector number must be in the range [%d,%d].\n", 1, limit);
                    droprest(in, cls);
                    return -1;
                }
                (numbers == 0 ? firstRow : firstColumn) = sector;
            } else if (numbers == 1) {
                int k = 0;
                float date = 0;
                if (!readdatenumber(token, date)) {
                    droprest(in, cls);
                    return -1;
                }
                if (!periodOf(JexDate(date), k)) {
                    printout("Illegal date: %s.\n", token);
                    droprest(in, cls);
                    return -1;
                }
                firstColumn = k + 1;
            }
            ++numbers;
        } else {
            char option[80], file[80];
            if (gettoken(option, in, 0, tokenSize) != wordToken || !((cls = gettoken(file, in, 0, tokenSize)) == wordToken || cls == quotedToken))
                break;
            const std::string o = option;
            if (o.rfind("rowt", 0) == 0 || o == "rt")
                readTitleFile(file, rowTitles, static_cast<int>(rowTitles.empty() ? D : rowTitles.size()));
            else if ((o.rfind("colt", 0) == 0 || o == "ct") && !columnTitles.empty())
                readTitleFile(file, columnTitles, static_cast<int>(columnTitles.size()));
        }
        cls = gettoken(token, in, 1, tokenSize);
    }
    droprest(in, cls);

    // The grid: the view, the names, the titles, the bank and a copy of the loaded table.
    VamGridData grid;
    grid.view = view;
    grid.elementLabel = loadedName();
    grid.elementName = name;
    grid.viewNumber = line;
    grid.slot = slot;
    grid.bank = this;
    grid.caption = vamTitle();
    grid.firstDate = firstJexDate();
    grid.rowTitles = std::move(rowTitles);
    grid.columnTitles = std::move(columnTitles);
    grid.tableRows = loadedRows();
    grid.tableCount = loadedCount();
    for (int k = 0; k < grid.tableRows; ++k) {
        const float* row = loadedRow(k);
        grid.table.insert(grid.table.end(), row, row + grid.tableCount);
    }
    grid.firstRow = firstRow;
    grid.firstColumn = firstColumn;
    showvamgrid(grid);
    return 0;
}
