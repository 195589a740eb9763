// xl open, create, save and name: the server, workbook and sheet sub-commands. Each reads
// its words and calls one operation of the link, which prints its own reasons.
#include <cstring>
#include <string>

#include "core/printout.h"
#include "excel/excel.h"
#include "excel/xlcmd.h"
#include "interp/reader.h"
#include "interp/tokens.h"

namespace {

// Words and quoted strings both count as text, so a quoted name is accepted wherever a plain word
// name is.
bool istext(int cls) { return cls == wordToken || cls == quotedToken; }
bool islineend(int cls) { return cls == lineEnd || cls == inputEnd; }
// The comparison is case-sensitive, so "WS" or "Excel" are not taken as keywords by these
// commands.
bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A leading part of before, left, after or right: the place of a new sheet.
const char* positionword(const char* w) {
    std::size_t n = std::strlen(w);
    // An empty word would be a leading part of every position word, so it is refused here.
    if (n == 0) return nullptr;
    // Any leading part counts: "b", "bef", "l" and "left" all give "before", while "lefty" is
    // longer than "left" and gives null.
    for (const char* before : {"before", "left"})
        if (n <= std::strlen(before) && std::strncmp(w, before, n) == 0) return "before";
    // In the same way "a", "aft", "r" and "right" give "after".
    for (const char* after : {"after", "right"})
        if (n <= std::strlen(after) && std::strncmp(w, after, n) == 0) return "after";
    return nullptr;
}

}  // namespace

CommandStatus xlopencmd(std::FILE* in) {
    char token[fileNameSize];
    try {
        int cls = readfilename(token, in, sizeof token);
        int result;
        // A bare "xl open" or "xl open excel" calls OpenExcel alone; no workbook or sheet is
        // named.
        if ((cls == wordToken && same(token, "excel")) || islineend(cls)) {
            result = excelSession.OpenExcel();
        } else if (cls == wordToken && (same(token, "worksheet") || same(token, "ws"))) {
            cls = gettoken(token, in, 0, tokenSize);
            // With no sheet name after the keyword, the sheet "1" is requested.
            result = excelSession.OpenSheet(islineend(cls) ? std::string("1") : std::string(token));
        } else {
            // A token that is neither a keyword nor text, such as a number, is refused before the
            // link is called.
            if (!istext(cls)) {
                printout("\nError:  in \"xl open\" line; argument %s is not valid.\n\n", token);
                return statusError;
            }
            if (cls == wordToken && (same(token, "workbook") || same(token, "wb"))) {
                cls = readfilename(token, in, sizeof token);
                // "xl open wb" with nothing after it passes an empty name to OpenWorkbook.
                result = excelSession.OpenWorkbook(islineend(cls) ? std::string() : std::string(token));
            } else {
                // Any other text is the workbook name itself, so "xl open wb book" and "xl open
                // book" make the same call.
                result = excelSession.OpenWorkbook(token);
            }
        }
        // A result of 27 becomes an abort and any other nonzero result an error; in both cases the
        // rest of the line is left unread.
        if (result == 27) return statusAbort;
        if (result != 0) return statusError;
        // Words after the argument are discarded; when the last token read was itself the line
        // end, nothing is skipped.
        if (!islineend(cls)) skipline(in);
        return statusDone;
    } catch (...) {
        printout("\nError:  cannot open Excel object.\n");
        return statusError;
    }
}

