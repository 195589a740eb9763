// Tables of series: matty and matpr print several series side by side, a row per date.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "banks/databank.h"
#include "banks/listing_commands.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "series/export_commands.h"
#include "series/series_state.h"

namespace {

constexpr int maxNames = 100;
constexpr int maxTokens = 150;

void usage(bool spaced) {
    printout("Format of matty is:\n");
    printout(spaced ? "matty | matpr [file <file_name>] [<date1> [<date2>]] [<dump>]\n"
                    : "matty | matpr [file <file_name>] [<date1>[<date2>]] [<dump>]\n");
    printout("    <ser1> <ser2> .... <serN> ;\n");
}

// One matty or matpr command: its line read step by step, then the table printed. The
// table file is written beside the file it replaces and renamed over it when the table is
// complete: a refused command leaves an earlier file of that name as it was (the
// uncommitted temporary goes with the run). Each reading
// step returns false after its message (the statement skipped where it was not ended).
class MattyRun {
public:
    explicit MattyRun(std::FILE* in) : in_(in) {}
    MattyRun(const MattyRun&) = delete;
    MattyRun& operator=(const MattyRun&) = delete;

    // The first token; false when the line holds nothing (the usage is then printed).
    bool readfirst() {
        cls_ = gettoken(token_, in_, 1, tokenSize);
        if (!endclass(cls_)) return true;
        usage(true);
        printout("\nNote that the keyword \"file\" must preceed the optional file name.\n");
        return false;
    }

    // "file <name>": the table goes to that file instead of the results window.
    bool readfile() {
        if (cls_ != wordToken || std::strcmp(token_, "file") != 0) return true;
        cls_ = readfilename(token_, in_, sizeof token_);
        if (cls_ != wordToken && cls_ != quotedToken) {
            printout("\r\n Can't open %s\r\n", "");
            if (!endclass(cls_)) skipstatement(in_);
            return false;
        }
        tablePath_ = token_;
        tableFile_ = std::make_unique<platform::ReplacingFile>(tablePath_);
        table_ = tableFile_->open("w");
        if (!table_) {
            printout("\r\n Can't open %s\r\n", token_);
            skipstatement(in_);
            return false;
        }
        cls_ = gettoken(token_, in_, 1, tokenSize);
        return true;
    }

    // Two dates, which become the print dates; else the print dates as they stand.
    bool readdates() {
        d1_ = printDateRange[0];
        d2_ = printDateRange[1];
        if (cls_ != numberToken) return true;
        JexDate first;
        if (first.parse(token_) != 0 && first.frequency == 0) {
            skipstatement(in_);  // a text no date holds, said by parse
            return false;
        }
        JexDate wsFirst;
        wsFirst.setMonth(wsBaseYear, cfgFirstMonth, first.frequency);
        if (first.frequency == 0 || (first < wsFirst) == 1) {
            printout("\r\n First date is before beginning of workspace bank. \r\n");
            skipstatement(in_);
            return false;
        }
        cls_ = gettoken(token_, in_, 1, tokenSize);
        JexDate second;
        if (cls_ != numberToken || second.parse(token_) != 0 || second.frequency == 0) {
            printout("\r\n Need two dates. \r\n");
            if (!endclass(cls_)) skipstatement(in_);
            return false;
        }
        printDateRange[0] = first;
        printDates[0] = first.toFloat();
        printDateRange[1] = second;
        printDates[1] = second.toFloat();
        printDatesSet = 'y';
        if (second.wsIndex() >= wsMaxObs) {
            printout("\r\n Second date is too far out. \r\n");
            skipstatement(in_);
            return false;
        }
        d1_ = first;
        d2_ = second;
        cls_ = gettoken(token_, in_, 0, tokenSize);
        return true;
    }

    // "dump": the save file gets the rows without the heading.
    void readdump() {
        if (cls_ == wordToken && std::strcmp(token_, "dump") == 0) {
            dump_ = true;
            cls_ = gettoken(token_, in_, 0, tokenSize);
        }
    }

    // The rows' dates lie in the workspace, in one frequency.
    bool checkrows() {
        if (d1_.frequency == 0 || d2_.frequency == 0 || d1_.frequency != d2_.frequency) {
            printout("\r\n Need two dates. \r\n");
            if (!endclass(cls_)) skipstatement(in_);
            return false;
        }
        i1_ = d1_.wsIndex();
        i2_ = d2_.wsIndex();
        if (i1_ < 0 || i2_ >= wsMaxObs || i2_ >= seriesArrayLength) {
            printout("\r\n Second date is too far out. \r\n");
            if (!endclass(cls_)) skipstatement(in_);
            return false;
        }
        return true;
    }

