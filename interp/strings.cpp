/*
 * Implements the string command of the script language. It keeps a store of named strings, the
 * words of the last line read or split, and one text file read line by line. stringcmd reads the
 * first token, and either assigns to the name it gives (with = or +=) or dispatches the word as a
 * subcommand to the global stringStore. All input goes through the shared reader: chop, unchop and
 * gettoken read the current command line, and assign rewrites commandBuffer in place at
 * readPointer. getline fills currentLine and words, which parse, replace and word read afterwards;
 * regular expressions come from Boost.
 */
#include "interp/strings.h"

#include <boost/regex.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/files.h"
#include "platform/platform.h"

// The store that every string subcommand works on.
JexString stringStore;

// Runs of blanks and tabs; parse splits on this when no pattern is given.
const char* const defaultSplitPattern = "[ \t]+";

namespace {

// Printed after a syntax error in the command, and after any subcommand that returns -1.
const char* const usageText = "Format for string command: \r\n\tstring <FunctionName> = \"<string>\"\r\n";

// A value of chop that ends reading: end of input, Escape/cancel, no input, or another
// failure status of the %-expansion. Such a value is passed up as the status of its number
// (asstatus): chop's other values are characters.
bool isAbort(int c) { return c < 0 || c == 27 || c == 18 || c > 255; }

// Skips blanks and tabs; returns the first other value of chop (consumed).
int skipBlanks(std::FILE* in) {
    int c;
    do c = chop(in);
    while (c == ' ' || c == '\t');
    return c;
}

// Only character values go back to the reader; end of input, failure statuses and 0 are dropped.
void pushBack(int c) {
    if (c > 0 && c <= 255) unchop(c);
}

// Reads a double-quoted text whose opening quote has been read, up to the closing quote or
// the end of the line (the line end is pushed back). With `pairs` a backslash and the
// character after it are both kept (\t stays a backslash and a t). Returns statusDone, or
// the stop of chop.
CommandStatus readQuoted(std::FILE* in, std::string& out, bool pairs) {
    for (;;) {
        int c = chop(in);
        if (isAbort(c)) return asstatus(c);
        if (c == '"') return statusDone;
        // An unclosed text ends at the line end, which is pushed back as '\n' so the command loop
        // still sees the end of the statement.
        if (c == '\n' || c == '\r' || c == 0) {
            pushBack('\n');
            return statusDone;
        }
        out += static_cast<char>(c);
        // Keeping the pair also stops an escaped quote from closing the text: a\"b" reads as the
        // four characters a, backslash, quote, b.
        if (pairs && c == '\\') {
            int d = chop(in);
            if (isAbort(d)) return asstatus(d);
            if (d == '\n' || d == '\r' || d == 0) {
                pushBack('\n');
                return statusDone;
            }
            out += static_cast<char>(d);
        }
    }
}

bool scriptMode() { return keyboardInput == 'n' || replayMode == 'y'; }

// A value that the add file written by string save could not give back: the double quote
// would end the quoted text early, a line end would end the statement.
bool unsaveable(const std::string& v) {
    return v.find_first_of("\"\n\r") != std::string::npos;
}

// %-sequences in a saved value would be expanded when the file is read back; a doubled
// percent sign reads back as one.
std::string protectPercent(const std::string& v) {
    // For example 50% is written as 50%%.
    std::string out;
    out.reserve(v.size());
    for (char c : v) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- regular expressions

std::optional<std::string> regexreplace(const std::string& text, const std::string& pattern,
                                        const std::string& replacement) {
    // Any exception, including a pattern Boost cannot compile, gives nullopt instead of a result.
    try {
        boost::regex re(pattern);
        return boost::regex_replace(text, re, replacement);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int regexsplit(const std::string& text, const std::string& pattern,
               std::vector<std::string>& pieces) {
    pieces.clear();
    try {
        boost::regex re(pattern);
        // Submatch -1 makes the iterator yield the text between matches: "a  b" split on runs of
        // blanks gives a and b, while " a" gives an empty piece before a.
        boost::sregex_token_iterator it(text.begin(), text.end(), re, -1), end;
        for (; it != end; ++it) pieces.push_back(*it);
    } catch (const std::exception&) {
        pieces.clear();
        // On failure the pieces are emptied and -1 is returned, so callers can tell an error from
        // a count.
        return -1;
    }
    return static_cast<int>(pieces.size());
}

// ---------------------------------------------------------------- the store

JexString::~JexString() = default;

// Also closes the text file opened for getline.
void JexString::reset() {
    variables.clear();
    words.clear();
    currentLine.clear();
    lastReadFailed = false;
    textFile.reset();
}

// A missing name yields -1 and an empty out; 0 means found.
int JexString::value(const std::string& name, std::string& out) const {
    auto it = variables.find(name);
    if (it == variables.end()) {
        out.clear();
        return -1;
    }
    out = it->second;
    return 0;
}

// Words are numbered from 1: word(1) is words[0]; 0, or a number past the count, yields -1 and an
// empty out.
int JexString::word(int n, std::string& out) const {
    if (n < 1 || n > static_cast<int>(words.size())) {
        out.clear();
        return -1;
    }
    out = words[static_cast<size_t>(n - 1)];
    return 0;
}

int JexString::merge(const std::map<std::string, std::string>& entries) {
    try {
        // Names already in the store are overwritten by the merged values.
        for (const auto& [k, v] : entries) variables[k] = v;
    } catch (const std::exception&) {
        printout("\nError:  in string merge routine.\n");
        return -1;
    }
    return 0;
}

CommandStatus JexString::assign(const std::string& name, std::FILE* in, char op) {
    // Echoes the rest of the line from its first percent sign when printing is on in script mode.
    if (addPrint == 1 && scriptMode()) {
        const char* pc = std::strchr(readPointer, '%');
        if (pc) printoutlong("%s", pc);
    }
    std::string joined;
    for (;;) {
        // Each pass reads one term from a copy of the unread line; textterm returns the term's
        // value and sets pos to the position after it.
        std::string rest(readPointer);
        std::size_t pos = 0;
        std::string term;
        int r = textterm(term, rest, pos);
        std::size_t offset = static_cast<std::size_t>(readPointer - commandBuffer);
        // The rewritten line must stay under linelimit: the part before readPointer, plus the
        // term's value, plus the unread rest after it.
        if (r < 0 || pos > rest.size() ||
            offset + term.size() + (rest.size() - pos) >= linelimit()) {
            printout("Error:  No valid string on right-hand side of \"string\" command.\n");
            return statusError;
        }
        // The term gives way to its value in the line, and reading goes on after it.
        std::string newRest = term + rest.substr(pos);
        // commandBuffer is written in place, which is why the limit is checked first; the null is
        // copied too.
        std::memcpy(readPointer, newRest.c_str(), newRest.size() + 1);
        readPointer += term.size();
        joined += term;

        char buf[tokenSize];
        int t = gettoken(buf, in, 0, sizeof buf);
        // A '+' token joins another term; any other token ends the right-hand side.
        if (t != '+') break;
    }
    // has() is checked first because variables[name] would create the name.
    const std::string* old = has(name) ? &variables[name] : nullptr;
    // For += the old length counts: an old value of 10 characters and a joined text of 5 give 15,
    // which is checked against maxStringLength.
    const std::size_t length = joined.size() + (op == '+' && old ? old->size() : 0);
    if (length > maxStringLength) {
        printout("\nError:  string \"%s\" would be longer than %zu characters; it is unchanged.\n",
                 name.c_str(), maxStringLength);
        return statusError;
    }
    // += on an unknown name creates it with the joined text.
    if (op == '+')
        variables[name] += joined;
    else
        variables[name] = joined;
    return statusDone;
}

CommandStatus JexString::clear(std::FILE* in) {
    char buf[90];
    int t = gettoken(buf, in, 0, sizeof buf);
    // A name, bare or quoted, removes that one string; any other token clears the whole store.
    if (t == 'a' || t == '"') {
        auto it = variables.find(buf);
        if (it == variables.end()) {
            printout("\nError:  String name \"%s\" not found.\n", buf);
            return statusError;
        }
        variables.erase(it);
        return statusDone;
    }
    variables.clear();
    return statusDone;
}

CommandStatus JexString::save(std::FILE* in) {
    char name[3000];
    int t = readfilename(name, in, sizeof name);
    if (t != 'a' && t != '"') {
        printout("Error:  No valid file name following \"string save\" command.\n");
        return statusError;
    }
    try {
        // Written beside the old file and renamed over it, so a failed save loses nothing.
        platform::ReplacingFile out(name);
        std::FILE* f = out.open("w");
        if (!f) {
            printout("Error:  Cannot create file %s in \"string save\" command: %s.\n", name, std::strerror(errno));
            return statusError;
        }
        bool ok = true;
        // Each string becomes a line str name = "value", so the file can be read back as a script.
        for (const auto& [k, v] : variables) {
            if (unsaveable(v)) {
                printout("Warning:  string \"%s\" holds a double quote or a line end; it is not saved.\n",
                         k.c_str());
                continue;
            }
            // The reader takes a longer line in pieces, and the pieces after the first
            // would run as commands of their own: such a value is not saved either.
            const std::string value = protectPercent(v);
            // The 10 counts the fixed characters of that line: str and its space (4), space,
            // equals sign and space (3), the two quotes (2) and the line end (1).
            if (k.size() + value.size() + 10 > static_cast<std::size_t>(maxReadLineLength)) {
                printout("Warning:  string \"%s\" is too long to be read back from a line; it is not saved.\n",
                         k.c_str());
                continue;
            }
            if (std::fprintf(f, "str %s = \"%s\"\n", k.c_str(), value.c_str()) < 0)
                ok = false;
        }
        // commit runs only when every write succeeded. The error reported is errno, or EIO when
        // the failure left errno at 0.
        const int why = ok && out.commit() ? 0 : errno ? errno : EIO;
        if (why != 0) {
            printout("Error:  Cannot create file %s in \"string save\" command: %s.\n", name, std::strerror(why));
            return statusError;
        }
    } catch (const std::exception&) {
        printout("\nError:  in \"string save\" command.\n");
        return statusError;
    }
    return statusDone;
}

CommandStatus JexString::print(std::FILE*) {
    try {
        for (const auto& [k, v] : variables) {
            // Escape stops the listing early without an error.
            if (platform::escapePressed()) break;
            // Values are printed as they stand, without the percent doubling that save applies.
            printoutlong("str %s = \"%s\"\n", k.c_str(), v.c_str());
        }
    } catch (const std::exception&) {
        printout("\nError:  in \"string print\" command.\n");
        return statusError;
    }
    return statusDone;
}

CommandStatus JexString::open(std::FILE* in) {
    char name[3000];
    int t = readfilename(name, in, sizeof name);
    if (t != 'a' && t != '"') {
        printout("Error:  No valid file name following \"string open\" command.\n");
        return statusError;
    }
    textFile.reset();  // the file open before is closed first
    // Binary mode keeps carriage returns, which getline strips itself; after a failed open no file
    // is left open.
    textFile.reset(platform::openFile(name, "rb"));
    if (!textFile) {
        printout("Error:  Cannot open file %s in \"string open\" command.\n", name);
        return statusError;
    }
    return statusDone;
}

CommandStatus JexString::close(std::FILE*) {
    if (!textFile) {
        // Closing when nothing is open is only a warning and still returns statusDone.
        printout("\nWarning:  string text file not open.\n");
        return statusDone;
    }
    textFile.reset();
    return statusDone;
}

CommandStatus JexString::getline(std::FILE* in) {
    char name[3000];
    int t = gettoken(name, in, 0, sizeof name);
    bool named = false;
    // A name, bare or quoted, receives the line, and a token of kind 'f' or 'e' reads without
    // storing it. Anything else is an error, reported before the file is checked.
    if (t == 'a' || t == '"') {
        named = true;
    } else if (t != 'f' && t != 'e') {
        printout("Error:  No valid string name following \"string getline\" command.\n");
        return statusError;
    }
    if (!textFile) {
        printout("\nWarning:  string text file not open for reading.\n");
        return statusError;
    }
    try {
        std::string line;
        bool any = false, ended = false;
        // Read to the line end, but never past the limit: a file may hold an endless line.
        // A carriage return before the limit may still be part of a CR LF line end.
        for (int ch; (ch = std::getc(textFile.get())) != EOF;) {
            any = true;
            if (ch == '\n') {
                ended = true;
                break;
            }
            line.push_back(static_cast<char>(ch));
            // At most maxStringLength + 2 characters are read. A line of exactly maxStringLength
            // characters followed by a carriage return still fits, and one more character marks it
            // as too long.
            if (line.size() > maxStringLength + 1) break;
        }
        // A line of a file written on Windows ends in a carriage return as well.
        if ((ended || std::feof(textFile.get())) && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > maxStringLength) {
            printout("\nError:  in \"string getline\" command, the line is longer than %zu "
                     "characters; it is not read.\n",
                     maxStringLength);
            return statusError;
        }
        // words is emptied on every read that gets this far, even at end of file.
        words.clear();
        // An empty line still counts as read and gives an empty string. Only end of file with
        // nothing read sets lastReadFailed; it leaves currentLine and the named string unchanged
        // and still returns statusDone.
        if (any) {
            lastReadFailed = false;
            currentLine = line;
            words.push_back(line);
            if (named) variables[name] = line;
        } else {
            lastReadFailed = true;
        }
    } catch (const std::exception&) {
        printout("\nError:  in \"string getline\" command.\n");
        return statusError;
    }
    return statusDone;
}

CommandStatus JexString::parse(std::FILE* in) {
    Keep<int> keep(percentMode);
    char buf[3000];
    std::string text;
    int t = gettoken(buf, in, 0, sizeof buf);
    // A bare word names a string whose value is split; a quoted token is split as it stands.
    if (t == 'a') {
        if (value(buf, text) != 0) {
            printout("\nError:  String name \"%s\" not found.\n", buf);
            return statusError;
        }
    } else if (t == '"') {
        text = buf;
    } else {
        printout("\nError:  no valid separator list.\n");
        return statusError;
    }

    std::string pattern = defaultSplitPattern;
    bool defaultPattern = true;
    std::string root;
    int c = skipBlanks(in);
    if (c == '"') {
        pattern.clear();
        defaultPattern = false;
        // percentMode is 0 while the pattern is read, and is set back to the saved value before
        // the root name is read.
        percentMode = 0;
        // The pattern keeps backslash pairs, so regex escapes such as \s reach Boost unchanged.
        CommandStatus r = readQuoted(in, pattern, true);
        if (r != 0) return r;
        c = skipBlanks(in);
        // A further quote after the pattern is skipped before the root name is looked for.
        if (c == '"') c = chop(in);
        if (isAbort(c)) return asstatus(c);
        // A word after the pattern is the root name that receives the pieces as numbered strings.
        if (std::isalpha(c)) {
            unchop(c);
            percentMode = keep.saved();
            char rootBuf[tokenSize];
            if (gettoken(rootBuf, in, 0, sizeof rootBuf) != wordToken) {
                printout("Error:  No valid string name following \"string parse %s\" command.\n",
                         pattern.c_str());
                return statusError;
            }
            root = rootBuf;
        } else {
            pushBack(c);
        }
    } else if (c == '\n' || c == '\r' || c == -1) {
        if (c != -1) pushBack('\n');
    } else if (isAbort(c)) {
        return asstatus(c);
    } else {
        printout("\nError:  no valid separator list.\n");
        return statusError;
    }

    try {
        words.clear();
        // An empty text gives no words and sets no numbered strings.
        if (text.empty()) return statusDone;
        std::vector<std::string> pieces;
        // Blanks and tabs before the first word separate nothing.
        std::string source = text;
        if (defaultPattern) source.erase(0, source.find_first_not_of(" \t") == std::string::npos
                                                 ? source.size()
                                                 : source.find_first_not_of(" \t"));
        if (regexsplit(source, pattern, pieces) < 0) {
            printout("tokenizer failed\n");
            return statusError;
        }
        int n = 0;
        for (const auto& p : pieces) {
            words.push_back(p);
            ++n;
            // Pieces are numbered from 1: with root w, pieces a and b become w1 and w2. Numbered
            // strings left from an earlier, longer split keep their values.
            if (!root.empty()) variables[root + std::to_string(n)] = p;
        }
    } catch (const std::exception&) {
        printout("\nError:  in \"string parse\" command.\n");
        return statusError;
    }
    return statusDone;
}

CommandStatus JexString::replace(std::FILE* in) {
    Keep<int> keep(percentMode);
    // Sets fixedTokenWidth back to 0 on every return from replace.
    struct ClearFixedWidth {
        ~ClearFixedWidth() { fixedTokenWidth = 0; }
    } clearWidth;

    std::string name;
    int c = skipBlanks(in);
    if (isAbort(c)) return asstatus(c);
    // A leading letter starts the name of the string to change; without one the command works on
    // currentLine, the last line read by getline.
    if (std::isalpha(c)) {
        unchop(c);
        char buf[3000];
        gettoken(buf, in, 0, sizeof buf);
        name = buf;
        if (!has(name)) {
            printout("\nError:  String name \"%s\" not found.\n", buf);
            return statusError;
        }
        c = skipBlanks(in);
        if (isAbort(c)) return asstatus(c);
    }
    if (c != '"') {
        pushBack(c);
        printout("\nError:  no valid search text.  Expected '\"'.\n");
        return statusError;
    }
    percentMode = 0;
    std::string search;
    // The search text keeps backslash pairs for the regex; the replacement is read without them,
    // so it ends at its first quote.
    CommandStatus r = readQuoted(in, search, true);
    if (r != 0) return r;

    c = skipBlanks(in);
    if (isAbort(c)) return asstatus(c);
    if (c != '"') {
        pushBack(c);
        printout("\nError:  no valid replacement text.  Expected '\"'.\n");
        return statusError;
    }
    std::string replacement;
    r = readQuoted(in, replacement, false);
    if (r != 0) return r;
    // Trailing blanks and tabs, then one trailing quote, are removed, each only while more than
    // one character remains.
    while (replacement.size() > 1 && (replacement.back() == ' ' || replacement.back() == '\t'))
        replacement.pop_back();
    if (replacement.size() > 1 && replacement.back() == '"') replacement.pop_back();

    // The name was checked to exist above, so operator[] creates nothing here.
    std::string& target = name.empty() ? currentLine : variables[name];
    // An empty target is left as is, without compiling the pattern.
    if (target.empty()) return statusDone;
    auto result = regexreplace(target, search, replacement);
    if (!result) {
        printout("\nError:  in \"string replace\" command.\n");
        return statusError;
    }
    // An over-long result leaves the target unchanged.
    if (result->size() > maxStringLength) {
        printout("\nError:  in \"string replace\" command, the result would be longer than %zu "
                 "characters; the string is unchanged.\n",
                 maxStringLength);
        return statusError;
    }
    target = *result;
    return statusDone;
}

CommandStatus JexString::trim(const std::string& subcommand, std::FILE* in) {
    char name[90];
    int t = gettoken(name, in, 0, sizeof name);
    if (t != 'a' && t != '"') {
        printout("Error:  No valid string in \"trim\" command.\n");
        return statusError;
    }
    // The character after the name is read before the lookup and pushed back on error, so a line
    // end is not lost.
    int c = skipBlanks(in);
    auto it = variables.find(name);
    if (it == variables.end()) {
        pushBack(c);
        printout("\nError:  String name \"%s\" not found in \"str %s\".\n", name,
                 subcommand.c_str());
        return statusError;
    }
    if (isAbort(c)) return asstatus(c);
    // The default set is ASCII whitespace. A quoted set replaces it and is read with backslash
    // pairs kept, so \t in it means a backslash and a t, not a tab.
    std::string set = " \t\f\v\n\r";
    if (c == '"') {
        set.clear();
        CommandStatus r = readQuoted(in, set, true);
        if (r != 0) return r;
    } else {
        pushBack(c);
    }
    std::string& v = it->second;
    // trim strips both ends, and trimright and trimleft one end each; any other word starting with
    // trim strips nothing.
    bool right = subcommand == "trim" || subcommand == "trimright";
    bool left = subcommand == "trim" || subcommand == "trimleft";
    if (right) {
        std::size_t end = v.find_last_not_of(set);
        // If every character is in the set the string becomes empty. With the set " -", the value
        // "--a b-" trimmed at both ends becomes "a b".
        v.erase(end == std::string::npos ? 0 : end + 1);
    }
    if (left) {
        std::size_t start = v.find_first_not_of(set);
        v.erase(0, start == std::string::npos ? v.size() : start);
    }
    return statusDone;
}

CommandStatus JexString::storeArgs(std::FILE* in) {
    char buf[tokenSize];
    int t = gettoken(buf, in, 0, sizeof buf);
    // Any word beginning with arg is accepted here, args included.
    if (t != 'a' || std::strncmp(buf, "arg", 3) != 0) {
        printout("\nError:  \"str store\" must be followed by \"args\"\n");
        return statusError;
    }
    t = gettoken(buf, in, 0, sizeof buf);
    if (t != 'a') {
        printout("\nError:  \"str store args\" must be followed by a valid root name.\n");
        return statusError;
    }
    try {
        std::size_t n = scriptArgs ? scriptArgs->size() : 0;
        // At most maxScriptArgs arguments are stored, numbered from 1: root a with two arguments
        // gives a1 and a2.
        if (n > static_cast<std::size_t>(maxScriptArgs)) n = maxScriptArgs;
        if (n == 0) {
            if (addPrint == 1) printout("No arguments to store.\n");
            return statusDone;
        }
        for (std::size_t i = 0; i < n; ++i)
            variables[std::string(buf) + std::to_string(i + 1)] = (*scriptArgs)[i];
    } catch (const std::exception&) {
        printout("\nError:  in \"string store\" command.\n");
        return statusError;
    }
    return statusDone;
}

// ---------------------------------------------------------------- the command

CommandStatus stringcmd(std::FILE* in) {
    char word[tokenSize];
    int t = gettoken(word, in, 0, sizeof word);
    if (t != 'a' && t != '"') {
        printout("Error:  No valid string command or string name.\n %s", usageText);
        return statusError;
    }
    int c = skipBlanks(in);
    // The next non-blank character decides. With = or += the word is the name being assigned, even
    // a subcommand word such as clear.
    if (c == '=') return stringStore.assign(word, in, '=');
    if (c == '+') {
        int d = chop(in);
        if (d == '=') return stringStore.assign(word, in, '+');
        pushBack(d);
        printout("Error:  in str command, a '+' following the left-hand-side must\n");
        printout("be followed by a '=', or \"+=\".\n");
        printout("%s", usageText);
        return statusError;
    }
    // Otherwise the character goes back and the word is taken as a subcommand.
    pushBack(c);

    std::string sub = word;
    CommandStatus r;
    if (sub == "clear") r = stringStore.clear(in);
    else if (sub == "save") r = stringStore.save(in);
    else if (sub == "print") r = stringStore.print(in);
    else if (sub == "open") r = stringStore.open(in);
    else if (sub == "close") r = stringStore.close(in);
    else if (sub == "getline") r = stringStore.getline(in);
    else if (sub == "parse") r = stringStore.parse(in);
    else if (sub == "replace") r = stringStore.replace(in);
    else if (sub.compare(0, 4, "trim") == 0) r = stringStore.trim(sub, in);
    else if (sub == "store") r = stringStore.storeArgs(in);
    else {
        // Any other word with no = after it is reported as a missing equals sign.
        printout("Error:  No '=' in \"string\" command.\n ");
        return statusError;
    }
    // A status of -1 from a subcommand also prints the usage text.
    if (r == -1) printout("%s", usageText);
    return r;
}
