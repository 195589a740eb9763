// The workspace cache (wscache) and the dump of the workspace as data commands (wsdump).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "banks/jexbank.h"
#include "banks/other_commands.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "interp/print_settings.h"

namespace {

// The series count of a bank, set from outside the bank's own code: turning the cache on
// starts the count of cached series at 0.
struct CountAccess : DataBank {
    static void set(DataBank& bank, std::uint16_t n) { bank.*(&CountAccess::seriesCount_) = n; }
};

struct Series {
    std::string name;
    int frequency = 0;
    std::vector<float> values;
};

// Every series of the bank as it is stored, in its listing order: the frequency byte and the
// values of each record as they stand, neither aligned to the workspace nor cut, so that the
// cache's round trip moves them whole whatever their frequency. Any record that cannot be
// read stops it (-1) before anything is written.
int readstored(JexBank& bank, std::vector<Series>& out, bool stopOnEscape) {
    std::vector<std::string> names;
    bank.collectser(names, "", 0);
    out.clear();
    out.reserve(names.size());
    for (const std::string& name : names) {
        if (stopOnEscape && platform::escapePressed()) return 27;
        Series s;
        s.name = name;
        std::uint8_t frequency = 0;
        if (bank.getstored(name.c_str(), frequency, s.values) != 0) return -1;
        s.frequency = frequency;
        out.push_back(std::move(s));
    }
    return 0;
}

// The frequencies whose date text the data command reads back (annual, semiannual,
// quarterly, monthly). A daily date has a text (1990m1d1) but no date number, and the data
// command takes date numbers only.
bool datedfrequency(int frequency) {
    switch (frequency) {
    case 1: case 2: case 4: case 12: return true;
    default: return false;
    }
}

int cacheon(JexBank& bank) {
    if (bank.cacheOn()) return 0;
    const std::uint16_t savedCount = bank.seriesCount();
    std::vector<Series> all;
    const int rc = readstored(bank, all, true);
    if (rc != 0) return -1;
    bank.setCache(true);
    CountAccess::set(bank, 0);
    for (const Series& s : all) {
        bank.setFreq(s.frequency);
        if (bank.addser(s.name.c_str(), s.values.data(), 'n', static_cast<std::int16_t>(s.values.size())) < 0) {
            bank.setCache(false);
            CountAccess::set(bank, savedCount);
            return -1;
        }
    }
    return 0;
}

// Writes the cached series, in the sorted order of their names, into a new bank beside the
// workspace files, renames it over them and opens it as the workspace bank. Each record goes
// as it stands (its frequency byte and values), and the new data file keeps the bytes the old
// one holds beyond the new records, as a delete leaves them: a record length misread from the
// header moves pieces of the records whole and loses none of their bytes. Everything is made,
// put in place and opened again in the folder of the data file the workspace holds open,
// wherever the working directory or that folder's own name has gone since it was opened.
int cacheoff(JexBank*& bank) {
    if (!bank->cacheOn()) return 0;
    std::vector<Series> all;
    if (readstored(*bank, all, false) != 0) return -1;
    if (!bank->holdsDataFile(bank->indexPath())) return -1;
    const platform::Folder folder = bank->folder();
    const std::string stem = bank->stemName();
    // The new files are made beside the files they replace (their links followed), so that
    // a bank reached through links stays one bank, and replace both at once. A folder that
    // refuses new files refuses the write-back before anything is made.
    const JexBank::Replacement files = JexBank::replacementFor(folder, stem);
    for (const auto& [made, replaced] : {std::pair{files.newData, files.data}, std::pair{files.newIndex, files.index}})
        if (!bank->mayMakeFile(made, "the cached series are written there into " + folder.shown(made) +
                                         " before it takes the place of " + folder.shown(replaced)))
            return -1;
    const std::string part = files.newData.substr(0, files.newData.size() - 4);
    const std::string title = bank->title();
    const int baseYear = bank->baseyear(), maxObs = bank->maxObs(), firstMonth = bank->firstMonth();
    auto dropPart = [&]() {
        platform::removeFile(folder, files.newData);
        platform::removeFile(folder, files.newIndex);
    };
    // A marker left by a replacement that was finished when the bank opened.
    platform::removeFile(folder, files.ready);
    {
        JexBank fresh(folder, part, "New", baseYear, maxObs, firstMonth, 0);
        bool ok = fresh.isOpen();
        if (ok && !title.empty()) fresh.settitle(title.c_str());
        for (std::size_t i = 0; ok && i < all.size(); ++i) {
            fresh.setFreq(all[i].frequency);
            ok = fresh.addser(all[i].name.c_str(), all[i].values.data(), 'n',
                              static_cast<std::int16_t>(all[i].values.size())) >= 0;
        }
        if (ok) ok = fresh.writeIndex() == 0;
        if (!ok) {
            dropPart();
            return -1;
        }
    }
    if (bank->keepBytesBeyond(files.newData) != 0) {
        dropPart();
        return -1;
    }
    // The index was written beside the data file: it goes beside the index it replaces.
    if (part + ".ind" != files.newIndex && !platform::moveFile(folder, part + ".ind", files.newIndex)) {
        platform::removeFile(folder, part + ".ind");
        dropPart();
        return -1;
    }
    // The new files take the permissions of the ones they replace.
    for (const auto& [from, to] : {std::pair{files.data, files.newData}, std::pair{files.index, files.newIndex}}) {
        std::FILE* old = platform::openOwnFile(folder, from, "rb");
        std::FILE* made = platform::openOwnFile(folder, to, "rb");
        if (old && made) platform::copyPermissions(old, made);
        if (old) std::fclose(old);
        if (made) std::fclose(made);
    }
    if (!JexBank::replaceFiles(files)) return -1;
    auto* reopened = new JexBank(folder, stem, "ReadWrite", baseYear, maxObs, firstMonth);
    if (!reopened->isOpen()) {
        delete reopened;
        return -1;
    }
    reopened->nameAs(*bank);
    bank->setWriteBackRefused(false);  // its cache is written back: it discards nothing
    if (bank == workspaceBank) {
        delete workspaceBank;
        setWorkspaceBank(reopened);
    } else {
        delete bank;
    }
    bank = reopened;
    return 0;
}

}  // namespace

