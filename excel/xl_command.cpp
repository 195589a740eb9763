// The xl command's dispatcher, the argument readers its handlers share, and xl setfrequency.
#include <cstdlib>
#include <cstring>

#include "core/numfuncs.h"
#include "core/printout.h"
#include "excel/excel.h"
#include "excel/xlcmd.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "interp/group.h"

namespace {

bool leadingpart(const char* word, const char* name, std::size_t least) {
    std::size_t n = std::strlen(word);
    return n >= least && n <= std::strlen(name) && std::strncmp(word, name, n) == 0;
}

// xl replace number: the value a missing cell reads as.
CommandStatus xlreplace(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    double sign = 1;
    if (cls == '-' || cls == '+') {
        // A signed number, as xl missing takes it.
        sign = cls == '-' ? -1 : 1;
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken) cls = 0;
    }
    if (cls != numberToken && cls != quotedToken) {
        printout("Error:  illegal argument in \"xl replace\".  Argument must be a number.\n");
        return statusError;
    }
    excelSession.setMissingValue(static_cast<float>(sign * std::atof(token)));
    return statusDone;
}

CommandStatus xlclear(std::FILE* in) {
    char token[tokenSize];
    if (gettoken(token, in, 0, tokenSize) != wordToken || std::strcmp(token, "missing") != 0) {
        printout("Error:  illegal argument in \"xl clear\".\n");
        return statusError;
    }
    excelSession.clearMissingCodes();
    return statusDone;
}

CommandStatus modify(std::FILE* in) {
    if (xlmodifycmd(in) == -1) {
        printout("Error:  in \"xl modify\".\n");
        return statusError;
    }
    return statusDone;
}

CommandStatus mkseries(std::FILE* in) {
    if (xlmkseriescmd(in) == -1) {
        printout("Error:  in \"xl mkseries\".\n");
        return statusError;
    }
    return statusDone;
}

using enum XlMatch;

// The sub-commands in the order of the tests.
const XlSubcommand subcommands[] = {
    {"create", exact, 0, xlcreatecmd},
    {"modify", leading, 3, modify},
    {"mkseries", leading, 3, mkseries},
    {"replace", exact, 0, xlreplace},
    {"clear", exact, 0, xlclear},
    {"missing", exact, 0, xlmissingcmd},
    {"print", exact, 0, xlprintcmd},
    {"save", exact, 0, xlsavecmd},
    {"name", exact, 0, xlnamecmd},
    {"open", exact, 0, xlopencmd},
    {"close", exact, 0, [](std::FILE*) { return excelSession.CloseWorkbook() == 0 ? statusDone : statusError; }},
    // A workbook with changes not saved is asked about first; Cancel keeps the application,
    // and says so.
    {"exit", exact, 0, [](std::FILE*) {
         if (excelSession.saveChangesBeforeQuit() != 0) {
             printout("Nothing was closed: xl exit is cancelled, and the workbooks stay open as they were.\n");
             return statusAbort;
         }
         return excelSession.CloseExcel() == 0 ? statusDone : statusError;
     }},
    // The flags are kept; the model has no window to show.
    {"visible", exact, 0, [](std::FILE*) { return excelSession.setVisible(1) == 0 ? statusDone : statusError; }},
    {"invisible", exact, 0, [](std::FILE*) { return excelSession.setVisible(0) == 0 ? statusDone : statusError; }},
    {"write", exact, 0, xlwritecmd},
    {"vecwrite", exact, 0, xlvecwritecmd},
    {"read", exact, 0, xlreadcmd},
    {"vecread", exact, 0, xlvecreadcmd},
    {"matread", exact, 0, xlmatreadcmd},
    {"column", exact, 0, xlcolumncmd},
    {"row", exact, 0, xlrowcmd},
    {"formula", exact, 0, xlformulacmd},
    {"freeze", exact, 0, xlfreezecmd},
    {"merge", exact, 0, xlmergecmd},
    {"superscript", exact, 0, [](std::FILE* in) { return xlscriptcmd(in, 0); }},
    {"subscript", exact, 0, [](std::FILE* in) { return xlscriptcmd(in, 1); }},
    {"gridlines", exact, 0, xlgridlinescmd},
    {"font", exact, 0, [](std::FILE* in) { return xlfontcmd(in, 0); }},
    {"setfont", exact, 0, [](std::FILE* in) { return xlfontcmd(in, 1); }},
    {"background", exact, 0, [](std::FILE* in) { return xlbackgroundcmd(in, 0); }},
    {"setbackground", exact, 0, [](std::FILE* in) { return xlbackgroundcmd(in, 1); }},
    {"border", exact, 0, xlbordercmd},
    {"printer", exact, 0, xlprintercmd},
    {"cf", exact, 0, xlcfcmd},
    {"condform", begins, 8, xlcfcmd},
    {"setfrequency", begins, 5, xlsetfrequencycmd},
};

