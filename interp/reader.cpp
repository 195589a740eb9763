#include "interp/reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "core/printout.h"
#include "interp/percent.h"
#include "interp/state.h"
#include "interp/strings.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace {

const char* const lineTooLongWarning = "\nWarning:  line length exceeds maximum length for reading.\n\n";

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// ASCII punctuation that forms a token of its own (the point and the backslash do not).
bool isPunct(int c) {
    return c >= 33 && c <= 126 && !isDigit(c) && !isLetter(c) && c != '.' && c != '\\';
}
}  // namespace

bool continuesWord(int c) {
    return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '$' || c == '\\' ||
           c == ':' || c == '&' || c == '!';
}

namespace {

// Lines come from the typed line alone (never refilled).
bool typedSource() { return keyboardInput != 'n' && replayMode != 'y'; }

bool echoWanted() { return addPrint == 1 || saveEcho == 'y' || annSaveEcho == 'y'; }

// A line of an add file is read in pieces of at most maxReadLineLength characters, one piece
// in the buffer at a time, however long the line. A piece that ends inside its line is not
// ended with a newline: chop refills at its end with the next piece of the same line, so the
// tokenizer reads on as if the line went on, and a number or word that straddles the cut
// (the values of a long dump line) arrives whole.
bool pieceGoesOn = false;

// The bytes of a line read from its add file past the end of the piece in the buffer, to see
// the characters after a piece's end (whether a lower-case e there is an exponent): they begin
// the next piece, which the next refill reads. A refill of any other line drops them.
std::FILE* lookAheadFile = nullptr;
std::string lookAhead;

// The k-th byte (0 the first) of the line after the piece in the buffer, read from the file
// `f` when needed; 0 when the line (or the file) ends before it. The line's newline is read
// as its last byte; a NUL is left in the file for the next piece to meet.
int peekpastpiece(std::FILE* f, std::size_t k) {
    if (!f) return 0;
    if (f != lookAheadFile) {
        lookAheadFile = f;
        lookAhead.clear();
    }
    while (lookAhead.size() <= k) {
        if (!lookAhead.empty() && lookAhead.back() == '\n') return 0;
        const int c = std::getc(f);
        if (c == EOF) return 0;
        if (c == 0) {
            std::ungetc(c, f);
            return 0;
        }
        lookAhead.push_back(static_cast<char>(c));
    }
    return static_cast<unsigned char>(lookAhead[k]);
}

// The results window shows only the first piece of a line (see pieceGoesOn): a line of a
// gigabyte is not echoed whole. The save files take every piece.
bool echoInResults = true;

// Echo a piece of the line to the results window and the save files: from `from` up to
// the next '%' after its first character (or to the end of the line); a fresh line
// (`fresh`) is echoed up to its first '%', whatever its first character is.

void echopiece(int from, bool fresh = false) {
    if (!echoWanted()) return;
    const char* start = commandBuffer + from;
    const char* stop = fresh ? std::strchr(start, '%')
                             : (start[0] ? std::strchr(start + 1, '%') : nullptr);
    std::size_t n = stop ? static_cast<std::size_t>(stop - start) : std::strlen(start);
    if (addPrint == 1 && n > 0 && echoInResults) printoutlong("%.*s", static_cast<int>(n), start);
    if ((saveEcho == 'y' || annSaveEcho == 'y') && (n > 0 || !fresh)) echoline(from, 'b', '%');
}

// After a refill: cut the line at its first carriage return (made a newline), end a
// non-empty line with a newline (not a piece that its line goes on after), and put the read
// position at the start.
void finishrefill() {
    char* cr = std::strchr(commandBuffer, '\r');
    if (cr) {
        cr[0] = '\n';
        cr[1] = 0;
    }
    std::size_t n = std::strlen(commandBuffer);
    if (n > 0 && commandBuffer[n - 1] != '\n' && !pieceGoesOn) {
        commandBuffer[n] = '\n';
        commandBuffer[n + 1] = 0;
    }
    readPointer = commandBuffer;
}

// The limit of the current line after %-expansion (see linelimit).
std::size_t currentLineLimit = commandBufferSize;

// Sets the limit for a line of `length` characters read whole, and makes the buffer hold it
// with the limit's room to grow.
void readylinebuffer(std::size_t length) {
    const std::size_t headroom = commandBufferSize - maxReadLineLength;
    currentLineLimit = std::max<std::size_t>(commandBufferSize, length + headroom);
    growcommandbuffer(currentLineLimit);
}

// Copies a line into commandBuffer, unterminated; returns its length there. A typed line
// (`cut`) longer than maxTypedLineLength is cut, with a warning; any other line is kept whole.
std::size_t copyline(const std::string& line, bool cut) {
    std::size_t n = line.size();
    if (cut && n > static_cast<std::size_t>(maxTypedLineLength)) {
        n = maxTypedLineLength;
        printout("%s", lineTooLongWarning);
        pausebox("Error:  Line too long!", "Error!");
    }
    readylinebuffer(n);
    std::memcpy(commandBuffer, line.data(), n);
    // A NUL inside the text would end the line early: show it as a blank.
    for (std::size_t i = 0; i < n; ++i)
        if (commandBuffer[i] == 0) commandBuffer[i] = ' ';
    return n;
}

// The names of the add files being read (see ScriptFileName).
std::vector<std::pair<std::FILE*, std::string>>& scriptnames() {
    static std::vector<std::pair<std::FILE*, std::string>> names;
    return names;
}

// The line of the file `f` that holds the byte before its read position (counted from 1):
// its line ends before that position counted again from the start (0 when the file cannot
// be read again, a pipe say).
long linebefore(std::FILE* f) {
    const long long ahead = f == lookAheadFile ? static_cast<long long>(lookAhead.size()) : 0;
    const long long end = ftello(f) - 1 - ahead;
    if (end < 0) return 0;
    std::uint8_t buffer[1 << 16];
    long line = 1;
    for (long long at = 0; at < end;) {
        const auto n = static_cast<std::size_t>(std::min<long long>(sizeof buffer, end - at));
        if (!platform::readAt(f, at, buffer, n)) return 0;
        line += static_cast<long>(std::count(buffer, buffer + n, '\n'));
        at += static_cast<long long>(n);
    }
    return line;
}

// Refill commandBuffer from the replay list or the add file. Returns 0 when a line is
// ready, or the value chop must return (-1 end of input, 18 no file, or an add file that
// is no text).
int refill(std::FILE* in) {
    echoInResults = !pieceGoesOn;
    // The bytes read ahead of the piece that ended, when this refill reads on in its line.
    std::string ahead;
    if (pieceGoesOn && replayMode != 'y' && in == lookAheadFile) ahead.swap(lookAhead);
    lookAhead.clear();
    lookAheadFile = nullptr;
    pieceGoesOn = false;
    if (replayMode == 'y') {
        if (!replayList || replayCursor >= replayList->size()) return -1;
        const std::string& line = (*replayList)[replayCursor++];
        if (line.empty()) {
            readylinebuffer(0);
            std::strcpy(commandBuffer, "\n");
        } else {
            // (copyline may move the buffer: its length first, then the buffer)
            const std::size_t n = copyline(line, false);
            commandBuffer[n] = 0;
        }
    } else {
        if (!in) {
            printout("\nError:  file is not open for reading in chop().\n");
            return 18;
        }
        // The next piece of the line (see pieceGoesOn), beginning with the bytes read ahead.
        bool nul = false;
        std::size_t n = ahead.size();
        std::memcpy(commandBuffer, ahead.data(), n);
        if (n == 0 || commandBuffer[n - 1] != '\n')
            n += platform::readLinePiece(in, commandBuffer + n, static_cast<std::size_t>(maxReadLineLength) - n, nul);
        if (nul) {
            // No text: nothing of this line runs, nor of any after it.
            std::string name = "the file being read";
            for (const auto& [f, known] : scriptnames())
                if (f == in) name = known;
            const long line = linebefore(in);
            printout("\nError:  %s is not a text file: %s holds a NUL byte; it is read no further.\n",
                     name.c_str(), line > 0 ? ("line " + std::to_string(line)).c_str() : "a line");
            readylinebuffer(0);
            std::strcpy(commandBuffer, "\n");
            readPointer = commandBuffer;
            return 18;
        }
        if (n == static_cast<std::size_t>(maxReadLineLength) && commandBuffer[n - 1] != '\n') {
            // The line goes on, unless only its line end or the end of the file follows.
            const int next = std::getc(in);
            if (next == '\n')
                commandBuffer[n++] = '\n';
            else if (next != EOF)
                pieceGoesOn = std::ungetc(next, in) != EOF;
        }
        commandBuffer[n] = 0;
        if (pieceGoesOn && std::memchr(commandBuffer, '\r', n)) {
            // A carriage return ends the line: the rest of it is passed over unread.
            for (int c = std::getc(in); c != EOF && c != '\n'; c = std::getc(in)) {
            }
            pieceGoesOn = false;
        }
        if (n == 0) {
            readylinebuffer(0);
            std::strcpy(commandBuffer, "\n");
            readPointer = commandBuffer;
            return -1;
        }
        readylinebuffer(n);
    }
    finishrefill();
    if (echoWanted()) echopiece(0, true);
    return 0;
}

}  // namespace

