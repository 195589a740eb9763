// xl mkseries and xl modify (the series name taken from a cell and the last text read), and
// the missing-value sub-commands xl missing and xl print missing.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banks/jexbank.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "excel/excel.h"
#include "excel/xlcmd.h"
#include "interp/reader.h"
#include "interp/tokens.h"

namespace {

// True for both the end of a line and the end of all input, so a command that is the last thing
// read ends the same way as one followed by another line.
bool islineend(int cls) { return cls == lineEnd || cls == inputEnd; }

// Only the ASCII letters count, and xl mkseries uses this to test the first character of a series
// name.
bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// std::to_chars with no precision writes the shortest text that reads back to the same float, for
// example "0.1" for 0.1f. r.ptr marks where that text ends in the buffer.
std::string floattext(float x) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, r.ptr);
}

// A number is narrowed to float before it is printed, so it shows only the digits a float keeps.
std::string valuetext(const xlmodel::Value& v) {
    return v.kind == xlmodel::Kind::text ? v.text : floattext(static_cast<float>(v.number));
}

// One token, with a sign joined to the number after it: the class of the result ('n' for a
// signed number) and its text.
int signedtoken(std::FILE* in, char* token) {
    // Any token other than a lone '-' or '+' is returned unchanged, along with its class.
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls != '-' && cls != '+') return cls;
    const char sign = static_cast<char>(cls);
    char number[tokenSize];
    // When no number follows the sign, the token just read is pushed back for the caller. The sign
    // alone becomes the token, and its own character is the class.
    if (gettoken(number, in, 0, tokenSize) != numberToken) {
        ungettoken();
        token[0] = sign;
        token[1] = '\0';
        return sign;
    }
    // The precision cuts the number to tokenSize - 2 characters, which leaves room for the sign
    // and the terminating null. For example, '-' and "3.5" give "-3.5".
    std::snprintf(token, tokenSize, "%c%.*s", sign, tokenSize - 2, number);
    return 'n';
}

}  // namespace

// An empty target returns the text unchanged, because find would otherwise match at the same place
// forever. The search resumes after each inserted replacement, so a replacement that contains the
// target is not replaced again. For example, "aa" with target "a" and replacement "ab": the first
// match at 0 gives "aba" and at = 2; the match at 2 gives "abab" and at = 4; then find returns
// npos.
std::string xlreplaceall(const std::string& text, const std::string& target, const std::string& replacement) {
    if (target.empty()) return text;
    std::string out = text;
    std::size_t at = 0;
    while ((at = out.find(target, at)) != std::string::npos) {
        out.replace(at, target.size(), replacement);
        at += replacement.size();
    }
    return out;
}

