// The border, printer and conditional-format sub-commands of xl.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/printout.h"
#include "core/numfuncs.h"
#include "excel/excel.h"
#include "excel/jexfont.h"
#include "excel/xl_internal.h"
#include "excel/xlcmd.h"
#include "interp/reader.h"

using xlinternal::islineend;
using xlinternal::istext;

namespace {

// This match ignores case, unlike the == tests on border and printer words; only the full
// underline names in fontsetting use it.
bool same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Two cells (column, row, column, row) with the command's two refusal lines.
bool readcells(std::FILE* in, const char* command, std::string& col1, int& row1, std::string& col2, int& row2) {
    std::string row;
    // xlcellarg gives each cell as a column text and a row text; a failure on either cell prints
    // its own line naming the command.
    if (xlcellarg(in, col1, row) != 0) {
        printout("\nError:  in \"xl %s\" command, next arguments must be \"<first column><first row>\".\n", command);
        return false;
    }
    // atoi gives 0 for a row text that does not start with digits; no range check is made here.
    row1 = std::atoi(row.c_str());
    if (xlcellarg(in, col2, row) != 0) {
        printout("\nError:  in \"xl %s <first column><first row>\" command, next arguments must be \"<second column><second row>\".\n", command);
        return false;
    }
    row2 = std::atoi(row.c_str());
    return true;
}

CommandStatus bordersettings(std::FILE* in) {
    std::string col1, col2;
    int row1, row2;
    if (!readcells(in, "border", col1, row1, col2, row2)) return statusError;
    // One setting gathers every word on the line; a later word of the same kind replaces an
    // earlier one, so two weights keep only the last.
    XLBorderSetting setting;
    JexFont font;
    const char* invalid =
        "\nError:  in \"xl border <col 1><row 1><col 2><row 2>\" command, \nnext argument must be a valid border setting (e.g. \"off\").\n";
    // Reading runs to the line end, and any unknown word fails the command before CellBorder, so
    // nothing from that line is applied.
    for (;;) {
        char token[251];
        int cls = gettoken(token, in, 0, sizeof token);
        if (islineend(cls)) break;
        if (cls == abortToken) {
            printout("%s", invalid);
            return statusError;
        }
        if (!istext(cls)) {
            printout("\nError:  in \"xl border <col 1><row 1><col 2><row 2>\" command, \nnext argument must be a valid color setting.\n");
            return statusError;
        }
        const std::string w = token;
        // Colour names are tried first, so a word that is both a colour name and another setting
        // is taken as a colour.
        if (JexFont::isColorName(w)) {
            // readcolour may read more tokens (the RGB form) into font; only the font's colour
            // value is kept in the setting.
            if (!xlinternal::readcolour(in, w, font,
                            "\nError:  in \"xl border <col 1><row 1><col 2><row 2>\" command, \nthe RGB color syntax is incorrect (e.g. \"RGB(<int1>,<int2>,<int3>)\").\n"))
                return statusError;
            setting.colour = font.colorValue();
        } else if (isborderweight(w)) {
            setting.weight = w;
        } else if (islinestyle(w)) {
            setting.lineStyle = w;
        } else if (isborderposition(w)) {
            setting.position = w;
        } else if (w == "clear" || w == "off" || w == "none") {
            setting.clearText = "clear";
        } else {
            printout("%s", invalid);
            return statusError;
        }
    }
    return excelSession.CellBorder(col1, row1, col2, row2, setting) == 0 ? statusDone : statusError;
}

CommandStatus printersettings(std::FILE* in) {
    // Printing waits until after the loop, so an orientation or area given anywhere on the line is
    // set before the sheet prints.
    bool print = false;
    for (;;) {
        char token[tokenSize];
        int cls = gettoken(token, in, 0, tokenSize);
        if (islineend(cls)) break;
        if (cls == abortToken) {
            printout("\nError:  in \"xl printer\" command, \nnext argument must be a valid printer option (e.g. \"off\").\n");
            return statusError;
        }
        if (!istext(cls)) {
            printout("\nError:  in \"xl printer\" command,\tthe next argument must be valid.\n");
            return statusError;
        }
        const std::string w = token;
        // Orientation is applied as soon as it is read, so it stays changed even if a later word
        // on the line fails.
        if (w == "landscape" || w == "portrait") {
            if (excelSession.setWorksheetOrientation(w) != 0) {
                printout("\nError:  in \"xl printer <orientation>\" command, \nthe valid options are \"portrait\" and \"landscape\".\n");
                return statusError;
            }
        } else if (w == "area") {
            char next[tokenSize];
            int c = gettoken(next, in, 0, tokenSize);
            if (c == 'a' && (std::strcmp(next, "off") == 0 || std::strcmp(next, "clear") == 0)) {
                // "area off" or "area clear" passes column "a" and row 0 for both corners, and the
                // loop goes on to the next word.
                if (excelSession.setWorksheetPrintArea("a", 0, "a", 0) != 0) {
                    printout("\nError:  in \"xl printer area off\" command.\n");
                    return statusError;
                }
                continue;
            }
            // The token was not "off" or "clear", so it is pushed back for readcells to read as
            // the first cell.
            ungettoken();
            std::string col1, col2;
            int row1, row2;
            if (!readcells(in, "printer area", col1, row1, col2, row2)) return statusError;
            if (excelSession.setWorksheetPrintArea(col1, row1, col2, row2) != 0) {
                printout("\nError:  in \"xl printer area<col 1><row 1><col 2><row 2>\" command, \nthe syntax or area is invalid.\n");
                return statusError;
            }
        } else if (w == "print") {
            print = true;
        } else {
            printout("\nError:  in \"xl printer\" command, the next argument must be valid.\n");
            return statusError;
        }
    }
    if (print && excelSession.PrintSheet() != 0) {
        printout("\nError:  in \"xl printer print\" command.\n");
        return statusError;
    }
    return statusDone;
}

// ---- conditional formats ----

constexpr const char* ruleHead = "\nError:  in \"xl cf <col 1><row 1><col 2><row 2> <number of formats>\"";

void invalidcondition() {
    printout("%s\n              \"  value\" command, a valid condition must follow.\n", ruleHead);
}

// These are the single-character token classes that can start or continue an operator.
bool iscomparison(int cls) { return cls == '<' || cls == '>' || cls == '=' || cls == '!'; }

// An operator of one or two of < > = ! after its first character; "=" alone is equality.
// Only the operators a rule can carry pass.
bool readoperator(std::FILE* in, int first, std::string& op) {
    // '>' then '=' gives ">="; '=' alone becomes "=="; "!" alone or "=<" fails. At most one more
    // token is read, and a token that is not an operator is pushed back.
    op = std::string(1, static_cast<char>(first));
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (iscomparison(cls)) op += static_cast<char>(cls);
    else ungettoken();
    if (op == "=") op = "==";
    return op == "==" || op == "!=" || op == "<>" || op == "><" || op == ">" || op == "<" || op == ">=" || op == "<=";
}

// The value after an operator: a cell (column ":" row, flag set), a negative number, or a
// number or quoted text as typed.
bool readvalue(std::FILE* in, std::string& value, bool& isCell) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    isCell = false;
    // A word is pushed back and read again as a cell, so a column B and row 4 give value "B:4"
    // with isCell set.
    if (cls == wordToken) {
        ungettoken();
        std::string col, row;
        if (xlcellarg(in, col, row) != 0) {
            printout("\nError:  in \"xl cf\" command, next arguments must be \"<first column><first row>\".\n");
            return false;
        }
        value = col + ":" + row;
        isCell = true;
        return true;
    }
    // The token after the minus sign is joined to it, so '-' then 5 gives "-5".
    if (cls == '-') {
        gettoken(token, in, 0, tokenSize);
        value = std::string("-") + token;
        return true;
    }
    if (cls == numberToken || cls == quotedToken) {
        value = token;
        return true;
    }
    invalidcondition();
    return false;
}