ScriptFileName::ScriptFileName(std::FILE* f, const std::string& name) : f_(f) {
    if (f_) scriptnames().emplace_back(f_, name);
}

ScriptFileName::~ScriptFileName() {
    auto& names = scriptnames();
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (it->first == f_) {
            names.erase(std::next(it).base());
            break;
        }
}

bool scriptplace(std::FILE* f, std::string& name, long& line) {
    if (!f) return false;
    const auto& names = scriptnames();
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (it->first == f) {
            name = it->second;
            line = linebefore(f);
            return true;
        }
    return false;
}

int chop(std::FILE* in) {
    // 1. A character pushed back with unchop.
    if (ungotChar) {
        int c = ungotChar;
        ungotChar = 0;
        return c;
    }
    // 2. The characters of a token pushed back with ungettoken.
    if (tokenPushedBack) {
        if (lastToken[0]) {
            int c = static_cast<unsigned char>(lastToken[0]);
            std::memmove(lastToken, lastToken + 1, std::strlen(lastToken));
            if (!lastToken[0]) {
                ungotChar = 0;
                tokenPushedBack = 0;
            }
            return c;
        }
        ungotChar = 0;
        tokenPushedBack = 0;
    }
    for (;;) {
        // 3. Refill at the end of the line.
        if (lastChar == '\n' || lastChar < 0 || *readPointer == 0) {
            if (typedSource()) {
                // A typed line is never refilled: past its end there is no more input.
                lastChar = -1;
                return -1;
            }
            int r = refill(in);
            if (r != 0) {
                lastChar = r;
                return r;
            }
            lastChar = 0;
        }
        // 4. %-expansion in place.
        bool expanded = false;
        while (*readPointer == '%' && percentMode != 0) {
            std::string text(readPointer);
            std::string result;
            std::size_t pos = 0;
            int status;
            try {
                status = expandpercent(result, text, pos);
            } catch (const std::exception&) {
                printout("\nError:  in routine trying to interpret \"%%\"\n");
                status = -1;
            }
            if (status != 0) {
                // The line's echo stops at the failed sequence: end it, so that what is
                // printed next does not join it.
                if (!typedSource() && addPrint == 1 && linePending()) printout("\n");
                if (status == -1) {
                    // A sequence that cannot be expanded (the box answered OK) ends its line:
                    // nothing after it is read as the command's, nor is it tried again.
                    readPointer[0] = '\n';
                    readPointer[1] = 0;
                    ++expansionFailures;
                }
                return status;
            }
            std::size_t offset = static_cast<std::size_t>(readPointer - commandBuffer);
            std::size_t rest = text.size() - pos;
            if (offset + rest >= currentLineLimit) {
                printout("\nError:  line too long after %%-expansion (the limit is %d characters).\n",
                         static_cast<int>(currentLineLimit - 1));
                return 18;
            }
            std::memcpy(readPointer, text.data() + pos, rest);
            readPointer[rest] = 0;
            if (!typedSource()) echopiece(static_cast<int>(offset));
            if (!result.empty()) {
                expanded = true;
                break;
            }
        }
        // 5. An unexpanded '%' starts a new echo piece.
        if (!expanded && *readPointer == '%' && percentMode == 0 && !typedSource())
            echopiece(static_cast<int>(readPointer - commandBuffer));
        // 6. Deliver the byte; a carriage return is passed over.
        while (*readPointer == '\r') ++readPointer;
        if (*readPointer == 0) {
            lastChar = 0;
            continue;  // the line ended (an expansion may have left it empty): refill
        }
        int c = static_cast<unsigned char>(*readPointer++);
        lastChar = c;
        return c;
    }
}

