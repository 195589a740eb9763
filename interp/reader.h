// The character reader `chop` and the tokenizers over commandBuffer (gettoken) and over a
// text held in memory (stringtoken). The reader's state is in interp/state.h.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The class of a token, returned by gettoken and stringtoken: one of the named classes
// below, or a punctuation character as itself.
using TokenClass = int;
constexpr TokenClass wordToken = 'a';    // a word (begun by a letter or a backslash)
constexpr TokenClass numberToken = 'n';  // a number (with date letters when asked for)
constexpr TokenClass quotedToken = '"';  // quoted (or fixed-width) text
constexpr TokenClass lineEnd = 'f';      // the end of the line (a comment included)
constexpr TokenClass inputEnd = 'e';     // the end of the input
constexpr TokenClass otherToken = 'c';   // any other single character
constexpr TokenClass abortToken = -1;    // Escape, Ctrl-R, no input, a %-sequence not expanded
// Two punctuation classes with names of their own: the ')' that closes a parenthesised
// expression or an argument list, and the ',' between arguments (the ends of an expression
// that the expression reader reports).
constexpr TokenClass closingParenToken = ')';
constexpr TokenClass commaToken = ',';

// The size of a token buffer for command words and names.
constexpr int tokenSize = 78;

// True for the classes that end a statement: end of line, end of input, abort.
inline bool endclass(TokenClass cls) {
    return cls == lineEnd || cls == inputEnd || cls == abortToken;
}

// Next character of the current input (0..255), -1 at end of input, or the non-zero
// status of a failed %-expansion (27 on Cancel), or 18 when an add file is needed and
// none is open. `in` is the open add file, or null. A sequence that fails with -1 ends its
// line and counts in expansionFailures (interp/state.h), by which its -1 is told from the
// end of the input.
int chop(std::FILE* in);
// Push one character (1..255) back; -1 pushes nothing back. Returns 1.
int unchop(int c);
// Read one token into buf (bufSize bytes; command words use 78). With dateLetters set,
// m, q and d may stand inside a number (1990q2).
TokenClass gettoken(char* buf, std::FILE* in, int dateLetters, int bufSize);
// True for a character that goes on a word begun by a letter (letters, digits and . _ $ \ : & !).
bool continuesWord(int c);
// Whether a lower-case e after the text of a number is its exponent, as a capital E is: after
// the whole of a number without an exponent yet (what strtod reads to its end: 2, 1.5, 1.),
// before a digit or a sign and a digit (1.e5, 2.5e-3). Elsewhere it begins a word or
// separates numbers. `next1` and `next2` are the two characters after the e, 0 for none (the
// reader of add files looks past the end of a piece of a long line for them).
bool exponentafter(const std::string& number, int next1, int next2);

// The size of a buffer for a file name read with readfilename.
constexpr int fileNameSize = 1024;
// Read a file name where a command takes one, into buf (bufSize bytes). An unquoted name
// that holds a '/' (sub/x.add, /home/me/x.add, ~/x.add, ../x.add) is one name up to a blank,
// a tab, a ';' or the line end, and is returned as a word; a leading "~/" stands for the
// home folder ($HOME). Anything else is read by gettoken as it stands (a word, a quoted
// text, a name with '\', a '-' of an option, the line end...). A name longer than the buffer
// is refused with an error message and the class 'c'. The characters of `alsoEnds` end an
// unquoted name too (a ',' between the arguments of a function).
TokenClass readfilename(char* buf, std::FILE* in, int bufSize, const char* alsoEnds = "");
// The number (from 1) of the line of the file `f`, read line by line, that holds the byte
// before offset `end` (the line just read when `end` is where the file stands now); 0 when
// the file cannot be read again to count (standard input, a pipe).
int fileline(std::FILE* f, long end);
// The next gettoken returns lastToken again. Returns 1.
int ungettoken();
// True when the reader has delivered the end of the current line and holds nothing back
// (a parser that read on to the line's end leaves it so).
bool lineended();
// Drops the rest of the line, unless the last token read (of class cls) ended it or the
// line has been read to its end already (the next line is not the caller's).
void droprest(std::FILE* in, TokenClass cls);
// Copy the current line from offset `from` to the save file (mode 'b') and the annsave
// file (modes 'b' and 'a'), stopping before the first `stop` character when stop is not 0.
int echoline(int from, char mode, char stop);