CommandStatus dispatchword(const char* w, std::FILE* in) {
    if (const XlSubcommand* sub = findxlsubcommand(w)) return sub->run(in);
    printout("\nError:  \"%s\" is not a valid argument in xl.\n", w);
    return statusError;
}

}  // namespace

std::span<const XlSubcommand> xlsubcommands() { return subcommands; }

const XlSubcommand* findxlsubcommand(const char* word) {
    for (const XlSubcommand& sub : subcommands) {
        const bool met = sub.match == XlMatch::exact     ? std::strcmp(word, sub.name) == 0
                         : sub.match == XlMatch::leading ? leadingpart(word, sub.name, static_cast<std::size_t>(sub.least))
                                                         : std::strncmp(word, sub.name, static_cast<std::size_t>(sub.least)) == 0;
        if (met) return &sub;
    }
    return nullptr;
}

CommandStatus xlcmd(std::FILE* in) {
    char word[tokenSize];
    try {
        if (gettoken(word, in, 0, tokenSize) != wordToken) {
            printout("\nError:  \"%s\" is not a valid argument.\n", word);
            return statusError;
        }
        return dispatchword(word, in) == 0 ? statusDone : statusError;
    } catch (...) {
        printout("\nError:  trouble with Excel command.\n");
        return statusError;
    }
}

// ---- readers ----

int xlcolumnarg(std::FILE* in, std::string& column, int& tokenClass) {
    char token[tokenSize];
    tokenClass = gettoken(token, in, 0, tokenSize);
    if (tokenClass != wordToken && tokenClass != numberToken && tokenClass != quotedToken) return -1;
    // Lower-case letters among the first two become capitals.
    for (int i = 0; i < 2 && token[i] != '\0'; ++i)
        if (token[i] >= 'a' && token[i] <= 'z') token[i] = static_cast<char>(token[i] - 32);
    if (tokenClass == numberToken) {
        const double v = textvalue(token);
        if (!(v >= 1 && v < 257)) return -1;
        const int n = static_cast<int>(v);
        if (n <= 26) {
            column = std::string(1, static_cast<char>('a' + n - 1));
        } else {
            column = std::string(1, static_cast<char>('a' - 1 + (n - 1) / 26));
            column += static_cast<char>('a' + (n - 1) % 26);
        }
        return 0;
    }
    column = token;
    return 0;
}

int xlrowarg(std::FILE* in, std::string& row, int& tokenClass) {
    char token[tokenSize];
    tokenClass = gettoken(token, in, 0, tokenSize);
    if (tokenClass != numberToken) return -1;
    const double v = textvalue(token);
    if (!(v >= 0 && v < 65537)) {
        printout("\nError:  invalid row:  %s.\n", token);
        return -1;
    }
    row = std::to_string(static_cast<int>(v));
    return 0;
}

int xlcellarg(std::FILE* in, std::string& column, std::string& row) {
    int cls;
    if (xlcolumnarg(in, column, cls) != 0) {
        printout("\nError:  invalid column.\n");
        return -1;
    }
    if (xlrowarg(in, row, cls) != 0) {
        printout("\nError:  invalid row.\n");
        return -1;
    }
    return 0;
}

int xldirectionarg(std::FILE* in, char& direction) {
    char token[tokenSize];
    if (gettoken(token, in, 0, tokenSize) == wordToken &&
        (token[0] == 'd' || token[0] == 'r' || token[0] == 'u' || token[0] == 'l')) {
        direction = token[0];
        return 0;
    }
    printout("\nError:  invalid direction!  \nValid directions are \"down\", \"right\", \"up\", or \"left\".\n");
    return -1;
}

int xlgrouparg(std::FILE* in, std::vector<std::int16_t>& out, int limit, const char* letter) {
    out.clear();
    char token[tokenSize];
    gettoken(token, in, 0, tokenSize);
    for (char* p = token; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    if (std::strcmp(token, letter) != 0) {
        printout("The Excel group must be preceeded by a %s\n", letter);
        return -1;
    }
    if (gettoken(token, in, 0, tokenSize) != '(') ungettoken();
    // The group's echo goes to a scratch text that is dropped.
    std::vector<char> scratch(3500, '\0');
    char* cursor = scratch.data();
    std::vector<std::int16_t> group;
    int count = parsegroup(in, cursor, group, groupLimit, scratch.size());
    if (count < 0) return -1;
    if (count >= limit) {
        printout("\nError:  the specified group is too large.\n");
        return -1;
    }
    out = std::move(group);
    return 0;
}

CommandStatus xlsetfrequencycmd(std::FILE* in) {
    char token[tokenSize];
    try {
        if (gettoken(token, in, 0, tokenSize) != numberToken ||
            excelSession.setFrequency(typedint(textvalue(token))) != 0) {
            printout("Error:  in xl setfreqency, a valid frequency must be specified.\n");
            return statusError;
        }
    } catch (...) {
        printout("\nError:  in Excel setfrequency command.\n");
        return statusError;
    }
    return statusDone;
}