int unchop(int c) {
    if (c >= 1 && c <= 255) ungotChar = c;
    return 1;
}

int ungettoken() {
    tokenPushedBack = 1;
    return 1;
}

bool lineended() { return lastChar == '\n' && ungotChar == 0 && !tokenPushedBack; }

void droprest(std::FILE* in, TokenClass cls) {
    if (endclass(cls) || lineended()) return;
    skipline(in);
}

bool exponentafter(const std::string& number, int next1, int next2) {
    const bool digitnext = isDigit(next1);
    const bool signeddigit = (next1 == '+' || next1 == '-') && isDigit(next2);
    if (!digitnext && !signeddigit) return false;
    if (number.find_first_of("eE") != std::string::npos) return false;
    char* end = nullptr;
    std::strtod(number.c_str(), &end);
    return end == number.c_str() + number.size();
}

namespace {

void storetoken(char* buf, int bufSize, const std::string& text, int cls) {
    if (bufSize > 0) {
        std::size_t n = text.size() < static_cast<std::size_t>(bufSize - 1) ? text.size()
                                                                            : bufSize - 1;
        std::memcpy(buf, text.data(), n);
        buf[n] = 0;
    }
    std::size_t m = text.size() < static_cast<std::size_t>(commandBufferSize - 1)
                        ? text.size()
                        : commandBufferSize - 1;
    std::memcpy(lastToken, text.data(), m);
    lastToken[m] = 0;
    lastTokenClass = cls;
}

// The k-th character chop will deliver from the line (0 the next), as it stands there, looked
// for past the end of the buffer's piece of a longer line in the file `in`; 0 when it is not
// known otherwise (a character or token pushed back, the line's end before it).
int peekline(std::FILE* in, std::size_t k) {
    if (ungotChar || tokenPushedBack || !readPointer) return 0;
    for (std::size_t i = 0; i <= k; ++i)
        if (readPointer[i] == 0) return pieceGoesOn ? peekpastpiece(in, k - i) : 0;
    return static_cast<unsigned char>(readPointer[k]);
}

// What readchar gives for a %-sequence that could not be expanded: a stop of the reader, as
// Escape is, never the end of the input.
constexpr int failedSequence = -2;

// chop, with the -1 of a %-sequence that could not be expanded made failedSequence.
int readchar(std::FILE* in) {
    const unsigned long failures = expansionFailures;
    const int c = chop(in);
    return c == -1 && expansionFailures != failures ? failedSequence : c;
}

// chop's end and abort values as token classes; 0 for an ordinary character.
int stopclass(int c) {
    if (c == -1) return inputEnd;
    if (c == 27 || c == 18) return -1;
    if (c < 0 || c > 255) return -1;
    return 0;
}

}  // namespace

