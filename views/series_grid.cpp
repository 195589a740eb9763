#include "views/series_grid.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "banks/databank.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "regress/regress_state.h"
#include "series/series_commands.h"
#include "series/series_state.h"
#include "forms/form.h"

std::vector<std::string> gridNames;
std::vector<std::string> gridFormats;
std::vector<float> gridValues;
int gridCount = 0, gridRows = 0;
JexDate gridStart;

TMattyFm MattyFm;
TTyFrm TyFrm;

void TDateConfig1::FormShow() {
    startDate = startDate2 = printDates[0];
    endDate = endDate2 = printDates[1];
    dateFrequency = static_cast<unsigned char>(JexDate(startDate).frequency);
}

namespace {

CommandStatus refused() {
    printout("Calling format is:\n");
    printout("gridty [\"file\" <filename>] [<stdate>] [<enddate>] series1 [<precision>] series2 "
             "[<precision>] series3  [<precision>] ...\n");
    return statusError;
}

std::string formatvalue(const std::string& format, float v) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<double>(v));
    return buffer;
}

std::string datetext(const JexDate& d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%9.3f ", static_cast<double>(d.toFloat()));
    return buffer;
}

// One row of the table file and of the save file: the date and the values.
std::string tablerow(const JexDate& date, const float* values, const std::vector<std::string>& formats) {
    std::string row = datetext(date);
    for (std::size_t c = 0; c < formats.size(); ++c)
        row += ismissing(values[c]) ? std::string("       -0.0") : formatvalue(formats[c], values[c]);
    return row;
}

// The date editor of the Dates menu, shown without waiting.
class DateEditorForm : public Form {
public:
    DateEditorForm() : Form("DateConfig1") {
        field("Date1", "Date 1", "Date1");
        field("Date2", "Date 2", "Date2");
        field("Date3", "Date 3", "Date3");
        button("OKButton", "OK").onClick = [] {};
        button("CancelButton", "Cancel").onClick = [] {};
        layout(Layout::column({Layout::text("Date Editor"), Layout::control("Date1"), Layout::control("Date2"),
                               Layout::control("Date3")}));
    }
    TDateConfig1 dates;
};

}  // namespace

// ---- the grid window ----

TMattyFm::TMattyFm() : ViewWindow("Doruvud Display") {
    menu_ = {menuitem("&Close", [this] { Close1Click(); }), menuitem("&Copy", [this] { Copy1Click(); }),
             menuitem("&Dates", nullptr, {menuitem("&Tdates", [this] { Gdates1Click(); })})};
}

std::string TMattyFm::cellText(int column, int row) const {
    if (row == 0 && column == 0) return "Dates";
    if (row == 0) return column <= gridCount ? gridNames[static_cast<std::size_t>(column - 1)] : "";
    if (row > gridRows || column > gridCount) return "";
    if (column == 0) return datetext(gridStart + (row - 1));
    const std::size_t c = static_cast<std::size_t>(column - 1);
    return formatvalue(gridFormats[c], gridValues[static_cast<std::size_t>(row - 1) * gridCount + c]);
}

std::string TMattyFm::consoleText() const {
    return gridconsoletext(caption(), colCount, rowCount, 1, [this](int c, int r) { return cellText(c, r); });
}

bool TMattyFm::choice(const std::string& word) {
    if (word.size() > 7 && samewords(word.substr(0, 7), "Select ")) {
        GridRect r;
        if (!readselection(word.substr(7), 1, 1, colCount, rowCount, r)) return false;
        selection = r;
        return true;
    }
    return false;
}

void TMattyFm::Copy1Click() {
    GridCopySource source;
    source.caption = caption();
    source.range = selection;
    source.cell = [this](int c, int r) { return cellText(c, r); };
    source.value = [](int c, int r, double& v) {
        if (r < 1 || r > gridRows || c < 1 || c > gridCount) return false;
        v = gridValues[static_cast<std::size_t>(r - 1) * gridCount + static_cast<std::size_t>(c - 1)];
        return true;
    };
    copygrid(source);
}

void TMattyFm::Close1Click() { closeReleasingEscape(); }

bool TMattyFm::escapeKey() {
    platform::pressEscape();
    Close1Click();
    return true;
}

void TMattyFm::Gdates1Click() {
    static DateEditorForm editor;
    editor.dates.FormShow();
    editor.showModal(true);
}

bool TMattyFm::closing() {
    gridNames.clear();
    gridFormats.clear();
    gridValues.clear();
    gridCount = gridRows = 0;
    return true;
}

// ---- the command ----

namespace {

// One gridty command: its line read step by step, then the table fetched, written and
// shown. The table file is written beside the file it replaces and put in place only when
// the command succeeds: a refused command leaves the old file as it was (the uncommitted
// temporary goes with the run).
class GridtyRun {
public:
    explicit GridtyRun(std::FILE* in) : in_(in) {}
    GridtyRun(const GridtyRun&) = delete;
    GridtyRun& operator=(const GridtyRun&) = delete;