// Builds a series name from optional quoted prefixes, the text of one cell and optional quoted
// suffixes. It then creates a workspace series of that name with every value MISSING, and records
// the name in the session, where xl modify serr and xl read look for it.
CommandStatus xlmkseriescmd(std::FILE* in) {
    char token[tokenSize];
    if (gettoken(token, in, 0, tokenSize) != numberToken) {
        printout("\nError:  in \"xl mkseries column\", the first argument must provide the frequency.\n");
        return statusError;
    }
    const int frequency = typedint(textvalue(token));
    // Only the frequencies 1, 4 and 12 are accepted.
    if (frequency != 1 && frequency != 4 && frequency != 12) {
        printout("\nError:  in \"xl mkseries column\", the frequency must be 1, 4, or 12.\n");
        return statusError;
    }
    std::string name, column, row;
    int cls;
    // Each quoted argument is appended to the name as a prefix, and the first argument that is not
    // quoted is taken as the column. For example, "GDP_" B 3 with cell B3 holding "US" gives the
    // name "GDP_US".
    for (;;) {
        if (xlcolumnarg(in, column, cls) != 0) {
            printout("\nError:  in \"xl mkseries <frequency>\", the following argument \n");
            printout("must specify the column to be read or provide a prefix in quotes.\n");
            return statusError;
        }
        if (cls != quotedToken) break;
        name += column;
    }
    if (xlrowarg(in, row, cls) != 0) {
        printout("\nError:  in \"xl mkseries <frequency> [\"<prefix>\"] <column>\",\n");
        printout("the next argument must specify the row.\n");
        return statusError;
    }
    if (!excelSession.worksheet()) {
        excelSession.readcell(column, row);  // says that no worksheet is open
        return statusError;
    }
    // Any exception while reading the cell ends the command with an error, and the name built so
    // far is dropped.
    try {
        name += excelSession.readcell(column, row);
    } catch (...) {
        return statusError;
    }
    while ((cls = gettoken(token, in, 0, tokenSize)) == quotedToken) name += token;
    // Every quoted token after the row is appended as a suffix. Any other token except the end of
    // the line is extra text, and the rest of the line is skipped so it is not read as the next
    // command.
    if (!islineend(cls)) {
        printout("\nError:  extra text in xl mkseries (%s).\n", token);
        printout("Syntax:  \"xl mkseries <frequency>[\"<prefix>\"]<column><row>[\"<suffix>\"]\",\n");
        skipline(in);
        return statusError;
    }
    // The empty test comes first, so name[0] is only read when the name has at least one
    // character.
    if (name.empty() || !isletter(name[0])) {
        printout("\nError:  invalid series name specified in xl mkseries (%s).\n", name.c_str());
        printout("Series names must start with a letter.\n");
        return statusError;
    }
    if (name.size() > static_cast<std::size_t>(maxSeriesNameLength)) {
        reportlongname(name.c_str());
        return statusError;
    }
    // Nothing is stored and no name is recorded until every argument check has passed and a
    // workspace bank exists.
    if (!workspaceBank) return statusError;
    excelSession.setSeriesName(name);
    // The new series holds 2000 observations, all MISSING.
    std::vector<float> values(2000, MISSING);
    workspaceBank->setFreq(frequency);
    return workspaceBank->addser(name.c_str(), values.data(), 'y', -1) < 0 ? statusError : statusDone;
}

// The first word chooses what to edit. Words starting with "strr" edit the last text read from a
// cell; words starting with "serr" rename the series recorded by xl mkseries. Two more tokens
// follow, the target and its replacement, and every occurrence of the target is replaced.
CommandStatus xlmodifycmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    // Only the first four characters are compared, so "strreplace" and any other word that starts
    // with "strr" is accepted.
    const bool strr = (cls == wordToken || cls == quotedToken) && std::strncmp(token, "strr", 4) == 0;
    const bool serr = (cls == wordToken || cls == quotedToken) && std::strncmp(token, "serr", 4) == 0;
    if (!strr && !serr) {
        printout("\nError:  invalid command in \"xl modify.\"\n");
        return statusError;
    }
    if (strr && excelSession.lastText().empty()) {
        printout("\nError:  no string to modify in \"xl modify.\"\n");
        return statusError;
    }
    // Renaming needs a recorded series name that still exists in the workspace bank.
    if (serr && (!workspaceBank || excelSession.seriesName().empty() ||
                 workspaceBank->findser(excelSession.seriesName().c_str()) == -1)) {
        printout("\nError:  in \"xl modify.\"\n");
        printout("Series first must be created by \"mkseries\" command.\n");
        return statusError;
    }
    cls = gettoken(token, in, 0, tokenSize);
    // When the target is missing, only the strr form prints a message; the serr form returns the
    // error without one.
    if (islineend(cls) || token[0] == '\0') {
        if (strr) printout("\nError:  need to supply text to be replaced in \"xl modify strreplace <target>.\"\n");
        return statusError;
    }
    // The target is copied out because the token buffer is reused for the replacement.
    const std::string target = token;
    cls = gettoken(token, in, 0, tokenSize);
    if (islineend(cls) || token[0] == '\0') {
        if (strr)
            printout("\nError:  need to supply replacement text in \"xl modify strreplace <target> <replacement>.\"\n");
        return statusError;
    }
    const std::string replacement = token;
    // The strr form changes only the session's text; no bank is touched.
    if (strr) {
        excelSession.setLastText(xlreplaceall(excelSession.lastText(), target, replacement));
        return statusDone;
    }
    // The length is checked before renser, so the bank is left unchanged when the new name is too
    // long.
    const std::string renamed = xlreplaceall(excelSession.seriesName(), target, replacement);
    if (renamed.size() > static_cast<std::size_t>(maxSeriesNameLength)) {
        reportlongname(renamed.c_str());
        return statusError;
    }
    if (workspaceBank->renser(excelSession.seriesName().c_str(), renamed.c_str()) < 0) return statusError;
    // The session name is updated only after the bank rename succeeds, so it keeps naming a series
    // that exists.
    excelSession.setSeriesName(renamed);
    return statusDone;
}