TokenClass gettoken(char* buf, std::FILE* in, int dateLetters, int bufSize) {
    if (bufSize < 2) bufSize = 2;
    if (tokenPushedBack) {
        tokenPushedBack = 0;
        std::size_t n = std::strlen(lastToken);
        if (n > static_cast<std::size_t>(bufSize - 1)) n = bufSize - 1;
        std::memcpy(buf, lastToken, n);
        buf[n] = 0;
        return lastTokenClass;
    }
    int c;
    do {
        c = readchar(in);
    } while (c == ' ' || c == '\t');
    if (int s = stopclass(c)) {
        if (s == inputEnd) {
            buf[0] = 0;
            lastTokenClass = inputEnd;
            return inputEnd;
        }
        buf[0] = 0;
        lastTokenClass = -1;
        return -1;
    }
    std::string tok;
    auto finish = [&](int cls) {
        storetoken(buf, bufSize, tok, cls);
        return cls;
    };
    auto fail = [&](int ch) {
        int s = stopclass(ch);
        storetoken(buf, bufSize, tok, s);
        return s;
    };

    if (c == '\n') fixedTokenWidth = 0;
    if (fixedTokenWidth > 0) {
        int width = fixedTokenWidth;
        fixedTokenWidth = 0;
        for (int i = 0;; ++i) {
            if (stopclass(c)) return fail(c);
            if (static_cast<int>(tok.size()) < bufSize - 2) tok.push_back(static_cast<char>(c));
            if (i + 1 >= width) break;
            c = readchar(in);
        }
        return finish(quotedToken);
    }

    if (c == '#') {
        int saved = percentMode;
        percentMode = 2;
        int ch;
        do {
            ch = readchar(in);
        } while (ch != '\n' && !stopclass(ch));
        percentMode = saved;
        tok = "#";
        if (stopclass(ch)) return fail(ch);
        return finish(lineEnd);
    }
    if (c == '"') {
        std::size_t keep = static_cast<std::size_t>(bufSize - 1);
        for (;;) {
            int ch = readchar(in);
            if (stopclass(ch)) return fail(ch);
            if (ch == '"') return finish(quotedToken);
            if (ch == '\n') return finish(lineEnd);
            if (tok.size() < keep) tok.push_back(static_cast<char>(ch));
        }
    }
    if (isPunct(c)) {
        tok.push_back(static_cast<char>(c));
        return finish(c);
    }
    if (isDigit(c) || c == '.') {
        std::size_t limit = bufSize - 1 < 39 ? static_cast<std::size_t>(bufSize - 1) : 39;
        tok.push_back(static_cast<char>(c));
        while (tok.size() < limit) {
            int ch = readchar(in);
            if (stopclass(ch)) return fail(ch);
            bool more = isDigit(ch) || ch == '.' || ch == 'E' ||
                        ((ch == '+' || ch == '-') && (tok.back() == 'E' || tok.back() == 'e')) ||
                        (dateLetters && (ch == 'm' || ch == 'q' || ch == 'd')) ||
                        (ch == 'e' && exponentafter(tok, peekline(in, 0), peekline(in, 1)));
            if (!more) {
                unchop(ch);
                break;
            }
            tok.push_back(static_cast<char>(ch));
        }
        return finish(numberToken);
    }
    if (isLetter(c) || c == '\\') {
        std::size_t limit = static_cast<std::size_t>(bufSize - 1);
        tok.push_back(static_cast<char>(c));
        while (tok.size() < limit) {
            int ch = readchar(in);
            if (stopclass(ch)) return fail(ch);
            if (!continuesWord(ch)) {
                unchop(ch);
                break;
            }
            tok.push_back(static_cast<char>(ch));
        }
        return finish(wordToken);
    }
    tok.push_back(static_cast<char>(c));
    if (c == '\n') return finish(lineEnd);
    return finish(otherToken);
}