    // "file <name>": the table also goes to that file. False after the message.
    bool readfile() {
        cls_ = gettoken(token_, in_, 1, tokenSize);
        if (cls_ != wordToken || std::strcmp(token_, "file") != 0) return true;
        cls_ = readfilename(token_, in_, sizeof token_);
        tableName_ = cls_ == wordToken || cls_ == quotedToken ? token_ : "";
        if (!tableName_.empty()) {
            tableFile_ = std::make_unique<platform::ReplacingFile>(tableName_);
            table_ = tableFile_->open("w");
        }
        if (!table_) {
            printout("Cannot open %s.\n", tableName_.c_str());
            droprest(in_, cls_);
            return false;
        }
        cls_ = gettoken(token_, in_, 1, tokenSize);
        return true;
    }

    // The first and the last date, else the print dates.
    void readdates() {
        if (cls_ != numberToken) return;
        startDate_ = JexDate();
        startDate_.parse(token_);
        cls_ = gettoken(token_, in_, 1, tokenSize);
        if (cls_ == numberToken) {
            endDate_ = JexDate();
            endDate_.parse(token_);
            cls_ = gettoken(token_, in_, 0, tokenSize);
        }
    }

    // The names, each with the precision that follows it (else the one before), up to the
    // line's end or ";". The outcome says how the command goes on.
    enum class Names { read, refused, abandoned, none };
    Names readnames() {
        int precision = formatGiven == 1 ? decs : 3;
        bool afterName = false;
        for (;; cls_ = gettoken(token_, in_, 0, tokenSize)) {
            if (cls_ == lineEnd || cls_ == inputEnd || cls_ == ';') break;
            if (cls_ == abortToken || platform::escapePressed()) {
                if (afterName) return Names::abandoned;
                break;
            }
            if (cls_ == ',') continue;
            if (cls_ == wordToken) {
                if (static_cast<int>(names_.size()) >= gridMaxNames) {
                    printout("doruvud handles a maximum of %d variables.\n", gridMaxNames);
                    return Names::refused;
                }
                names_.emplace_back(token_, std::min<std::size_t>(std::strlen(token_), gridNameLength));
                precisions_.push_back(precision);
                afterName = true;
            } else if (cls_ == numberToken && afterName) {
                int p = 0;
                if (!readintoftext(token_, p)) return Names::refused;
                if (p < 0 || p > 10) {
                    printout("Error:  in gridtype, illegal precision specified (%d).\n", p);
                    return Names::refused;
                }
                precision = precisions_.back() = p;
                afterName = false;
            } else {
                printout("Invalid variable name in position %d.\n", static_cast<int>(names_.size()));
                return Names::refused;
            }
        }
        if (names_.empty()) {
            printout("Calling format is:\n");
            printout("gridty [\"file\" <filename>] [<stdate>] [<enddate>]\n");
            printout("   series1 series2 series3 ... ;\n");
            return Names::none;
        }
        cls_ = lineEnd;  // the names are read: nothing more of the line is dropped
        return Names::read;
    }

    // The rows: the end date must lie within the workspace and not before the start.
    bool checkrows() {
        first_ = dateindex(startDate_.toFloat());
        if (startDate_.frequency == 0 || first_ < 0) {
            printout("\nError:  in Gridty command, first date before workspace begins.\n");
            return false;
        }
        const int last = dateindex(endDate_.toFloat());
        if (endDate_.frequency == 0 || last < 0 || last >= wsMaxObs || last >= seriesArrayLength) {
            printout("\nError:  in Gridty command, problem with second date.\n");
            return false;
        }
        if (startDate_.frequency != endDate_.frequency) {
            printout("\nError:  in Gridty command, the dates you provided are of different frequencies.\n");
            return false;
        }
        if (last < first_) {
            printout("\nError:  in Gridty command, problem with second date.\n");
            return false;
        }
        rows_ = last - first_ + 1;
        return true;
    }

    // Every series' values over the rows; each must have the start date's frequency.
    bool fetch() {
        const int count = static_cast<int>(names_.size());
        values_.assign(static_cast<std::size_t>(rows_) * count, 0.0f);
        std::vector<float> series(seriesArrayLength + 1);
        for (int c = 0; c < count; ++c) {
            char* none = nullptr;
            if (fetchseries(names_[c].c_str(), series.data(), none, nullptr, 0) != 0) {
                printout("Failed to find %s.\n", names_[c].c_str());
                return false;
            }
            if (currentFrequency != 0 && currentFrequency != startDate_.frequency) {
                printout("%s has wrong frequency.\n", names_[c].c_str());
                return false;
            }
            for (int r = 0; r < rows_; ++r) values_[static_cast<std::size_t>(r) * count + c] = series[first_ + r];
        }
        return true;
    }

