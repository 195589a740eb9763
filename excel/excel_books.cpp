// Workbooks and sheets of the spreadsheet link: opening a workbook file, attaching to a
// sheet, creating workbooks and sheets, naming them and saving under a format keyword.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/printout.h"
#include "excel/excel.h"
#include "excel/workbook_files.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/process.h"

namespace {

// Limits of names and composed paths.
constexpr std::size_t nameLimit = 249;
// toolong checks the name as typed against nameLimit and the composed path against pathLimit.
// Either one over its limit prints the error itself, so callers only return -1.
constexpr std::size_t pathLimit = 259;

// Falls back to "." when the platform reports no directory, so a composed path becomes "./name"
// rather than the absolute "/name".
std::string workingdirectory() {
    const std::string cwd = platform::currentDirectory();
    return cwd.empty() ? std::string(".") : cwd;
}

// A name as a POSIX path: '\' is read as '/'.
std::string posixname(const std::string& name) {
    // Only backslashes change: "data\b.xlsx" becomes "data/b.xlsx", and every other character
    // stays as typed.
    std::string s = name;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool toolong(const std::string& name, const std::string& path) {
    if (name.size() <= nameLimit && path.size() <= pathLimit) return false;
    printout("\nError:  file name too long in XL command.\n");
    return true;
}

// The file formats of saveAs: keyword, the server's code, the extension appended.
struct SaveFormat {
    const char* keyword;
    int code;
    const char* extension;
};

// saveAs searches this table in order with a case-blind keyword match, and the first match wins.
// Excel5 and Excel7 share code 39. Every workbook-type code here is one that isworkbookcode
// accepts.
const SaveFormat saveFormats[] = {
    {"AddIn", 18, ".xlam"},        {"CSV", 6, ".csv"},          {"CSVMac", 22, ".csv"},
    {"CSVMSDOS", 24, ".csv"},      {"CSVWindows", 23, ".csv"},  {"DBF2", 7, ".dbf"},
    {"DBF3", 8, ".dbf"},           {"DBF4", 11, ".dbf"},        {"DIF", 9, ".dif"},
    {"Excel2", 16, ".xls"},        {"Excel2FarEast", 27, ".xls"}, {"Excel3", 29, ".xls"},
    {"Excel4", 33, ".xls"},        {"Excel5", 39, ".xls"},      {"Excel7", 39, ".xls"},
    {"Excel9795", 43, ".xls"},     {"Excel4Workbook", 35, ".xls"}, {"IntlAddIn", 26, ".xla"},
    {"IntlMacro", 25, ".xlsm"},    {"WorkbookNormal", -4143, ".xls"}, {"SYLK", 2, ".slk"},
    {"Template", 17, ".xltx"},     {"TextMac", 19, ".txt"},     {"TextMSDOS", 21, ".txt"},
    {"TextPrinter", 36, ".txt"},   {"TextWindows", 20, ".txt"}, {"WK1", 5, ".wk1"},
    {"WK1ALL", 31, ".wk1"},        {"WK1FMT", 30, ".wk1"},      {"WK3", 15, ".wk3"},
    {"WK4", 38, ".wk4"},           {"WK3FM3", 32, ".wk3"},      {"WKS", 4, ".wks"},
    {"WQ1", 34, ".wq1"},           {"UnicodeText", 42, ".txt"}, {"Html", 44, ".html"},
};

// True for the codes of WorkbookNormal, Excel2, Excel2FarEast, Excel3, Excel4, Excel5/Excel7,
// Excel9795 and Excel4Workbook. saveAs writes all of them in the model's single workbook format.
bool isworkbookcode(int code) {
    switch (code) {
    case -4143: case 16: case 27: case 29: case 33: case 39: case 43: case 35: return true;
    default: return false;
    }
}

// Whether two paths name one file (the same file on its device, or one path for a file that
// is not there yet).
bool samefile(const std::string& a, const std::string& b) {
    platform::FileFacts x, y;
    // Equal device and file numbers mean two different spellings reach one file. If either path
    // cannot be examined, the strings must match exactly.
    if (platform::fileFacts(a, x) && platform::fileFacts(b, y)) return x.device == y.device && x.number == y.number;
    return a == b;
}

bool endswithnocase(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    // The size test keeps the pointer arithmetic inside s: a string shorter than the tail never
    // matches, while "Book.XLS" does end with ".xls".
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

bool endsxls(const std::string& s) { return endswithnocase(s, ".xls"); }

}  // namespace

// ---- opening ----

int Excel::OpenWorkbook(const std::string& fileName) {
    // The application is started on demand. If it fails to start, the call ends before any link
    // changes.
    if (!application_ && OpenExcel() != 0) return -1;
    // Only one workbook is linked at a time, so an open one is closed first. The wait lets the
    // application finish before the next open.
    if (workbook_) {
        printout("Warning:  Workbook already is open.  Closing and continuing....\n");
        if (CloseWorkbook() != 0 || waitIfBusy() != 0) return -1;
    }
    // Sheet and chart links belong to the old workbook and must not outlive it.
    if (worksheet_ && CloseWorksheet() != 0) return -1;
    if (chart_ && CloseChart() != 0) return -1;
    // An empty name means a new workbook, made by Create with kind "wb", instead of an open.
    if (fileName.empty()) {
        Create("", "wb", "", "");
        return 0;
    }
    // name[0] is read below only after the empty case has returned, so it always exists.
    std::string name = posixname(fileName);
    std::string cwd = workingdirectory();
    std::string path;
    bool reportOpening = true;
    if (name[0] == '/') {
        // A full path: used as it is.
        if (toolong(fileName, name)) return -1;
        // A missing file closes the application link as well as refusing the open.
        if (!platform::fileExists(name)) {
            printout("\nWarning:  File %s not found in XL command.\n", fileName.c_str());
            printout("Check the path, from the working folder or from '/', if the problem persists.\n\n");
            CloseExcel();
            return -1;
        }
        path = name;
        // No "Opening" line is printed for a path given in full.
        reportOpening = false;
    } else if (name.rfind("..", 0) == 0) {
        // Leading ../ groups climb from the working directory, one level each.
        std::string rest = name;
        int levels = 0;
        // For cwd "/home/u/work" and "../../data/b.xlsx", two groups are stripped, giving levels =
        // 2 and rest = "data/b.xlsx".
        while (rest.size() >= 3 && rest.compare(0, 3, "../") == 0) {
            rest.erase(0, 3);
            ++levels;
        }
        std::string dir = cwd;
        // dir climbs "/home/u/work" to "/home/u" to "/home". At "/" the loop stops, and any levels
        // left over mean the path went above the root.
        while (levels > 0 && dir.size() > 1) {
            std::size_t slash = dir.rfind('/');
            // A last slash at position 0 means the parent is the root itself.
            dir = slash == 0 ? "/" : dir.substr(0, slash);
            --levels;
        }
        // Also refused is a rest that still begins with "..", such as a bare ".." or "..x", which
        // the loop above does not strip.
        if (levels != 0 || rest.rfind("..", 0) == 0) {
            printout("\n\nError:  In \"xl open\" command.\n");
            printout("Cannot open %s\n in directory %s.\n\n", fileName.c_str(), cwd.c_str());
            CloseExcel();
            return -1;
        }
        // Dropping the root's own slash avoids "//": dir "/" with rest "x.xlsx" gives "/x.xlsx".
        path = (dir == "/" ? "" : dir) + "/" + rest;
    } else {
        // Any other name is taken from the working directory; "./a.xlsx" becomes cwd +
        // "/./a.xlsx".
        path = cwd + "/" + name;
    }
    // Checked again on the composed path, which can exceed pathLimit even when the typed name does
    // not.
    if (toolong(fileName, path)) return -1;
    if (!platform::fileExists(path)) {
        printout("Warning:  Excel file cannot be found.  Give its path from the working folder or from '/'.\n");
        CloseExcel();
        return -1;
    }
    try {
        std::string unread;
        // openWorkbook fills unread with what the file holds that is not loaded. A non-empty text
        // only warns; the open goes on.
        workbook_ = &application_->openWorkbook(path, unread);
        if (!unread.empty())
            printout("Warning:  %s holds %s, which are not read; saving over it keeps the old file as %s.bak.\n",
                     path.c_str(), unread.c_str(), path.c_str());
        // The workbook is held for writing until xl close; one that another session (or
        // LibreOffice) holds opens read-only.
        if (workbook_->lock.take(path, workbook_->lockHolder) == platform::DocumentLock::heldElsewhere)
            printout("Warning:  %s is open for writing by %s; it is opened here read-only: xl save will not "
                     "write it (save it under another name).\n",
                     path.c_str(), workbook_->lockHolder.c_str());
    } catch (const std::exception& e) {
        // The reason is the file's; the link itself stands.
        printout("Error:  %s.\n", e.what());
        // Reset so that later calls see no workbook rather than a half-opened one.
        workbook_ = nullptr;
        return -1;
    }
    if (reportOpening) printout("Opening %s\n", path.c_str());
    // Every successful open ends by linking the first sheet, through OpenSheet with an empty text.
    return OpenSheet("") != 0 ? -1 : 0;
}

int Excel::OpenSheet(const std::string& text) {
    if (!application_) {
        printout("\nWarning:  Excel application not open.\n");
        return -1;
    }
    if (!workbook_) {
        printout("\nWarning:  Excel workbook not open.\n");
        return -1;
    }
    int result = 0;
    // A failed close only marks the result; a sheet is still chosen below.
    if (worksheet_ && CloseWorksheet() != 0) result = -1;
    sheetKind_ = 1;
    // Refreshed here because both the name search and the index check read sheetCount_.
    sheetCount_ = workbook_->sheetCount();
    long index = 1;
    if (!text.empty()) {
        char* end = nullptr;
        const char* s = text.c_str();
        // Numbers are decimal, or hexadecimal after "$" or "0x": "$A" and "0xA" both give sheet
        // 10.
        bool hex = s[0] == '$' || (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
        index = std::strtol(hex ? s + (s[0] == '$' ? 1 : 2) : s, &end, hex ? 16 : 10);
        // Text that is not wholly a number, such as "Sales" or "3a", is looked up by name. The
        // text "-1" is also looked up by name.
        if (end == s || *end != '\0') index = -1;
    } else if (sheetCount_ > 0) {
        // An empty text links sheet 1 when there is one. index stays 1, so the index branch below
        // links it again.
        worksheet_ = &workbook_->sheet(1);
    }
    if (index == -1) {
        xlmodel::Worksheet* found = nullptr;
        // Letter case does not count, in any script.
        const std::string wanted = xlmodel::casefolded(text);
        // The search stops at the first match, so names equal after folding give the
        // lowest-numbered sheet.
        for (int i = 1; i <= sheetCount_ && !found; ++i)
            if (xlmodel::casefolded(workbook_->sheet(i).name()) == wanted) found = &workbook_->sheet(i);
        // When no name matches, the link is closed and worksheet_ ends null while the call returns
        // -1.
        if (!found) {
            printout("\nError:  Cannot open sheet \"%s\".\n", text.c_str());
            CloseWorksheet();
            result = -1;
        }
        worksheet_ = found;
    } else if (index >= 1 && index <= sheetCount_) {
        worksheet_ = &workbook_->sheet(static_cast<int>(index));
        sheetKind_ = 1;
    } else {
        // Reached for 0 or a number past sheetCount_, which includes every number on a workbook
        // with no sheets.
        printout("\nError:  There is no worksheet \"%d\" in this workbook.\n", std::atoi(text.c_str()));
        worksheet_ = nullptr;
        sheetKind_ = 0;
        return -1;
    }
    if (worksheet_) {
        // The sheet is made active in its workbook and the workbook in the application; Create
        // later reads activeSheet to place new sheets.
        workbook_->activate(*worksheet_);
        application_->activate(workbook_);
    }
    return result;
}

// ---- creating ----

int Excel::Create(const std::string& name, const std::string& kindText, const std::string& format,
                  const std::string& placement) {
    // Kind is 's' for "worksheet" or "ws", 'c' for "chart" or "ch", and 'b' for any other text,
    // "wb" included.
    char kind = kindText == "worksheet" || kindText == "ws" ? 's' : kindText == "chart" || kindText == "ch" ? 'c' : 'b';
    if (!application_ && OpenExcel() != 0) return -1;
    // A new workbook replaces an open one, while a sheet or chart needs one already open.
    if (kind == 'b' && workbook_) {
        printout("Warning:  Workbook already is open.  Closing and continuing....\n");
        if (CloseWorkbook() != 0) return -1;
    }
    if (!workbook_) {
        if (kind == 's') {
            printout("Error:  Workbook is not open.  \nCannot add worksheet.\n");
            return -1;
        }
        if (kind == 'c') {
            printout("Error:  Workbook is not open.  \nCannot add chart.\n");
            return -1;
        }
    }
    try {
        if (kind == 's') {
            xlmodel::Worksheet* active = application_->activeSheet();
            // Placement starting with 'b', as in "before", puts the new sheet before the active
            // one. Any other text, or none, passes before = false.
            bool before = !placement.empty() && placement[0] == 'b';
            worksheet_ = &workbook_->addSheet(active, before);
            sheetKind_ = 1;
            if (!name.empty()) {
                // base is the name the new sheet got from addSheet; the loop finds its position by
                // that name.
                std::string base = worksheet_->name();
                // Other sheets whose name, cut at the last '-', equals the wanted name are
                // counted. With "Data" and "Data-2" present and name "Data", clashes = 2 and the
                // new sheet becomes "Data-3".
                int clashes = 0, position = 1;
                for (int i = 1; i <= workbook_->sheetCount(); ++i) {
                    const std::string& n = workbook_->sheet(i).name();
                    if (n == base) {
                        position = i;
                    } else {
                        std::size_t dash = n.rfind('-');
                        if ((dash == std::string::npos ? n : n.substr(0, dash)) == name) ++clashes;
                    }
                }
                std::string unique = clashes > 0 ? name + "-" + std::to_string(clashes + 1) : name;
                // worksheet_ is relinked to the new sheet found by position, because
                // setWorksheetName renames whatever worksheet_ points at.
                worksheet_ = &workbook_->sheet(position);
                if (setWorksheetName(unique) != 0) return -1;
            }
            return 0;
        }
        // A workbook (a chart kind takes the same road: the model has no chart sheets).
        workbook_ = &application_->addWorkbook();
        // The new workbook's active sheet becomes the linked sheet, so writes can follow at once.
        worksheet_ = workbook_->activeSheet();
        application_->sheetsInNewWorkbook = 1;
        sheetKind_ = 1;
        // A name saves the new workbook at once in mode 2, which turns alerts off for that save.
        if (!name.empty()) return saveAs(name, format, 2);
        return 0;
    } catch (const std::exception&) {
        printout("\nError:  cannot create new Excel %s.\n", kind == 's' ? "worksheet" : kind == 'c' ? "chart" : "workbook");
        return -1;
    }
}

// ---- saving ----

int Excel::SaveWorksheet(const std::string& fileName, const std::string& format, int mode) {
    if (!application_) {
        printout("Error:  Excel application not open, so you cannot save the worksheet.\n");
        return -1;
    }
    if (!workbook_) {
        printout("Error:  Workbook is not open, so you cannot save the worksheet.\n");
        return -1;
    }
    // Either a worksheet or a chart link is enough to save.
    if (!worksheet_ && !chart_) {
        printout("Error:  Worksheet is not open, so you cannot save the worksheet.\n");
        return -1;
    }
    return saveAs(fileName, format, mode) != 0 ? -1 : 0;
}

// Reports on the console and in a pause box, then turns alerts back on. It gives -1 for the caller
// to return.
int Excel::saveFailed() {
    printout("\nError:  in Excel::Save Worksheet().\n");
    pausebox("Error:  in Excel::Save Worksheet().", "Error");
    if (application_) application_->displayAlerts = true;
    return -1;
}

int Excel::saveAs(const std::string& fileName, const std::string& formatKeyword, int mode) {
    // Without a workbook there is nothing to save, and 0 is returned.
    if (!workbook_) return 0;
    // Every later return turns displayAlerts back on, including the one through saveFailed.
    if (mode == 2) application_->displayAlerts = false;
    const SaveFormat* found = nullptr;
    for (const SaveFormat& f : saveFormats)
        if (!found && strcasecmp(f.keyword, formatKeyword.c_str()) == 0) found = &f;
    // An unknown or empty keyword falls back to -4143, a workbook code, so such a file is written
    // as a workbook.
    int code = found ? found->code : -4143;
    // Set only for a named workbook-type keyword. It triggers the .xls warning once the save
    // succeeds.
    bool oldBinary = found && isworkbookcode(code);
    std::string path;
    if (fileName.empty()) {
        // Save: the workbook's own file and format (a new workbook goes to the working
        // directory under its name).
        path = workbook_->path();
        // A plain save ignores the keyword's code and keeps the workbook's own format.
        code = workbook_->fileFormat();
        if (path.empty()) {
            // A workbook "Book1" never saved, with cwd "/home/u", goes to "/home/u/Book1.xlsx".
            path = workingdirectory() + "/" + workbook_->name() + ".xlsx";
            code = xlmodel::xl::workbookFormat;
        }
    } else {
        std::string name = posixname(fileName);
        // name[0] exists because fileName is not empty in this branch.
        path = name[0] == '/' ? name : workingdirectory() + "/" + name;
        if (toolong(fileName, path)) {
            application_->displayAlerts = true;
            return -1;
        }
        // Only a point in the file's own name counts as its extension.
        std::size_t slash = path.rfind('/');
        // The search starts after the last slash, so "/a.b/file" has no extension while "file.csv"
        // has one.
        bool extension = path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
        // Every workbook code becomes the model's workbook format. "old.xls" becomes "old.xlsx"
        // with oldBinary set, "report" becomes "report.xlsx", and another extension such as
        // "report.csv" is kept.
        if (isworkbookcode(code)) {
            code = xlmodel::xl::workbookFormat;
            if (endsxls(path)) {
                oldBinary = true;
                path += "x";
            } else if (!extension) {
                path += ".xlsx";
            }
        } else if (!extension) {
            // found is not null here: a missing keyword gives -4143, which takes the branch above.
            path += found->extension;
        }
    }
    // Only the workbook format and the codes that textformat accepts get past this point. A plain
    // save of a workbook read in another format can stop here too.
    if (code != xlmodel::xl::workbookFormat && !xlmodel::textformat(code)) {
        printout("\nError:  file format %s cannot be written by Jex7; use a workbook, CSV or Text format.\n",
                 formatKeyword.c_str());
        application_->displayAlerts = true;
        return -1;
    }
    // Never over a file that another session holds, nor over this workbook's own file when
    // another program has written it since it was read or last saved here.
    const bool ownFile = !workbook_->path().empty() && samefile(path, workbook_->path());
    // A workbook opened read-only is written once its holder has let it go.
    if (ownFile && !workbook_->lockHolder.empty()) workbook_->lock.take(path, workbook_->lockHolder);
    // For its own file, the holder is the one recorded when the lock was taken. For any other
    // path, it is whoever holds that path's lock now.
    const std::string holder = ownFile ? workbook_->lockHolder : platform::DocumentLock::holderOf(path);
    if (!holder.empty()) {
        printout("Error:  %s is open for writing by %s; it is not saved over (xl save \"name\" saves the "
                 "workbook under another name).\n",
                 path.c_str(), holder.c_str());
        application_->displayAlerts = true;
        return -1;
    }
    // fileStamp records the file as read or last saved. Any difference means another writer, and
    // the save is refused.
    if (ownFile && xlmodel::changedsince(path, workbook_->fileStamp)) {
        printout("Error:  %s was changed by another program since this session read or saved it (its size, "
                 "time or content differ); it is not saved over (xl save \"name\" saves the workbook under "
                 "another name).\n",
                 path.c_str());
        application_->displayAlerts = true;
        return -1;
    }
    // Renaming the new file over the old needs only the folder's permission: a file this
    // user may not write (another user's, or read-only) is refused as a write would be.
    if (platform::fileExists(path) && !platform::mayWriteFile(path)) {
        printout("Error:  %s may not be written by this user (%s); it is not saved over (xl save \"name\" saves "
                 "the workbook under another name).\n",
                 path.c_str(), std::strerror(errno));
        application_->displayAlerts = true;
        return -1;
    }
    try {
        // Any exception from the write is reported and routed through saveFailed.
        xlmodel::saveworkbookfile(*workbook_, path, code);
    } catch (const std::exception& e) {
        printout("Error:  %s.\n", e.what());
        return saveFailed();
    }
    // Saved under another name: the workbook is that file's now, held for writing.
    if (!ownFile) {
        // The old file's lock is dropped and the new path's taken; take records any other holder
        // in lockHolder.
        workbook_->lock.release();
        workbook_->lock.take(path, workbook_->lockHolder);
    }
    if (oldBinary) printout("Warning:  .xls workbooks cannot be written; saved as %s.\n", path.c_str());
    // The name of a text file on a workbook: the format keyword decides, but say so.
    if (code == xlmodel::xl::workbookFormat && (endswithnocase(path, ".csv") || endswithnocase(path, ".txt")))
        printout("Warning:  %s is written as an .xlsx workbook, not as text (give a text format such as CSV to "
                 "write text).\n",
                 path.c_str());
    application_->displayAlerts = true;
    return 0;
}

// ---- sheet names ----

int Excel::setWorksheetName(const std::string& name) {
    // All three links are needed, since only a linked worksheet can be renamed.
    if (!application_ || !workbook_ || !worksheet_) {
        printout("Error:  Worksheet is not open.  \nCannot name worksheet.\n");
        return -1;
    }
    try {
        // Any exception from setName, such as a refused name, becomes the message below and -1.
        worksheet_->setName(name);
    } catch (const std::exception&) {
        printout("\nError:  cannot set worksheet name.\n");
        return -1;
    }
    return 0;
}

int Excel::setChartName(const std::string&) {
    // No chart sheet is ever linked in the model.
    printout("Error:  Chart is not open.  \nCannot name chart sheet.\n");
    return -1;
}

int Excel::getWorksheetName(std::string& name) {
    if (!application_ || !workbook_ || !worksheet_) {
        printout("Error:  Worksheet is not open.  \nCannot get name of worksheet.\n");
        return -1;
    }
    name = worksheet_->name();
    // The name is also kept in lastText_.
    lastText_ = name;
    return 0;
}

// Always fails, as no chart sheet is linked in the model.
int Excel::getChartName(std::string&) {
    printout("Error:  Chart is not open.  \nCannot get name of chart sheet.\n");
    return -1;
}