// The name of an add file open as `f` while it is read, for the reader's messages: an add
// file is read as text, and a NUL byte in it ends the run before the line that holds it runs
// ("Error:  <name> is not a text file: line <n> holds a NUL byte; ..."), with the status of an
// error. For the life of the object.
class ScriptFileName {
public:
    ScriptFileName(std::FILE* f, const std::string& name);
    ~ScriptFileName();
    ScriptFileName(const ScriptFileName&) = delete;
    ScriptFileName& operator=(const ScriptFileName&) = delete;

private:
    std::FILE* f_;
};
// Where the reading of the add file open as `f` stands: its name (as ScriptFileName gave it)
// and the number (from 1) of the line last read from it, 0 when the file cannot be read
// again to count (standard input, a pipe). False when `f` is not an add file being read.
bool scriptplace(std::FILE* f, std::string& name, long& line);

// Put a typed line into commandBuffer with a trailing newline and reset the reader
// (read position at the start, no last character, nothing pushed back). A line too long
// for the buffer is cut with the line-too-long warning. Used by the command box and by
// anyone who runs one line of text as a typed command.
void settypedline(const std::string& line);
// Reset the read position to the start of commandBuffer and clear lastChar, ungotChar
// and tokenPushedBack.
void resetreader();

// Limit of the current line's length after %-expansion (the terminating NUL included):
// commandBufferSize, or more for a line longer than a typed line may be, which may grow by
// as much as the longest typed line may.
std::size_t linelimit();
// True while the line in the buffer is a piece of an add-file line that goes on in the file.
bool linegoeson();

// The line reader's position: the text of the line buffer, the read position in it, the
// last character delivered, the pushed-back character and token and the fixed token width.
// A nested run keeps it from its start and puts it back on every way out, so that its
// caller reads on exactly where it stood, whatever ended the run (the end of its input,
// return, break, continue, an error, Escape).
class ReaderPositionSaver {
public:
    ReaderPositionSaver();
    ~ReaderPositionSaver();
    ReaderPositionSaver(const ReaderPositionSaver&) = delete;
    ReaderPositionSaver& operator=(const ReaderPositionSaver&) = delete;

private:
    std::string line_;
    std::size_t readOffset_;
    std::size_t lineLimit_;
    int lastChar_;
    int ungotChar_;
    std::string lastToken_;
    int lastTokenClass_;
    char tokenPushedBack_;
    int fixedTokenWidth_;
};

// The reader's source switches (keyboardInput, replayMode, replayList, replayCursor), kept
// from its start and put back when it goes out of scope.
class ReaderSourceSaver {
public:
    ReaderSourceSaver();
    ~ReaderSourceSaver();
    ReaderSourceSaver(const ReaderSourceSaver&) = delete;
    ReaderSourceSaver& operator=(const ReaderSourceSaver&) = delete;

private:
    char keyboardInput_;
    char replayMode_;
    const std::vector<std::string>* replayList_;
    std::size_t replayCursor_;
};

// ---- reading a file or a text of one's own, then giving the reader back ----
// A command that reads a file with the tokenizer (a configuration, a key, a list of
// conditions) or runs a line of text as typed points the reader there for the life of a
// scope. Every such switch keeps and resets the same fields:
// - kept from the start and put back on every way out (the end, a return, an error, an
//   exception, Escape): the caller's line, read position, pending character and token,
//   fixed token width and line limit (ReaderPositionSaver), the source switches
//   (ReaderSourceSaver), the echo switches (addPrint, saveEcho, annSaveEcho), percentMode,
//   and the text tokenizer's push-backs (set aside: none are pending inside);
// - reset at the start: nothing of the caller's line is pending (no last character, no
//   pushed-back character or token, no fixed width), and the sources name the new input.
// So the caller reads on exactly where it stood, whatever ended the scope.
//
// The lines the scope reads are echoed as the lines of the caller's add file are
// (`LineEcho::asCaller`: addPrint, saveEcho and annSaveEcho as they stand), or not at all
// (`LineEcho::none`: all three off inside).
enum class LineEcho { asCaller, none };