// The settings of a rule's font group.
bool fontsetting(std::FILE* in, int cls, const char* token, XLConditFormatSetting& rule) {
    // Settings change rule.font in place; a failed setting returns false and the whole command
    // stops.
    JexFont& font = rule.font;
    const std::string w = token;
    auto badsize = [] {
        printout("\nError:  in \"xl cf\" command, \nthe font size syntax is incorrect.\n");
        return false;
    };
    // A bare number sets the size; 0 or less is refused.
    if (cls == numberToken) {
        int n = tokenint(token);
        if (n < 1) return badsize();
        font.setSize(n);
        return true;
    }
    if (istext(cls) && JexFont::isColorName(w)) {
        return xlinternal::readcolour(in, w, font,
                          "\nError:  in \"xl cf <col 1><row 1><col 2><row 2>\" command, \nthe RGB color syntax is incorrect (e.g. \"RGB(<int1>,<int2>,<int3>)\").\n");
    }
    if (istext(cls) && JexFont::isTypeface(w)) {
        font.setTypeface(w);
        return true;
    }
    // Bold and italic can only be turned on here; the font's own result decides success.
    if (w == "bold") return font.setBold(1) == 0;
    if (w == "italic") return font.setItalic(1) == 0;
    const char first = w.empty() ? static_cast<char>(cls) : w[0];
    // Underline forms are a word starting "underline" in any case, a symbol - _ = ~ alone or as
    // first character, or a word starting 'n' or 'f'.
    if (strncasecmp(w.c_str(), "underline", 9) == 0 || (!istext(cls) && std::strchr("-_=~", cls)) ||
        (istext(cls) && (first == '-' || first == '_' || first == '=' || first == '~' || first == 'n' || first == 'f'))) {
        static const char* const named[] = {"UnderlineDouble", "UnderlineDoubleAccounting", "UnderlineNone",
                                            "UnderlineSingle", "UnderlineSingleAccounting"};
        for (const char* n : named)
            if (same(w, n)) return font.setUnderline(n) == 0;
        // A leading symbol alone becomes the style, so "=" and "==" both set "=".
        if (first == '-' || first == '=' || first == '_' || first == '~') return font.setUnderline(std::string(1, first)) == 0;
        // "no" and "false" remove the underline by passing an empty style.
        if (w == "no" || w == "false") return font.setUnderline("") == 0;
        // Any other such word, "underline" itself for one, sets the single style "-".
        if (istext(cls) || std::strchr("-_=~", cls)) return font.setUnderline("-") == 0;
    }
    // A number may follow as its own token: "point 10" sets pitch 10, while "size 10" or "pitch
    // 10" sets size 10. With no number, the token is pushed back and size 12 is used.
    if (istext(cls) && (w == "pitch" || w == "point" || w == "size")) {
        char next[tokenSize];
        if (gettoken(next, in, 0, tokenSize) == numberToken) {
            int n = tokenint(next);
            if (n < 1) return badsize();
            if (w == "point") font.setPitch(n);
            else font.setSize(n);
        } else {
            ungettoken();
            font.setSize(12);
        }
        return true;
    }
    // A number joined to the word always sets the size, even after "point": "point14" gives size
    // 14.
    if (istext(cls) && (w.compare(0, 5, "pitch") == 0 || w.compare(0, 5, "point") == 0) && w.size() > 5) {
        int n = std::atoi(w.c_str() + 5);
        if (n < 1) return badsize();
        font.setSize(n);
        return true;
    }
    if (istext(cls) && w.compare(0, 4, "size") == 0 && w.size() > 4) {
        int n = std::atoi(w.c_str() + 4);
        if (w.size() <= 5 || n < 1) return badsize();
        font.setSize(n);
        return true;
    }
    printout("\nError:  in \"xl cf\" command, \nthe font syntax is incorrect.\n");
    return false;
}

