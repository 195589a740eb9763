// The sheet layout sub-commands of xl: column, row, formula, freeze, merge, superscript and
// subscript, gridlines.
#include <strings.h>

#include <cstdlib>
#include <stdexcept>
#include <cstring>
#include <string>
#include <vector>

#include "banks/lookup.h"
#include "core/printout.h"
#include "core/columns.h"
#include "excel/excel.h"
#include "excel/formula.h"
#include "excel/jexfont.h"
#include "excel/xl_internal.h"
#include "excel/xlcmd.h"
#include "interp/reader.h"

using xlinternal::islineend;
using xlinternal::istext;

namespace {

// Runs a handler body: an exception prints its line and gives statusError without the syntax
// text; any other result but statusDone is followed by the syntax text.
template <class Body>
CommandStatus guarded(const char* failure, void (*syntax)(), Body body) {
    CommandStatus rc;
    try {
        rc = body();
    } catch (...) {
        printout("%s", failure);
        return statusError;
    }
    if (rc != 0 && syntax) syntax();
    return rc;
}

void columnsyntax() {
    printout("Syntax is\n");
    printout("\t\"xl column width <column> <width>\n");
    printout("\t\"xl column delete <column>\n");
}

void rowsyntax() {
    printout("Syntax is\n");
    printout("\t\"xl row height <row> <height>\n");
    printout("\t\"xl row delete <row>\n");
}

void formulasyntax() {
    printout("Syntax is\n");
    printout("\txl formula <column> <row> \"<formula>\"\n");
    printout("\t\t\"such as \"=sum(A1:A10)\"\n");
}

void freezesyntax() {
    printout("Syntax is\n");
    printout("\txl freeze <[r | c | rc | off]> [[r | c | rc] [rc]]>\n");
}

void gridlinessyntax() {
    printout("Syntax is\n");
    printout("\txl %s [<on|off>] [<color>] \n", "gridlines");
}

}  // namespace

int splitcell(const std::string& text, std::string& letters, std::string& digits) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (isnumchar(static_cast<unsigned char>(text[i]))) {
            letters += text.substr(0, i);
            digits += text.substr(i);
            return 0;
        }
    return -1;
}

CommandStatus xlcolumncmd(std::FILE* in) {
    return guarded("\nError:  in Excel \"column\" command.\n", columnsyntax, [&]() {
        char instruction[tokenSize], token[tokenSize];
        int cls = gettoken(instruction, in, 0, tokenSize);
        if (islineend(cls)) return statusAbort;
        if (cls != wordToken) {
            printout("\nError:  in \"xl column\" command, next argument must specify an instruction.\n");
            return statusError;
        }
        std::string column;
        if (xlcolumnarg(in, column, cls) != 0) {
            printout("\nError:  in \"xl column width\", following argument must specify the column.\n");
            return statusError;
        }
        if (instruction[0] == 'w') {
            if (gettoken(token, in, 0, tokenSize) != numberToken) {
                printout("\nError:  in \"xl column width <column>\" command,\nnext argument must specify the width.\n");
                return statusError;
            }
            if (excelSession.setColWidth(column, static_cast<float>(std::atof(token))) != 0) {
                printout("\nError:  in \"xl column width\" command, error when setting width.\n");
                return statusError;
            }
            return statusDone;
        }
        if (instruction[0] == 'd') {
            if (excelSession.deleteCol(column) != 0) {
                printout("\nError:  in \"xl column delete <column>\" command, error when deleting.\n");
                return statusError;
            }
            return statusDone;
        }
        printout("\nError:  in \"xl column\" command, next argument must specify a valid instruction.\n");
        return statusError;
    });
}