class ReaderSwitch {
public:
    ReaderSwitch(const ReaderSwitch&) = delete;
    ReaderSwitch& operator=(const ReaderSwitch&) = delete;

protected:
    explicit ReaderSwitch(LineEcho echo);
    ~ReaderSwitch();

private:
    ReaderPositionSaver position_;
    ReaderSourceSaver sources_;
    int addPrint_;
    char saveEcho_;
    char annSaveEcho_;
    int percentMode_;
    std::unique_ptr<std::deque<std::pair<std::string, int>>> textPushBack_;
};

// The tokenizer reads the file handed to gettoken, from its next line: not typed, no
// replay list.
class ReaderFromFile : private ReaderSwitch {
public:
    explicit ReaderFromFile(LineEcho echo);
};

// The tokenizer reads one line of text as typed into the command box (settypedline): read
// to its end and never refilled, so what runs on it cannot read on into the caller's input.
class ReaderFromText : private ReaderSwitch {
public:
    explicit ReaderFromText(const std::string& line, LineEcho echo = LineEcho::asCaller);
};

// The tokenizer reads a list of lines in turn, as the lines of an add file are read (not
// typed: keyboardInput 'n', replayMode 'y'), for the life of a scope; past the last line
// there is no more input. The caller's line, read position, pending character and token,
// fixed token width and line limit (ReaderPositionSaver) and the source switches
// (ReaderSourceSaver) are kept and put back on every way out, so that the caller reads on
// where it stood; nothing of the caller's line is pending inside. The echo switches are
// left as they stand: the lines are echoed as the caller's are, and what runs on them may
// change the switches as a line of the caller's own would.
//
// Where the reading starts (`ReplayStart`):
// - `firstLine`: at the first of the lines (a block run by the command loop);
// - `emptyLine`: an empty line is read first, then the lines: the line a run of the lines
//   as an add file (runaddfile without a path) reads its arguments from, so that the run
//   takes none;
// - `afterCallersLine`: the caller's line is read on to its end (the arguments of such a
//   run), and its position is not kept: the run keeps it where its arguments end and goes
//   on with the lines. Only the list is named here (the run switches to it); the source
//   switches are kept and put back.
enum class ReplayStart { firstLine, emptyLine, afterCallersLine };

class ReaderFromLines {
public:
    explicit ReaderFromLines(const std::vector<std::string>& lines,
                             ReplayStart start = ReplayStart::firstLine);
    ReaderFromLines(const ReaderFromLines&) = delete;
    ReaderFromLines& operator=(const ReaderFromLines&) = delete;

private:
    std::optional<ReaderPositionSaver> position_;
    ReaderSourceSaver sources_;
};

// The replay list is put aside for the life of a scope (replayMode 'n', no list): the reader
// reads on in the typed line or in the file handed to it. The source switches are kept and
// put back; the position is the caller's to keep.
class ReaderWithoutReplay {
public:
    ReaderWithoutReplay();
    ReaderWithoutReplay(const ReaderWithoutReplay&) = delete;
    ReaderWithoutReplay& operator=(const ReaderWithoutReplay&) = delete;

private:
    ReaderSourceSaver sources_;
};

// The tokenizer reads only the file handed to it, for the life of a scope: no typed line
// (keyboardInput 'n') and no replay list, as ReaderWithoutReplay. With no file there is no
// input at all: a command run from a button, not from a line, reads no argument.
class ReaderFileOnly : private ReaderWithoutReplay {
public:
    ReaderFileOnly();
};

// ---- text tokenizer over a string in memory and a position in it ----
int textgetc(const std::string& text, std::size_t& pos);    // char, or -1 at the end
int textungetc(const std::string& text, std::size_t& pos);  // moves back; -1 at the start
int textskipblanks(const std::string& text, std::size_t& pos);  // next char, or -1 at end
// One token of text from pos (the text is rewritten in place by %-expansion); returns -1
// on failure or at the end of the text, else a number >= 0; the class goes to `cls`.
int stringtoken(std::string& out, std::string& text, std::size_t& pos, int& cls);
// A quoted text's contents, or the value of the string variable a word names; else -1.
int textterm(std::string& out, std::string& text, std::size_t& pos);
// A double-quoted literal read with %-expansion off (backslash pairs kept); -1 on failure.
int textquoted(std::string& out, std::string& text, std::size_t& pos);
// Append a token to the back of textPushBack.
void pushtoken(const std::string& text, int cls);
