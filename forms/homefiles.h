// The program's own small files in its home: the settings file JexReg.ini and the
// recent-files list file_history.dat. Each is read a line at a time as it is checked, within
// bounds: a file that is no regular file (a pipe, a folder, a device, a link to one), larger
// than homeFileMaxBytes, holding a NUL byte or a line longer than homeFileMaxLine, or that
// cannot be read is refused with a warning naming it, and left as it is: the end of the
// program does not write it, and says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr std::int64_t homeFileMaxBytes = std::int64_t{1} << 20;
constexpr std::size_t homeFileMaxLine = std::size_t{1} << 16;

// What reading a home file found: no file, a file read whole, or a file refused.
enum class HomeFileRead { absent, read, refused };

// Reads the file a line at a time, giving each line (without its line end) to `line`. A
// refused file is named in a warning ("Warning:  <path> <why>: ..."), unless `quiet`; the
// lines before a damaged line have been given.
HomeFileRead readhomefile(const std::string& path, const std::function<void(const std::string&)>& line,
                          bool quiet = false);

// What the end of the program prints in place of writing a refused file: "Warning:  <what>
// not written to <path>, which was refused when it was read."
void homefilenotwritten(const std::string& what, const std::string& path);