namespace {

// A character that ends an unquoted file name (a stop code of the reader too).
bool endsfilename(int c) {
    return c == ' ' || c == '\t' || c == ';' || c == '\n' || stopclass(c) != 0;
}

}  // namespace

TokenClass readfilename(char* buf, std::FILE* in, int bufSize, const char* alsoEnds) {
    if (bufSize < 2) bufSize = 2;
    // A token given back, or a fixed-width piece, is read as it stands.
    if (tokenPushedBack || fixedTokenWidth > 0) return gettoken(buf, in, 0, bufSize);
    // The first character of the name, and where the reader stood before it: the character
    // pushed back, or the one just taken from the line.
    int c;
    bool pushedBack;
    do {
        pushedBack = ungotChar != 0;
        c = readchar(in);
    } while (c == ' ' || c == '\t');
    const std::size_t start = static_cast<std::size_t>(readPointer - commandBuffer) - (pushedBack ? 0 : 1);
    auto readagain = [&] {
        readPointer = commandBuffer + start;
        ungotChar = pushedBack ? c : 0;
        lastChar = 0;
        return gettoken(buf, in, 0, bufSize);
    };
    if (int s = stopclass(c)) {
        buf[0] = 0;
        lastTokenClass = s;
        return s;
    }
    auto ends = [&](int ch) { return endsfilename(ch) || (ch > 0 && std::strchr(alsoEnds, ch)); };
    if (ends(c) || c == '"' || c == '#') return readagain();
    std::string name(1, static_cast<char>(c));
    int next;
    while (!ends(next = readchar(in))) name.push_back(static_cast<char>(next));
    // Text without a folder is read again by gettoken, as any other token; text that holds a
    // '%' (from "%%") is not read again, which would expand it a second time: it is the name.
    if (name.find('/') == std::string::npos && name.find('%') == std::string::npos) return readagain();
    if (stopclass(next) == -1) {
        buf[0] = 0;
        lastTokenClass = -1;
        return -1;
    }
    unchop(next);
    if (name.compare(0, 2, "~/") == 0) {
        const char* home = std::getenv("HOME");
        if (home && *home) name.replace(0, 1, home);
    }
    if (name.size() >= static_cast<std::size_t>(bufSize)) {
        printout("\nError:  the file name %s is longer than %d characters.\n", name.c_str(), bufSize - 1);
        storetoken(buf, bufSize, "", otherToken);
        return otherToken;
    }
    storetoken(buf, bufSize, name, wordToken);
    return wordToken;
}