    // The names, up to ";" (or the end of a typed line), each fetched as it is read.
    bool readseries() {
        int tokens = 0;
        for (;; cls_ = gettoken(token_, in_, 0, tokenSize)) {
            if (cls_ == ';' || cls_ == inputEnd || cls_ == abortToken) return true;
            if (cls_ == lineEnd) {
                if (keyboardInput == 'y' || !in_) return true;
                continue;
            }
            if (++tokens > maxTokens) {
                printout("Error in matty:\n");
                printout("\";\" missing in second line.");
                usage(false);
                return false;
            }
            if (cls_ != wordToken) continue;
            if (static_cast<int>(names_.size()) >= maxNames) {
                printout("No more than %d names.\n", maxNames);
                skipstatement(in_);
                return false;
            }
            names_.emplace_back(token_);
            series_.emplace_back(seriesArrayLength + 1);
            char* none = nullptr;
            if (fetchseries(token_, series_.back().data(), none, in_, 1) != 0) {
                skipstatement(in_);
                return false;
            }
            if (currentFrequency != 0 && currentFrequency != d1_.frequency) {
                printout("\r\n%s has wrong frequency.\r\n", names_.back().c_str());
                skipstatement(in_);
                return false;
            }
        }
    }

    // The table: to its file, else to the results window; a row per date, also to the save
    // file when it is open. statusDone, or statusError when the table file could not be written.
    CommandStatus print() {
        const int w = formatGiven == 1 ? width : 10;
        const int d = formatGiven == 1 ? decs : 3;
        char valueFormat[32];
        std::snprintf(valueFormat, sizeof valueFormat, " %%%d.%df", w, d);
        char dateHead[32], nameHead[32], dateCell[32];
        if (widthGiven) {
            std::snprintf(dateHead, sizeof dateHead, "%%-%d.%ds", width, width);
            std::snprintf(nameHead, sizeof nameHead, " %%%d.%ds", width, width);
            std::snprintf(dateCell, sizeof dateCell, "%%-%d.%ds", width, width);
        } else {
            std::snprintf(dateHead, sizeof dateHead, "%%%ds", 10);
            std::snprintf(nameHead, sizeof nameHead, " %%%ds", 10);
            std::snprintf(dateCell, sizeof dateCell, "%s", "%-8.8s");
        }
        const bool toSave = saveOn == 'y' && saveFile;
        if (table_) {
            std::fprintf(table_, dateHead, "Date");
            for (const auto& name : names_) std::fprintf(table_, nameHead, name.c_str());
        } else if (toSave && !dump_) {
            std::fprintf(saveFile, dateHead, "Date");
            for (const auto& name : names_) std::fprintf(saveFile, nameHead, name.c_str());
            std::fprintf(saveFile, "\n");
        }

        char text[JexDate::textSize];
        for (int i = i1_; i <= i2_; ++i) {
            (d1_ + (i - i1_)).print(text, yearFormat);
            std::string row;
            char cell[64];
            std::snprintf(cell, sizeof cell, dateCell, text);
            row += cell;
            for (const auto& s : series_) {
                std::snprintf(cell, sizeof cell, valueFormat, static_cast<double>(s[i]));
                row += cell;
            }
            if (table_) std::fprintf(table_, "\n%s", row.c_str());
            else if (addPrint == 1) printout("%s\r\n", row.c_str());
            if (toSave) std::fprintf(saveFile, "%s\n", row.c_str());
        }
        if (!table_ && addPrint == 1) printout("\r\n");
        CommandStatus result = statusDone;
        if (table_) {
            const bool written = tableFile_->commit();
            table_ = nullptr;
            if (!written) {
                printout("\nError:  cannot write %s.\n", tablePath_.c_str());
                result = statusError;
            }
        }
        if (toSave && !dump_) std::fprintf(saveFile, "\n");
        return result;
    }

private:
    std::FILE* in_;
    int cls_ = 0;
    char token_[fileNameSize];
    std::FILE* table_ = nullptr;
    std::string tablePath_;
    std::unique_ptr<platform::ReplacingFile> tableFile_;
    JexDate d1_, d2_;
    int i1_ = 0, i2_ = 0;
    bool dump_ = false;
    std::vector<std::string> names_;
    std::vector<std::vector<float>> series_;
};

}  // namespace

CommandStatus mattycmd(std::FILE* in) {
    MattyRun run(in);
    if (!run.readfirst()) return statusDone;
    if (!run.readfile() || !run.readdates()) return statusError;
    run.readdump();
    if (!run.checkrows() || !run.readseries()) return statusError;
    return run.print();
}