// One rule line.
bool readrule(std::FILE* in, XLConditFormatSetting& rule) {
    rule.clear();
    // Each rule starts with background -1; a colour word in the background group replaces it, and
    // any other token in that group sets 0.
    rule.background = -1;
    char token[251];
    int cls = gettoken(token, in, 0, sizeof token);
    // Only the first letter is checked, so "v" or "values" starts a value rule and any word
    // starting with 'f' a formula rule.
    if (!istext(cls) || (token[0] != 'v' && token[0] != 'f')) {
        printout("%s command, \nthe next line must begin with \"value\" or \"formula\".\n",
                 "\nError:  in \"xl cf <col 1><row 1><col 2><row 2> <number of formats>\"");
        return false;
    }
    rule.type = token[0] == 'v' ? "v" : "f";
    bool pending = false;  // a token read and not yet used
    if (rule.type == "v") {
        cls = gettoken(token, in, 0, sizeof token);
        if (!iscomparison(cls) || !readoperator(in, cls, rule.op)) {
            invalidcondition();
            return false;
        }
        if (!readvalue(in, rule.formula1, rule.formula1IsCell)) return false;
        cls = gettoken(token, in, 0, sizeof token);
        // A second operator and value make a range: "value > 5 < 10" keeps 5 and 10 with op "><",
        // "value < 5 > 10" gives "<>", and other pairs keep the first operator.
        if (iscomparison(cls)) {
            std::string second;
            if (!readoperator(in, cls, second)) {
                invalidcondition();
                return false;
            }
            if (!readvalue(in, rule.formula2, rule.formula2IsCell)) return false;
            const std::string first = rule.op;
            if ((first == "<" || first == "<=") && (second == ">" || second == ">=")) rule.op = "<>";
            else if ((first == ">" || first == ">=") && (second == "<" || second == "<=")) rule.op = "><";
            cls = gettoken(token, in, 0, sizeof token);
        }
        // After the condition, a word must name a group; any other token, the line end included,
        // goes on to the loop.
        if (cls == wordToken && std::strcmp(token, "font") != 0 && std::strcmp(token, "border") != 0 &&
            std::strcmp(token, "background") != 0) {
            invalidcondition();
            return false;
        }
        // The token after the condition is already read, so the loop must use it before reading
        // another.
        pending = true;
    } else {
        // A formula rule's expression, as a quoted text right after the word.
        cls = gettoken(token, in, 0, sizeof token);
        // Only a quoted text is taken; any other token is handed to the loop and the formula stays
        // empty.
        if (cls == quotedToken) rule.formula1 = token;
        else pending = true;
    }
    // Format groups to the end of the line.
    enum { none, font, border, background } group = none;
    for (;;) {
        if (!pending) cls = gettoken(token, in, 0, sizeof token);
        pending = false;
        if (islineend(cls)) break;
        const std::string w = istext(cls) ? token : "";
        if (w == "font" || w == "border" || w == "background") {
            group = w == "font" ? font : w == "border" ? border : background;
            continue;
        }
        // Before any group word, a text word picks the group by its start and is used up: 'f'
        // gives font, "bo" border, anything else (e.g. "bg") background.
        if (group == none) {
            if (!istext(cls)) {
                printout("%s\n              \"  value ...,\" command, a valid format type must follow.\n", ruleHead);
                return false;
            }
            group = w[0] == 'f' ? font : (w[0] == 'b' && w.size() > 1 && w[1] == 'o') ? border : background;
            continue;
        }
        if (group == font) {
            if (!fontsetting(in, cls, token, rule)) return false;
        } else if (group == background) {
            if (istext(cls) && JexFont::isColorName(w)) {
                JexFont colour;
                if (!xlinternal::readcolour(in, w, colour,
                                "\nError:  in \"xl cf <col 1><row 1><col 2><row 2>\" command, \nthe RGB color syntax is incorrect (e.g. \"RGB(<int1>,<int2>,<int3>)\").\n"))
                    return false;
                rule.background = colour.colorValue();
            } else {
                // A token that is not a colour sets 0, and a later colour word in the group can
                // replace it.
                rule.background = 0;
            }
        }
        // Border settings are read and not kept.
    }
    return true;
}

