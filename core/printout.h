// The results window writer: printf-like output assembled into lines; each completed line
// goes to the results window and, while catching is on, to the catch file.
#pragma once

#include <cstdio>
#include <string>

// Formatted text of one call (at most printBufferSize - 1 characters; longer text is cut).
constexpr int printBufferSize = 3000;
// Pending text longer than this is pushed out as a line before more is appended.
constexpr int printPushLimit = 500;
constexpr int printLongPushLimit = 2999;

// The catch switch ('y'/'n') and file, owned by the catch command.
extern char catchOn;
extern std::FILE* catchFile;

void printout(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printoutlong(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How many times printout, printoutlong and the boxes below have been called: a caller that
// compares it before and after a piece of work learns whether that work said anything.
unsigned long outputCount();

// How many error messages have been shown: printout calls whose own text (the format, not
// the values put into it) begins, after line ends and blanks, with "Error" followed by a
// colon, a blank, a comma, a point or "s", and the refusals counted with noteerror(). A run
// without a terminal ends with a failing status when it showed one. Warnings do not count.
unsigned long errorsShown();
// Counts a refusal whose message does not begin with "Error" ("Could not open x.cfg.").
void noteerror();
// Takes back the errors shown since `count` was read: an error caught by try ... catch.
void forgeterrors(unsigned long count);
// True for a printf format that begins an error message in the sense of errorsShown().
bool iserrorformat(const char* format);

// Text printed since the last completed line.
const std::string& pendingLine();
bool linePending();
void clearPendingLine();
// Pushes the text printed since the last completed line out as a line of its own.
void flushPendingLine();
// Copies a line to the catch file alone, while catching is on: a line that the results
// window shows already (a command typed at a terminal, where the line editor shows it).
void catchOnly(const std::string& line);

namespace platform {
class WorkerRecord;
}
// Prints the text a worker thread's print calls left in its record, as those calls would
// have printed it here (on the program's thread only).
void replayprinted(const platform::WorkerRecord& record);

// OK/Cancel box: 27 on Cancel, else 0.
int pausebox(const char* text, const char* caption);
// Plain notice captioned "Jex Message"; always 0.
int infobox(const char* text);
// The key wait of paged listings; never waits, always 0.
int waitkey();