// Adds one entry to the list of cell contents that count as missing values: a word, a quoted text
// or a signed number. The limit is checked before any argument is read.
CommandStatus xlmissingcmd(std::FILE* in) {
    if (excelSession.missingCodeCount() >= Excel::maxMissingCodes()) {
        printout("Error:  cannot have more than %d different entries for \"xl missing\".\n", Excel::maxMissingCodes());
        printout("You can clear the list with \"xl clear missing\".\n");
        return statusError;
    }
    char token[tokenSize];
    const int cls = signedtoken(in, token);
    // Without a usable argument, it prints the usage and the current list. A bare "xl missing" at
    // the end of the line counts as done, so it works as a listing command; any other token is an
    // error.
    if (cls != wordToken && cls != quotedToken && cls != numberToken) {
        printout("\nError:  \"xl missing\" must be followed by a valid\n");
        printout("argument, e.g. \"NA\", 0.0, ?, ....\n");
        if (excelSession.missingCodeCount() > 0) {
            printout("\nList of missing value codes:\n");
            int i = 1;
            for (const MissingCode& code : excelSession.missingCodes()) {
                printout("%d\t%s\n", i++, code.isText ? code.text.c_str() : floattext(code.number).c_str());
            }
            printout("\n");
        }
        return islineend(cls) ? statusDone : statusError;
    }
    // The rest of the line is discarded, so only the first argument is used.
    skipline(in);
    // A number is parsed with atof and narrowed to float, and anything else is stored as text. A
    // result of 0 from the session means the entry was added.
    const int result = cls == numberToken ? excelSession.addMissingNumber(static_cast<float>(std::atof(token)))
                                  : excelSession.addMissingCode(token);
    return result == 0 ? statusDone : statusError;
}

// Only "missing" is accepted as a sub-command. With nothing after it, the current symbol is
// printed; with one argument, that argument becomes the symbol printed for missing values.
CommandStatus xlprintcmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (islineend(cls)) {
        printout("\nError:  \"xl print\" must be followed by a valid\n");
        printout("argument, e.g. \"missing [<symbol>]\"\n");
        return statusError;
    }
    if (cls != wordToken || std::strcmp(token, "missing") != 0) {
        printout("\nError:  cannot process argument \"%s\" in \n\"xl print\" command.\n", token);
        return statusError;
    }
    // signedtoken lets a negative symbol such as -999 arrive as one token.
    cls = signedtoken(in, token);
    if (islineend(cls)) {
        printout("\nxl will print missing values as \"%s\"\n", valuetext(excelSession.printMissingAs()).c_str());
        return statusDone;
    }
    xlmodel::Value v;
    if (cls == numberToken) v = xlmodel::Value::num(static_cast<float>(std::atof(token)));
    else v = xlmodel::Value::str(cls == quotedToken && token[0] == '\0' ? std::string(" ") : std::string(token));
    return excelSession.setPrintMissingAs(v) == 0 ? statusDone : statusError;
}