CommandStatus cfsettings(std::FILE* in) {
    std::string col1, col2;
    int row1, row2;
    if (!readcells(in, "cf", col1, row1, col2, row2)) return statusError;
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    // The count must be a number from 1 to 3, and its tokenint and textvalue readings must agree.
    const int count = cls == numberToken ? tokenint(token) : 0;
    if (cls != numberToken || count < 1 || count > 3 || textvalue(token) != count) {
        printout("\nError:  in \"xl cf <col 1><row 1><col 2><row 2>\" command, \nnext argument must be a valid number of formats, between 1 and 3.\n");
        return statusError;
    }
    // The count ends its line; each rule then takes a line of its own, read by readrule up to that
    // line's end.
    if (!islineend(gettoken(token, in, 0, tokenSize))) {
        printout("\nError:  in \"xl cf <col 1><row 1><col 2><row 2> <number of formats>\" command, \nthere are extra words where a new line should begin.\n");
        return statusError;
    }
    // Three slots match the upper limit on the count; a failed rule stops before
    // ConditionalFormat, so no rule is applied.
    XLConditFormatSetting rules[3];
    for (int i = 0; i < count; ++i)
        if (!readrule(in, rules[i])) return statusError;
    return excelSession.ConditionalFormat(col1, row1, col2, row2, count, rules) == 0 ? statusDone : statusError;
}

}  // namespace

CommandStatus xlbordercmd(std::FILE* in) {
    CommandStatus rc;
    try {
        // An exception while reading or applying prints a short message without the syntax help; a
        // nonzero status from the settings adds the help.
        rc = bordersettings(in);
    } catch (...) {
        printout("\nError:  in Excel \"border\" command.\n");
        return statusError;
    }
    if (rc != 0) {
        printout("Syntax is\n");
        printout("\t\"xl border <col 1><row 1><col 2><row 2><setting>\"\n");
        printout("\t\"Valid settings include\n");
        printout("\t\t\"off\", color, style, weight, and position.\n");
    }
    return rc;
}

CommandStatus xlprintercmd(std::FILE* in) {
    CommandStatus rc;
    try {
        rc = printersettings(in);
    } catch (...) {
        printout("\nError:  in Excel \"printer\" command.\n");
        return statusError;
    }
    if (rc != 0) {
        printout("Syntax is\n");
        printout("\t\"xl printer <settings>\"\n");
        printout("\t\"Valid settings include\n");
        printout("\t\t[<landscape>|<portrait>], [<area <fc><fr><lc><lr> > | <area off>], [<print>]\n");
    }
    return rc;
}

CommandStatus xlcfcmd(std::FILE* in) {
    try {
        // Unlike border and printer, a failed cf command prints no syntax help.
        return cfsettings(in);
    } catch (...) {
        printout("\nError:  in Excel \"cf\" command.\n");
        return statusError;
    }
}