int fileline(std::FILE* f, long end) {
    if (!f || f == stdin || end <= 0) return 0;
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_SET) != 0) return 0;
    int line = 1;
    for (long i = 0; i + 1 < end; ++i) {
        const int c = std::getc(f);
        if (c == EOF) break;
        if (c == '\n') ++line;
    }
    std::fseek(f, here, SEEK_SET);
    return line;
}

int echoline(int from, char mode, char stop) {
    if (from < 0 || from >= commandBufferSize) return 0;
    const char* start = commandBuffer + from;
    std::size_t n = std::strcspn(start, "\r\n");
    bool ended = start[n] == '\r' || start[n] == '\n';
    if (stop && n > 0) {
        const char* s = std::strchr(start + 1, stop);
        if (s && static_cast<std::size_t>(s - start) < n) {
            n = static_cast<std::size_t>(s - start);
            ended = false;
        }
    }
    auto write = [&](std::FILE* f) {
        if (!f) return;
        std::fwrite(start, 1, n, f);
        if (ended) std::fputc('\n', f);
    };
    if (mode == 'b' && saveOn == 'y') write(saveFile);
    if ((mode == 'b' || mode == 'a') && annSaveOn == 'y') write(annSaveFile);
    return 0;
}

void resetreader() {
    readPointer = commandBuffer;
    lastChar = 0;
    ungotChar = 0;
    tokenPushedBack = 0;
}

void settypedline(const std::string& line) {
    std::size_t n = copyline(line, true);
    commandBuffer[n] = '\n';
    commandBuffer[n + 1] = 0;
    resetreader();
}

std::size_t linelimit() { return currentLineLimit; }

bool linegoeson() { return pieceGoesOn; }

ReaderPositionSaver::ReaderPositionSaver()
    : line_(commandBuffer, static_cast<std::size_t>(readPointer - commandBuffer) + std::strlen(readPointer)),
      readOffset_(static_cast<std::size_t>(readPointer - commandBuffer)),
      lineLimit_(currentLineLimit),
      lastChar_(lastChar),
      ungotChar_(ungotChar),
      lastToken_(lastToken),
      lastTokenClass_(lastTokenClass),
      tokenPushedBack_(tokenPushedBack),
      fixedTokenWidth_(fixedTokenWidth) {}

ReaderPositionSaver::~ReaderPositionSaver() {
    currentLineLimit = lineLimit_;
    growcommandbuffer(std::max(line_.size() + 1, currentLineLimit));
    std::memcpy(commandBuffer, line_.c_str(), line_.size() + 1);
    readPointer = commandBuffer + readOffset_;
    lastChar = lastChar_;
    ungotChar = ungotChar_;
    std::memcpy(lastToken, lastToken_.c_str(), lastToken_.size() + 1);
    lastTokenClass = lastTokenClass_;
    tokenPushedBack = tokenPushedBack_;
    fixedTokenWidth = fixedTokenWidth_;
}

