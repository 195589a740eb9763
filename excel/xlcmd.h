// The xl command: the command-language face of the spreadsheet link `excelSession`. xlcmd
// reads one sub-command word and hands the rest of the line to its handler; the handlers
// share the argument readers below. Every handler returns statusDone or statusError (refused,
// after its message).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "interp/command.h"
#include "interp/date_args.h"
#include "core/date.h"

// xl, XL and excel: the sub-command and its arguments.
CommandStatus xlcmd(std::FILE* in);

// The sub-commands as data, in the order xlcmd tests them; the first whose rule the word
// meets runs.
enum class XlMatch {
    exact,    // the word is the name
    leading,  // the word is a beginning of the name of at least `least` letters (mod, modify)
    begins,   // the word begins with the name's first `least` letters (setfr..., condform...)
};
struct XlSubcommand {
    const char* name;
    XlMatch match;
    int least;
    CommandStatus (*run)(std::FILE* in);
};
std::span<const XlSubcommand> xlsubcommands();
// The sub-command a word names, or null.
const XlSubcommand* findxlsubcommand(const char* word);

// ---- argument readers ----
// A column: a word or quoted text with its first two lower-case letters raised (ab AB, abc
// ABc), or a number 1..256 as its letters in lower case (27 aa). -1 without a message.
int xlcolumnarg(std::FILE* in, std::string& column, int& tokenClass);
// A row number 0..65536 (a number outside prints the invalid-row line).
int xlrowarg(std::FILE* in, std::string& row, int& tokenClass);
// A column and a row, each refusal with its line.
int xlcellarg(std::FILE* in, std::string& column, std::string& row);
// 'd', 'r', 'u' or 'l' from a word beginning with that letter.
int xldirectionarg(std::FILE* in, char& direction);
// A group after its letter ("c", "r" or "v", either case), the parenthesis optional; fewer
// than `limit` members. -1 after a message (out is then empty).
int xlgrouparg(std::FILE* in, std::vector<std::int16_t>& out, int limit, const char* letter);

// ---- sub-commands ----
CommandStatus xlsetfrequencycmd(std::FILE* in);
CommandStatus xlopencmd(std::FILE* in);
CommandStatus xlcreatecmd(std::FILE* in);
CommandStatus xlsavecmd(std::FILE* in);
CommandStatus xlnamecmd(std::FILE* in);
CommandStatus xlmkseriescmd(std::FILE* in);
CommandStatus xlmodifycmd(std::FILE* in);
CommandStatus xlmissingcmd(std::FILE* in);
CommandStatus xlprintcmd(std::FILE* in);
CommandStatus xlwritecmd(std::FILE* in);
CommandStatus xlreadcmd(std::FILE* in);
CommandStatus xlvecreadcmd(std::FILE* in);
CommandStatus xlvecwritecmd(std::FILE* in);
CommandStatus xlmatreadcmd(std::FILE* in);
// Sheet layout: xl column, row, formula, freeze, merge, superscript (subscript 0) and
// subscript (1), gridlines. xl column, row, formula and freeze give statusAbort when the line ends
// right after the sub-command (after the syntax text).
CommandStatus xlcolumncmd(std::FILE* in);
CommandStatus xlrowcmd(std::FILE* in);
CommandStatus xlformulacmd(std::FILE* in);
CommandStatus xlfreezecmd(std::FILE* in);
CommandStatus xlmergecmd(std::FILE* in);
CommandStatus xlscriptcmd(std::FILE* in, int subscript);
CommandStatus xlgridlinescmd(std::FILE* in);
// xl font and background (mode 0, a range) and xl setfont and setbackground (mode 1, the
// defaults); statusAbort when mode 0 finds nothing after the sub-command.
CommandStatus xlfontcmd(std::FILE* in, int mode);
CommandStatus xlbackgroundcmd(std::FILE* in, int mode);
CommandStatus xlbordercmd(std::FILE* in);
CommandStatus xlprintercmd(std::FILE* in);
// xl cf: the command line, then one line per rule.
CommandStatus xlcfcmd(std::FILE* in);
// Divides a cell text (B5) at its first numeric character: letters and digits appended;
// -1 (nothing appended) for a text without one.
int splitcell(const std::string& text, std::string& letters, std::string& digits);

// Every occurrence of `target` in `text` replaced by `replacement`, from the left, the
// search going on after each replacement.
std::string xlreplaceall(const std::string& text, const std::string& target, const std::string& replacement);