CommandStatus wscachecmd(std::FILE* in) {
    JexBank* bank = workspaceBank;
    if (!bank) {
        printout("\nError:  no workspace bank.\n");
        return statusError;
    }
    const std::uint16_t frequency = bank->freq();
    char token[tokenSize];
    const int cls = gettoken(token, in, 0, tokenSize);
    CommandStatus rc = statusDone;
    if (cls == wordToken && (token[0] == 'y' || std::strcmp(token, "on") == 0)) {
        rc = asstatus(cacheon(*bank));
    } else if (cls == wordToken && (token[0] == 'n' || std::strcmp(token, "off") == 0)) {
        rc = asstatus(cacheoff(bank));
        if (rc != 0) {
            // Opening the bank again, or any other workspace, discards the cache: the road
            // that keeps the series goes through a dump.
            bank->setWriteBackRefused(true);
            printout("\nError:  the cached series could not be written back; the cache stays on. To keep them, "
                     "dump them now (decs 6, then wsdump <file>: the dump has the decimals decs gives), then open "
                     "the bank where its files are now (wsbank) and run the dump (add <file>): a workspace bank "
                     "closed or replaced with its cache on discards them.\n");
        }
    } else if (endclass(cls)) {
        printout("Cache setting:  %s.\n", bank->cacheOn() ? "yes" : "no");
    } else {
        skipline(in);
        rc = statusError;
    }
    bank->setFreq(frequency);
    return rc;
}