    // The table to its file and the save file; false when the file could not be put in place.
    bool write() {
        const int count = static_cast<int>(names_.size());
        const bool toSave = saveOn == 'y' && saveFile != nullptr;
        if (table_) {
            std::fprintf(table_, "\n\"  Date\"");
            for (const std::string& name : names_) std::fprintf(table_, " \"%8s\"", name.c_str());
            std::fprintf(table_, "\n");
        } else if (toSave) {
            std::fprintf(saveFile, "\n   Date   ");
            for (const std::string& name : names_) std::fprintf(saveFile, " %10s", name.c_str());
            std::fprintf(saveFile, "\n");
        }
        for (int r = 0; r < rows_; ++r) {
            const std::string row = tablerow(startDate_ + r, &values_[static_cast<std::size_t>(r) * count], formats_);
            if (table_) std::fprintf(table_, "%s\n", row.c_str());
            if (toSave) {
                if (regZip == 'n') std::fputs(row.c_str(), saveFile);
                std::fputs("\n", saveFile);
            }
        }
        if (tableFile_ && !tableFile_->commit()) {
            printout("Cannot open %s.\n", tableName_.c_str());
            return false;
        }
        return true;
    }

    // The grid's window takes the table; from an add file it is modal: the add file waits
    // until it is closed.
    void show() {
        const int count = static_cast<int>(names_.size());
        gridNames = std::move(names_);
        gridFormats = std::move(formats_);
        gridValues = std::move(values_);
        gridCount = count;
        gridRows = rows_;
        gridStart = startDate_;
        MattyFm.colCount = count + 1;
        MattyFm.rowCount = rows_ + 1;
        MattyFm.selection = GridRect{1, 1, 1, 1};
        MattyFm.show(keyboardInput == 'n');
    }

    // The cells' formats from the precisions.
    void makeformats() {
        for (int p : precisions_) formats_.push_back(" %10." + std::to_string(p) + "f");
    }

    // A refusal: the rest of the line dropped, then the calling format.
    CommandStatus refuse() {
        droprest(in_, cls_);
        return refused();
    }

private:
    std::FILE* in_;
    int cls_ = 0;
    char token_[fileNameSize];
    std::unique_ptr<platform::ReplacingFile> tableFile_;
    std::FILE* table_ = nullptr;
    std::string tableName_;
    JexDate startDate_{printDates[0]}, endDate_{printDates[1]};
    std::vector<std::string> names_, formats_;
    std::vector<int> precisions_;
    int first_ = 0, rows_ = 0;
    std::vector<float> values_;
};

}  // namespace

CommandStatus gridtycmd(std::FILE* in) {
    GridtyRun run(in);
    if (!run.readfile()) return statusError;
    run.readdates();
    switch (run.readnames()) {
    case GridtyRun::Names::refused: return run.refuse();
    case GridtyRun::Names::abandoned:
    case GridtyRun::Names::none: return statusDone;
    case GridtyRun::Names::read: break;
    }
    run.makeformats();
    if (!run.checkrows() || !run.fetch()) return run.refuse();
    if (!run.write()) return statusError;
    run.show();
    return statusDone;
}

// ---- the typed-output grid ----

void TTyFrm::start(const std::string& text, int columns) {
    caption = text;
    colCount = columns;
    rowCount = 0;
    cells_.clear();
}

void TTyFrm::addline(const std::string& date, const float* values, int count) {
    std::vector<std::string> line(static_cast<std::size_t>(colCount));
    if (!line.empty()) line[0] = date;
    for (int k = 0; k < count && k + 1 < colCount; ++k)
        line[static_cast<std::size_t>(k) + 1] = formatvalue(" %10.3f", values[k]);
    cells_.push_back(std::move(line));
    rowCount = static_cast<int>(cells_.size());
}

const std::string& TTyFrm::cell(int column, int row) const {
    static const std::string none;
    if (row < 0 || row >= rowCount || column < 0 || column >= colCount) return none;
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// Typed listings reach the grid through the series listing's sink.
namespace {
const bool typedListingSinkSet = (typedListingSink = {[](const std::string& caption, int columns) { TyFrm.start(caption, columns); },
                                                      [](const std::string& date, const float* values, int count) {
                                                          TyFrm.addline(date, values, count);
                                                      }},
                                  true);
}  // namespace

std::string TTyFrm::consoleText() const {
    return gridconsoletext(caption, colCount, rowCount, 1, [this](int c, int r) { return cell(c, r); });
}

void resetseriesgrids() {
    MattyFm.close();
    MattyFm.colCount = MattyFm.rowCount = 1;
    TyFrm.start("", 0);
}