ReaderSourceSaver::ReaderSourceSaver()
    : keyboardInput_(keyboardInput),
      replayMode_(replayMode),
      replayList_(replayList),
      replayCursor_(replayCursor) {}

ReaderSourceSaver::~ReaderSourceSaver() {
    keyboardInput = keyboardInput_;
    replayMode = replayMode_;
    replayList = replayList_;
    replayCursor = replayCursor_;
}

ReaderSwitch::ReaderSwitch(LineEcho echo)
    : addPrint_(addPrint),
      saveEcho_(saveEcho),
      annSaveEcho_(annSaveEcho),
      percentMode_(percentMode) {
    if (!textPushBack.empty()) {
        textPushBack_ = std::make_unique<std::deque<std::pair<std::string, int>>>();
        textPushBack_->swap(textPushBack);
    }
    if (echo == LineEcho::none) {
        addPrint = 0;
        saveEcho = 'n';
        annSaveEcho = 'n';
    }
    replayMode = 'n';
    replayList = nullptr;
    replayCursor = 0;
    ungotChar = 0;
    tokenPushedBack = 0;
    fixedTokenWidth = 0;
}

ReaderSwitch::~ReaderSwitch() {
    addPrint = addPrint_;
    saveEcho = saveEcho_;
    annSaveEcho = annSaveEcho_;
    percentMode = percentMode_;
    if (textPushBack_) textPushBack.swap(*textPushBack_);
    else textPushBack.clear();
}

ReaderFromFile::ReaderFromFile(LineEcho echo) : ReaderSwitch(echo) {
    keyboardInput = 'n';
    lastChar = '\n';  // the next character comes from the file's next line
}

ReaderFromText::ReaderFromText(const std::string& line, LineEcho echo) : ReaderSwitch(echo) {
    keyboardInput = 'y';
    settypedline(line);
}

ReaderFromLines::ReaderFromLines(const std::vector<std::string>& lines, ReplayStart start) {
    replayList = &lines;
    replayCursor = 0;
    if (start == ReplayStart::afterCallersLine) return;
    position_.emplace();
    keyboardInput = 'n';
    replayMode = 'y';
    settypedline("");
    // The empty line is read to its end first, or passed over at once.
    if (start == ReplayStart::firstLine) lastChar = '\n';
}

ReaderWithoutReplay::ReaderWithoutReplay() {
    replayMode = 'n';
    replayList = nullptr;
}

ReaderFileOnly::ReaderFileOnly() { keyboardInput = 'n'; }

// ---- text tokenizer ----

int textgetc(const std::string& text, std::size_t& pos) {
    if (pos >= text.size()) return -1;
    return static_cast<unsigned char>(text[pos++]);
}

int textungetc(const std::string&, std::size_t& pos) {
    if (pos == 0) return -1;
    --pos;
    return 0;
}

int textskipblanks(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size()) return -1;
    return static_cast<unsigned char>(text[pos]);
}

void pushtoken(const std::string& text, int cls) { textPushBack.emplace_back(text, cls); }

namespace {

// Expand the %-sequence at pos inside a token. Returns 0 and sets `literal` when the
// expansion begins with '%' (the caller keeps one '%' and moves past it); otherwise the
// text now holds the expansion at pos. A failure returns -1 with the token class set to
// the failure's status (a stop code), or to -1.
int expandintoken(std::string& text, std::size_t& pos, std::string& result, bool& literal,
                  int& cls) {
    result.clear();
    int status = expandpercent(result, text, pos);
    if (status != 0) {
        cls = status > 0 ? status : -1;
        return -1;
    }
    literal = !result.empty() && result[0] == '%';
    return 0;
}

}  // namespace