CommandStatus xlrowcmd(std::FILE* in) {
    return guarded("\nError:  in Excel \"row\" command.\n", rowsyntax, [&]() {
        char instruction[tokenSize], token[tokenSize];
        int cls = gettoken(instruction, in, 0, tokenSize);
        if (islineend(cls)) return statusAbort;
        if (cls != wordToken) {
            printout("\nError:  in \"xl row\" command, next argument must be \"height\".\n");
            return statusError;
        }
        std::string row;
        if (xlrowarg(in, row, cls) != 0) return statusError;
        if (instruction[0] == 'h') {
            if (gettoken(token, in, 0, tokenSize) != numberToken) {
                printout("\nError:  in \"xl row height <row>\" command,\nnext argument must specify the height.\n");
                return statusError;
            }
            if (excelSession.setRowHeight(row, static_cast<float>(std::atof(token))) != 0) {
                printout("\nError:  in \"xl row height\" command, error when setting height.\n");
                return statusError;
            }
            return statusDone;
        }
        if (instruction[0] == 'd') {
            if (excelSession.deleteRow(row) != 0) {
                printout("\nError:  in \"xl row delete <row>\" command, error when deleting row.\n");
                return statusError;
            }
            return statusDone;
        }
        printout("\nError:  in \"xl row\" command, next argument must specify a valid instruction.\n");
        return statusError;
    });
}

CommandStatus xlformulacmd(std::FILE* in) {
    return guarded("\nError:  in Excel \"formula\" command.\n", formulasyntax, [&]() {
        std::string column, row;
        int cls;
        if (xlcolumnarg(in, column, cls) != 0) {
            if (islineend(cls)) return statusAbort;
            printout("\nError:  in \"xl formula\" command, next argument must be \"column\".\n");
            return statusError;
        }
        if (xlrowarg(in, row, cls) != 0) {
            printout("\nError:  in \"xl formula <col 1>\" command, next argument must be \"row\".\n");
            return statusError;
        }
        // Room for one character more than a cell takes, so that a longer formula is seen
        // whole enough to be refused rather than cut and stored.
        std::vector<char> formula(xlmodel::formulaLengthLimit + 2);
        cls = gettoken(formula.data(), in, 0, static_cast<int>(formula.size()));
        if (!istext(cls) && cls != '=') {
            printout("\nError:  in \"xl formula <col 1><row 1>\" command, \nnext argument must be a valid formula setting (i.e. \"=sum(A1:A10)\").\n");
            return statusError;
        }
        if (std::strlen(formula.data()) > xlmodel::formulaLengthLimit) {
            printout("\nError:  in \"xl formula %s %s\" command, the formula is longer than %zu characters;\nnothing was stored.\n",
                     column.c_str(), row.c_str(), xlmodel::formulaLengthLimit);
            return statusError;
        }
        const int r = std::atoi(row.c_str());
        return excelSession.setFormula(column, r, column, r, formula.data()) == 0 ? statusDone : statusError;
    });
}

