// Text files read as they are checked: a line at a time, never more than a bound held, the
// first NUL byte (no text file holds one) stopping the reader where it stands. The add files'
// reader takes its pieces of a line from here, and the program's own small files (settings,
// lists) are read with BoundedLines, opened with openRegularFile so that a pipe or a device
// in their place is never waited on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"

namespace platform {

// Reads the next piece of a line into `out`: the bytes up to and including a line feed, or
// the first `max` bytes of a longer line, or what is left before the end of the file. A NUL
// byte ends the piece before it (the NUL itself is read) and sets `nul`. Returns the number
// of bytes put into `out` (0 at the end of the file).
std::size_t readLinePiece(std::FILE* f, char* out, std::size_t max, bool& nul);

// How opening a file for reading went.
enum class OpenedFile { opened, missing, notRegular, failed };
// Opens the file a path names (its symbolic links followed) for reading, "rb", only when it
// is a regular file: a pipe, a device or a folder under the name is never opened to wait on
// (notRegular). `facts` tells what was found (kind and size); errno tells why on failed. A
// beside file a cut save left is named first, as openFile (platform/files.h) names it, unless
// `quiet`.
OpenedFile openRegularFile(const std::string& path, std::FILE*& out, FileFacts& facts, bool quiet = false);

// The lines of a text file, each held only while it is read: none longer than `maxLine`
// bytes (its line end aside), and no more than `maxBytes` bytes read in all. The first NUL
// byte, a longer line or more bytes than that stop the reader there, before the line that
// holds them is given.
class BoundedLines {
public:
    enum class Stop { none, end, nulByte, longLine, tooLarge, readError };
    BoundedLines(std::FILE* f, std::size_t maxLine, std::int64_t maxBytes);
    // The next line without its line end (a line feed, and a carriage return before it);
    // false when the reader has stopped: stop() tells why (end: the file ended).
    bool next(std::string& line);
    Stop stop() const { return stop_; }
    // The number (from 1) of the line last given, or of the line where the reader stopped.
    long lineNumber() const { return line_; }

private:
    std::FILE* f_;
    std::size_t maxLine_;
    std::int64_t maxBytes_;
    std::int64_t read_ = 0;
    long line_ = 0;
    Stop stop_ = Stop::none;
};

}  // namespace platform