CommandStatus wsdumpcmd(std::FILE* in) {
    JexBank* bank = workspaceBank;
    char name[fileNameSize];
    int cls = readfilename(name, in, sizeof name);
    if (cls != wordToken && cls != quotedToken) {
        printout("Error:  invalid file name given for bank dump.\n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    if (!bank) {
        printout("\nError:  no workspace bank.\n");
        skipline(in);
        return statusError;
    }
    char token[tokenSize];
    cls = gettoken(token, in, 0, tokenSize);
    bool range = false;
    if (cls == wordToken && token[0] == 't') {
        range = true;
        skipline(in);
    } else if (!endclass(cls)) {
        printout("Error:  invalid argument given after file name for bank dump.\n");
        skipline(in);
        return statusError;
    }
    // The dump is written beside the file it replaces and renamed over it once complete, so
    // a refused command or a failed write leaves an earlier file of that name as it was.
    platform::ReplacingFile dump(name);
    std::FILE* out = dump.open("w");
    if (!out) {
        printout("Error:  cannot dump bank to %s: %s.\n", name, std::strerror(errno));
        return statusError;
    }
    const int w = widthGiven ? width : 12;
    const int d = decsGiven ? decs : 1;
    char valueFormat[32], missingFormat[32];
    std::snprintf(valueFormat, sizeof valueFormat, " %%%d.%df", w, d);
    std::snprintf(missingFormat, sizeof missingFormat, " %%%ds", w);

    const std::uint16_t frequency = bank->freq();
    std::vector<std::string> names;
    bank->collectser(names, "", 0);
    std::vector<float> v(seriesArrayLength);
    CommandStatus rc = statusDone;
    int writeFailure = 0;
    const int n = std::min<int>(bank->maxObs(), seriesArrayLength);
    std::vector<float> stored;
    for (const std::string& series : names) {
        if (platform::escapePressed()) break;
        // The frequency byte as stored says how the block is dated. One whose record cannot
        // be read is left out and named (its reader says why); the others are written.
        std::uint8_t storedFrequency = 0;
        if (bank->getstored(series.c_str(), storedFrequency, stored) != 0) {
            printout("Error:  the series %s is not in the dump %s: its values cannot be read.\n",
                     series.c_str(), name);
            rc = statusError;
            continue;
        }
        // The date text carries the frequencies 1, 2, 4 and 12. A series of any other
        // frequency (daily, 0 among them) is dated as an annual one from the base year, each
        // value at its own index (its values are read where they stand, as the workspace reads
        // them), and a frequency line after its block gives the frequency back.
        const bool dated = datedfrequency(storedFrequency);
        if (dated) {
            if (bank->getser(series.c_str(), v.data(), -1) != 0) {
                printout("Error:  the series %s is not in the dump %s: its values cannot be read.\n",
                         series.c_str(), name);
                rc = statusError;
                continue;
            }
        } else {
            std::fill(v.begin(), v.end(), 0.0f);
            std::copy(stored.begin(), stored.begin() + std::min<std::size_t>(stored.size(), n), v.begin());
        }
        // f dates the block; p (the series' own frequency, 0 counted as 1) picks the years of
        // a print-date range.
        const int f = dated ? storedFrequency : 1;
        const int p = storedFrequency ? storedFrequency : 1;
        JexDate date;
        date.setMonth(static_cast<std::int16_t>(bank->baseyear()),
                      static_cast<std::int16_t>(bank->firstMonth()), f);
        int first = 0, last = n - 1;
        if (range) {
            const int y1 = printDateRange[0].year, y2 = printDateRange[1].year;
            if (storedFrequency == 13) {
                // Whole years of days, counted from the bank's first day.
                JexDate start;
                start.setMonth(static_cast<std::int16_t>(bank->baseyear()),
                               static_cast<std::int16_t>(bank->firstMonth()), 13);
                first = JexDate(static_cast<std::int16_t>(y1), 1, 1, 13) - start;
                last = JexDate(static_cast<std::int16_t>(y2 + 1), 1, 1, 13) - start - 1;
            } else {
                first = (y1 - bank->baseyear()) * p;
                last = (y2 + 1 - bank->baseyear()) * p - 1;
            }
            date = JexDate(static_cast<std::int16_t>(y1), 1, 0, static_cast<std::uint8_t>(f));
            if (first < 0) {
                date = date + (-first);
                first = 0;
            }
            if (last > n - 1) last = n - 1;
            if (first > last) continue;
        } else {
            auto empty = [](float x) { return ismissing(x) || std::fabs(x) < 0.0000001f; };
            while (first <= last && empty(v[first])) ++first;
            while (last >= first && empty(v[last])) --last;
            if (first > last) continue;
            date = date + first;
        }
        if (!dated) date = JexDate(static_cast<std::int16_t>(bank->baseyear() + first), 1, 0, 1);
        char text[JexDate::textSize];
        std::fprintf(out, "data %s\n%s", series.c_str(), date.print(text, '4'));
        for (int i = first, k = 1; i <= last; ++i, ++k) {
            if (ismissing(v[i])) std::fprintf(out, missingFormat, "?");
            else std::fprintf(out, valueFormat, static_cast<double>(v[i]));
            date = date + 1;
            if (obsPerLineGiven && obsPerLine > 0 && k % obsPerLine == 0 && i < last)
                std::fprintf(out, "\n%s", date.print(text, '4'));
        }
        std::fprintf(out, "\n");
        if (!dated) std::fprintf(out, "frequency %s %d\n", series.c_str(), storedFrequency);
        // A write refused (a full disk) ends the dump; its reason is the system's.
        if (std::ferror(out)) {
            writeFailure = errno;
            break;
        }
    }
    // A series that could not be read is left out, the others written (the result is then an
    // error); a failed write keeps the earlier file.
    if (!dump.commit()) {
        const int cause = writeFailure ? writeFailure : errno;
        printout("Error:  cannot write %s: %s.\n", name, std::strerror(cause ? cause : EIO));
        rc = statusError;
    }
    bank->setFreq(frequency);
    return rc;
}