CommandStatus xlfreezecmd(std::FILE* in) {
    return guarded("\nError:  in Excel \"freeze\" command.\n", freezesyntax, [&]() {
        char first[tokenSize], second[tokenSize], third[tokenSize];
        int c1 = gettoken(first, in, 0, tokenSize);
        if (islineend(c1)) return statusAbort;
        int c2 = 'f', c3 = 'f';
        if (c1 == 'n' || c1 == 'a') {
            c2 = gettoken(second, in, 0, tokenSize);
            if (c2 == 'n' || c2 == 'a') c3 = gettoken(third, in, 0, tokenSize);
        }
        enum { off, row, column, cell } kind;
        std::string where = first, whereCol, whereRow;
        if (c1 == 'a' && where == "off") kind = off;
        else if (c1 == 'n') kind = row;
        else if (c1 == 'a' && isnumchar(static_cast<unsigned char>(where.back()))) kind = cell;
        else if (c1 == 'a') kind = column;
        else return statusError;
        if (kind == cell) splitcell(where, whereCol, whereRow);

        std::string rowBefore, colBefore, colAfter, rowAfter;
        if (!islineend(c2) && kind != off) {
            if (kind == row) {
                if (c2 != 'n') return statusError;
                rowBefore = second;
            } else if (kind == column) {
                if (c2 != 'a') return statusError;
                colBefore = second;
            } else {
                if (c2 != 'a') return statusError;
                splitcell(second, colBefore, rowBefore);
                if (colBefore.empty() && rowBefore.empty()) colBefore = second;
            }
            if (!islineend(c3)) {
                if (c3 != 'a') return statusError;
                if (splitcell(third, colAfter, rowAfter) != 0) colAfter = third;
            }
        } else if (!islineend(c2)) {
            return statusError;
        }

        // The positions must lie on the sheet, before the split where they scroll before it.
        const int rows = excelSession.rows(), cols = excelSession.columns();
        auto rowof = [](const std::string& t) {
            char* end = nullptr;
            long v = std::strtol(t.c_str(), &end, 10);
            if (t.empty() || *end) throw std::invalid_argument("not a row: " + t);
            return v;
        };
        auto colof = [](const std::string& t) { return static_cast<long>(colnumber(t)); };
        auto given = [](const std::string& t) { return !t.empty(); };
        bool ok = true;
        // A row text that is not a whole number is the server's refusal, with the syntax.
        try {
        if (kind == row) {
            long r = rowof(where);
            ok = r >= 1 && r <= rows && (!given(rowBefore) || (rowof(rowBefore) >= 1 && rowof(rowBefore) < r)) &&
                 (!given(rowAfter) || (rowof(rowAfter) >= r && rowof(rowAfter) >= 1)) &&
                 (!given(colAfter) || (colof(colAfter) >= 1 && colof(colAfter) <= cols));
        } else if (kind == column) {
            long c = colof(where);
            ok = c >= 1 && c <= cols && (!given(colBefore) || (colof(colBefore) >= 1 && colof(colBefore) < c)) &&
                 (!given(rowAfter) || (rowof(rowAfter) >= 1 && rowof(rowAfter) <= rows)) &&
                 (!given(colAfter) || (colof(colAfter) >= c && colof(colAfter) >= 1));
        } else if (kind == cell) {
            long r = rowof(whereRow), c = colof(whereCol);
            ok = r >= 1 && r <= rows && c >= 1 && c <= cols &&
                 (!given(rowBefore) || (rowof(rowBefore) >= 1 && rowof(rowBefore) < r)) &&
                 (!given(colBefore) || (colof(colBefore) >= 1 && colof(colBefore) < c)) &&
                 (!given(rowAfter) || (rowof(rowAfter) >= r && rowof(rowAfter) >= 1)) &&
                 (!given(colAfter) || (colof(colAfter) >= c && colof(colAfter) >= 1));
        }
        } catch (const std::invalid_argument&) {
            printout("\nError:  in Excel \"freeze\" command.\n");
            return statusError;
        }
        if (!ok) return statusError;
        return excelSession.Freeze(where, rowBefore, colBefore, colAfter, rowAfter) == 0 ? statusDone : statusError;
    });
}