CommandStatus xlcreatecmd(std::FILE* in) {
    char token[fileNameSize];
    // Position "after" and kind "wb" are used when the line names neither; name and format stay
    // empty unless given.
    std::string position = "after", name, format, kind = "wb";
    int cls = readfilename(token, in, sizeof token);
    if (istext(cls)) {
        // Only a leading part of a position word is one; any other word is a file name.
        if (const char* p = positionword(token)) {
            position = p;
            cls = readfilename(token, in, sizeof token);
        }
    }
    if (cls == wordToken && (same(token, "worksheet") || same(token, "ws") || same(token, "chart") || same(token, "ch"))) {
        // Only "ch" and "chart" have 'h' as second letter, so "worksheet" and "ws" both give "ws".
        kind = token[1] == 'h' ? "ch" : "ws";
        cls = gettoken(token, in, 0, tokenSize);
        // The sheet or chart name is optional; a token that is not text is pushed back and its
        // class checked below.
        if (istext(cls)) name = token;
        else ungettoken();
    } else if (istext(cls)) {
        bool keyword = cls == wordToken && (same(token, "workbook") || same(token, "wb"));
        // The "workbook" keyword is optional: "xl create report xlsx" gives name "report" and
        // format "xlsx".
        if (keyword) cls = readfilename(token, in, sizeof token);
        if (istext(cls)) {
            name = token;
            cls = gettoken(token, in, 0, tokenSize);
            if (istext(cls)) format = token;
            else ungettoken();
        } else {
            ungettoken();
        }
    }
    if (!islineend(cls)) skipline(in);
    // The rest of the line is skipped before this check, so a bad argument discards the line and
    // reports the last token read.
    if (!islineend(cls) && cls != numberToken && !istext(cls)) {
        printout("\nError:  Invalid argument in xl create command:  %s\n", token);
        return statusError;
    }
    try {
        return excelSession.Create(name, kind, format, position) == 0 ? statusDone : statusError;
    } catch (...) {
        printout("\nError:  cannot create new Excel %s.\n",
                 kind == "ws" ? "worksheet" : kind == "ch" ? "chart" : "workbook");
        return statusError;
    }
}

CommandStatus xlsavecmd(std::FILE* in) {
    char token[fileNameSize];
    int cls = readfilename(token, in, sizeof token);
    if (cls == wordToken) {
        // The kind keyword is only stepped over; every kind is saved through SaveWorksheet.
        for (const char* w : {"workbook", "wb", "chart", "ch", "worksheet", "ws"})
            if (same(token, w)) {
                cls = readfilename(token, in, sizeof token);
                break;
            }
    }
    // With no name, empty name and format are passed with 1 as the last argument; a named save
    // passes 2.
    if (islineend(cls)) return excelSession.SaveWorksheet("", "", 1) == 0 ? statusDone : statusError;
    if (!istext(cls)) {
        printout("Error:  %s is not a legal worksheet name.\n", token);
        return statusError;
    }
    std::string name = token, format;
    cls = gettoken(token, in, 0, tokenSize);
    if (istext(cls)) format = token;
    else ungettoken();
    if (excelSession.SaveWorksheet(name, format, 2) != 0) return statusError;
    // The confirmation is printed only when the token after the name did not end the line, for
    // example when a format was given.
    if (!islineend(cls)) {
        skipline(in);
        // The name of the file written, as the save completed it (an extension added).
        std::string written = excelSession.workbook() ? excelSession.workbook()->path() : name;
        // Only the part after the last '/' is printed, so "out/report.xlsx" prints "report.xlsx".
        std::size_t slash = written.rfind('/');
        if (slash != std::string::npos) written.erase(0, slash + 1);
        printout("Workbook saved:  %s\n", written.c_str());
    }
    return statusDone;
}

CommandStatus xlnamecmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls != wordToken || !(same(token, "worksheet") || same(token, "ws") || same(token, "chart") || same(token, "ch"))) {
        printout("\nError:  syntax is \"xl name <ws|ch> <name>\".\n");
        printout("Please include \"ws\" or \"ch\"\n");
        return statusError;
    }
    // "worksheet" and "ws" start with 'w', "chart" and "ch" with 'c'; this picks the sheet or the
    // chart call.
    const bool sheet = token[0] == 'w';
    const char* what = sheet ? "worksheet" : "chart";
    cls = gettoken(token, in, 0, tokenSize);
    // Any token but a line end becomes the new name, a number included; with no name, the current
    // name is read instead.
    if (!islineend(cls)) {
        std::string name = token;
        skipline(in);
        try {
            return (sheet ? excelSession.setWorksheetName(name) : excelSession.setChartName(name)) == 0 ? statusDone : statusError;
        } catch (...) {
            printout("\nError:  cannot name Excel %s.\n", what);
            return statusError;
        }
    }
    try {
        std::string name;
        if ((sheet ? excelSession.getWorksheetName(name) : excelSession.getChartName(name)) != 0) return statusError;
        // The name read is stored with setLastText, not printed.
        excelSession.setLastText(name);
        return statusDone;
    } catch (...) {
        printout("\nError:  cannot get name of Excel %s.\n", what);
        return statusError;
    }
}