int stringtoken(std::string& out, std::string& text, std::size_t& pos, int& cls) {
    out.clear();
    if (!textPushBack.empty()) {
        out = textPushBack.front().first;
        cls = textPushBack.front().second;
        textPushBack.pop_front();
        return 0;
    }
    std::string result;
    int c;
    // Blanks, and %-sequences before the token.
    for (;;) {
        c = textskipblanks(text, pos);
        if (c < 0) {
            cls = -1;
            return -1;
        }
        if (c != '%') break;
        bool literal = false;
        if (expandintoken(text, pos, result, literal, cls) != 0) return -1;
        if (literal) {
            ++pos;
            out = "%";
            cls = '%';
            return 0;
        }
    }
    ++pos;
    if (c == '#') {
        while (pos < text.size() && text[pos] != '\n') ++pos;
        if (pos < text.size()) ++pos;
        out = "#";
        cls = lineEnd;
        return 0;
    }
    if (c == '"') {
        for (;;) {
            if (pos >= text.size()) {
                // The text ended first: its last character is not part of the token.
                char last = text.empty() ? 0 : text.back();
                if (!out.empty()) out.pop_back();
                if (last == '\n') {
                    cls = lineEnd;
                    return 0;
                }
                cls = -1;
                return -1;
            }
            int ch = static_cast<unsigned char>(text[pos]);
            if (ch == '"') {
                ++pos;
                cls = quotedToken;
                return 0;
            }
            if (ch == '%') {
                bool literal = false;
                if (expandintoken(text, pos, result, literal, cls) != 0) return -1;
                if (literal) {
                    out.push_back('%');
                    ++pos;
                } else {
                    out += result;
                    pos += result.size();
                }
                continue;
            }
            out.push_back(static_cast<char>(ch));
            ++pos;
        }
    }
    if (isPunct(c)) {
        out.push_back(static_cast<char>(c));
        cls = c;
        return 0;
    }
    bool number = isDigit(c) || c == '.';
    bool word = isLetter(c) || c == '\\';
    if (number || word) {
        out.push_back(static_cast<char>(c));
        for (;;) {
            if (pos >= text.size()) {
                cls = -1;
                return -1;
            }
            int ch = static_cast<unsigned char>(text[pos]);
            if (ch == '%') {
                bool literal = false;
                if (expandintoken(text, pos, result, literal, cls) != 0) return -1;
                if (literal) {
                    out.push_back('%');
                    ++pos;
                }
                continue;
            }
            auto at = [&](std::size_t p) { return p < text.size() ? static_cast<unsigned char>(text[p]) : 0; };
            bool more = number ? (isDigit(ch) || ch == '.' || ch == 'E' ||
                                  ((ch == '+' || ch == '-') && (out.back() == 'E' || out.back() == 'e')) ||
                                  (ch == 'e' && exponentafter(out, at(pos + 1), at(pos + 2))))
                               : continuesWord(ch);
            if (!more) break;
            out.push_back(static_cast<char>(ch));
            ++pos;
        }
        cls = number ? 'n' : 'a';
        return 0;
    }
    out.push_back(static_cast<char>(c));
    cls = c == '\n' ? 'f' : 'c';
    return 0;
}

int textterm(std::string& out, std::string& text, std::size_t& pos) {
    int cls = 0;
    if (stringtoken(out, text, pos, cls) < 0) return -1;
    if (cls == quotedToken) return 0;
    if (cls == wordToken) {
        std::string value;
        if (stringStore.value(out, value) == 0) {
            out = value;
            return 0;
        }
    }
    return -1;
}

int textquoted(std::string& out, std::string& text, std::size_t& pos) {
    struct ModeGuard {
        int saved = percentMode;
        ModeGuard() { percentMode = 0; }
        ~ModeGuard() { percentMode = saved; }
    } guard;
    out.clear();
    int c = textskipblanks(text, pos);
    if (c != '"') return -1;
    ++pos;
    for (;;) {
        int ch = textgetc(text, pos);
        if (ch < 0) return -1;
        if (ch == '"' || ch == '\n') return static_cast<int>(out.size());
        if (ch == '\\') {
            int next = textgetc(text, pos);
            if (next < 0 || next == '\n') return -1;
            out.push_back('\\');
            out.push_back(static_cast<char>(next));
            continue;
        }
        out.push_back(static_cast<char>(ch));
    }
}
