// The files of the workbook model: .xlsx workbooks (written with libxlsxwriter, read by our
// own reader over libzip and pugixml) and the text formats (.csv and tab-separated .txt,
// written and read by our own code). Every reader refuses a damaged file with a reason and
// never trusts a size or an index read from it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "excel/workbook_model.h"

namespace xlmodel {

// Text formats by the server's file-format code.
struct TextFormat {
    char separator;   // ',' or '\t'
    const char* end;  // line end: "\r\n" or "\r"
    bool utf16;       // UTF-16LE with a byte-order mark
};
// The text format of a file-format code; null for a code that is not a text format.
const TextFormat* textformat(int code);

// Reads a workbook file by its extension (.csv, .txt; anything else as .xlsx). ServerError
// with a reason naming the file when it cannot be read; `warning` receives what the file
// holds that is not read (cells beyond IV65536, charts, pictures, comments), else "".
std::unique_ptr<Workbook> readworkbookfile(const std::string& path, std::string& warning);
// The .xlsx reader over bytes in memory (the fuzz target's entry); `name` names them in
// reasons.
std::unique_ptr<Workbook> readxlsxbytes(const void* data, std::size_t size,
                                        const std::string& name, std::string& warning);

// Writes the workbook in a file format (workbookFormat or a text format's code) under a
// temporary name of its own beside the target and puts it in place whole (a symbolic link is
// followed and the old file's permissions kept, so that the link and the mode stay and two
// sessions saving at once each leave a whole file); a file opened with unread content and
// saved over is first kept as <path>.bak. ServerError when it cannot be written: the old
// file is then as it was. The workbook then names the file and is no longer modified.
void saveworkbookfile(Workbook& book, const std::string& path, int format);

// How the file at `path` stands now (unknown when it cannot be read): its size and time, and
// with `bytes` the hash of its bytes.
Workbook::FileStamp filestamp(const std::string& path, bool bytes = true);
// Whether the file at `path` is no longer as `stamp` saw it (its size, modification time or
// bytes differ); a file that is not there any more has lost nothing.
bool changedsince(const std::string& path, const Workbook::FileStamp& stamp);

// The model's text bytes as UTF-8: valid UTF-8 passes through, any other byte is taken as
// Latin-1.
std::string toutf8(const std::string& bytes);

// Internal pieces of the writers and readers.
void writexlsx(const Workbook& book, const std::string& path);
// Whether the .xlsx writer streams each sheet's rows out as they are done rather than holding
// every cell until the end: for workbooks of few sheets (as many as the process may keep
// files open), no merged range, and some thousands of cells a sheet.
bool xlsxstreamed(const Workbook& book);
// The bytes of a text file of the active sheet.
std::string textfilebytes(const Workbook& book, const TextFormat& f);
// The cells of a range as text lines: values as their formats show them (a formula's value
// likewise), separated and each line ended as given; with isoDates, dates as yyyy-mm-dd, as
// a text file holds them (textfiletext).
std::string sheettext(const Worksheet& sheet, const Rect& area, char separator, const char* end,
                      bool isoDates = false);
// The longest line of a CSV or text file that is read (bytes, its line end aside): a file
// with a longer one is refused, its line named, before more of it is read.
constexpr std::size_t maxTextLineBytes = std::size_t{1} << 20;
std::unique_ptr<Workbook> readtextfile(const std::string& path, char separator,
                                       std::string& warning);
// The text reader over bytes in memory (the fuzz target's entry); `path` names them.
std::unique_ptr<Workbook> readtextbytes(const std::string& bytes, const std::string& path, char separator,
                                        std::string& warning);
// The width the .xlsx writer stores for a column width, and the width read back from it.
double storedwidth(double width);
double widthfromstored(double stored);
// A colour (red + 256 green + 65536 blue) as the index of the nearest colour of the legacy
// palette (8 to 63; the first of equally near ones), the way a sheet view stores its
// gridlines' colour; and the colour of such an index (-1 for none: 64 is the default colour).
int nearestpaletteindex(int color);
int palettecolor(int index);

}  // namespace xlmodel