CommandStatus xlmergecmd(std::FILE* in) {
    try {
        std::string col1, row1, col2, row2;
        int cls;
        if (xlcolumnarg(in, col1, cls) != 0) {
            printout("\nError:  in \"xl merge\", following argument must specify the column.\n");
            return statusError;
        }
        if (xlrowarg(in, row1, cls) != 0) {
            printout("\nError:  in \"xl merge column\", following argument must specify the row.\n");
            return statusError;
        }
        if (xlcolumnarg(in, col2, cls) != 0) {
            printout("\nError:  in \"xl merge <column1> <row1>\", following argument must specify the column.\n");
            return statusError;
        }
        if (xlrowarg(in, row2, cls) != 0) {
            printout("\nError:  in \"xl merge <column1> <row1> <column2>\", following argument must specify the row.\n");
            return statusError;
        }
        char token[tokenSize];
        int merge = 1;
        cls = gettoken(token, in, 0, tokenSize);
        if (!islineend(cls)) {
            if (cls != wordToken || std::strcmp(token, "off") != 0) {
                printout("\nError:  in \"xl merge <column1> <row1> <column2> <row2>\", an optional final argument must be \"off\".\n");
                return statusError;
            }
            merge = 0;
        }
        const int rows = excelSession.rows(), cols = excelSession.columns();
        const int r1 = std::atoi(row1.c_str()), r2 = std::atoi(row2.c_str());
        const int c1 = colnumber(col1), c2 = colnumber(col2);
        if (!(r1 >= 1 && r1 <= rows && r2 >= r1 && r2 <= rows && c1 >= 1 && c1 <= cols && c2 >= c1 && c2 <= cols))
            return statusError;
        return excelSession.setMerge(col1, row1, col2, row2, merge) == 0 ? statusDone : statusError;
    } catch (...) {
        return statusError;
    }
}

CommandStatus xlscriptcmd(std::FILE* in, int subscript) {
    const char* name = subscript ? "subscript" : "superscript";
    CommandStatus rc;
    try {
        rc = [&]() {
            std::string column, row;
            int cls;
            if (xlcolumnarg(in, column, cls) != 0) {
                printout("\nError:  in \"xl %s\", following argument must specify the column.\n", name);
                return statusError;
            }
            if (xlrowarg(in, row, cls) != 0) {
                printout("\nError:  in \"xl %s column\", following argument must specify the row.\n", name);
                return statusError;
            }
            char text[251];
            if (gettoken(text, in, 0, sizeof text) != quotedToken) return statusError;
            if (text[0] == '\0') return statusDone;
            const int r = std::atoi(row.c_str());
            std::string present;
            if (excelSession.ReadString(column, r, present, 0) != 0) return statusError;
            // The combined text stays a text: a mark after a number must not make it a
            // bigger number.
            std::string combined = present + text;
            if (excelSession.WriteString(column, r, combined, true) != 0) return statusError;
            const int start = static_cast<int>(present.size()) + 1;
            const int length = static_cast<int>(std::strlen(text));
            return excelSession.Superscript(column, r, start, length, subscript, combined) == 0 ? statusDone : statusError;
        }();
    } catch (...) {
        printout("\nError:  in Excel %s command.\n", name);
        return statusError;
    }
    if (rc != 0) {
        printout("Syntax is\n");
        printout("\txl %s <column> <row> \"<text>\"\n", name);
    }
    return rc;
}

CommandStatus xlgridlinescmd(std::FILE* in) {
    return guarded("\nError:  in Excel gridlines command.\n", gridlinessyntax, [&]() {
        int show = -1;
        std::string colour;
        int words = 0;
        JexFont font;
        while (words < 2) {
            char token[251];
            int cls = gettoken(token, in, 0, sizeof token);
            if (!istext(cls)) {
                if (words > 0 && islineend(cls)) break;
                printout("\nError:  ");
                return statusError;
            }
            std::string w = token;
            if (w == "false" || w == "off" || w == "hide") {
                show = 0;
            } else if (w == "true" || w == "on" || w == "view") {
                show = 1;
            } else if (!JexFont::isColorName(w)) {
                printout("\nError:  ");
                return statusError;
            } else if (!xlinternal::readcolour(in, w, font,
                                               "\nError:  in \"xl gridlines\" command, \nthe RGB color syntax is incorrect (i.e. \"RGB(<int1>,<int2>,<int3>)\").\n")) {
                if (strcasecmp(w.c_str(), "RGB") != 0) printout("\nError:  ");
                return statusError;
            } else {
                colour = font.colorName();
            }
            ++words;
        }
        excelSession.setGridlines(show, colour);
        return statusDone;
    });
}
