// The directory-of-forecasts bank.
#include "banks/dirfor.h"


#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "banks/compbank.h"
#include "core/bytes.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// Listing lines longer than this keep only their first 239 characters; the rest of the line is
// still consumed.
constexpr std::size_t listingLineLimit = 239;

// One line of the listing file without its line end, cut to the limit; false at the end.
bool readline(std::FILE* f, std::string& line) {
    // True when at least one character was read, so a last line without a line end still counts
    // and an empty line gives true with an empty string; only a trailing carriage return is
    // removed.
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < listingLineLimit) line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// The integer that starts at column `col` (leading blanks skipped); false when the line is
// shorter or holds no number there.
bool intat(const std::string& line, std::size_t col, long& out, std::size_t width = 0) {
    // strtol skips leading blanks and stops at the first non-digit, so "  12ab" gives 12. width
    // limits the field, e.g. column 17 with width 3 reads only columns 17..19.
    if (col >= line.size()) return false;
    std::string field = width ? line.substr(col, width) : line.substr(col);
    const char* s = field.c_str();
    char* end = nullptr;
    out = std::strtol(s, &end, 10);
    return end != s;
}

// The file name of a listing line: cut at the first comma, blanks trimmed.
std::string filenamefrom(const std::string& line) {
    // Without a comma the whole line is used; e.g. "  hist.dhs , note" gives "hist.dhs".
    std::string name = line.substr(0, line.find(','));
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    std::size_t b = 0;
    while (b < name.size() && std::isspace(static_cast<unsigned char>(name[b]))) ++b;
    return name.substr(b);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Opens name "rb"; when that fails and the name has no point, name + ext.
std::FILE* openwithext(std::string& name, const char* ext) {
    // The name is tried as given first; only when that fails and the name has no '.' is the
    // extension added, e.g. "fore" becomes "fore.dfr", and name is left holding the extended form.
    std::FILE* f = platform::openFile(name, "rb");
    if (!f && name.find('.') == std::string::npos) {
        std::string other = name + ext;
        f = platform::openFile(other, "rb");
        if (f) name = other;
        else name = other;
    }
    return f;
}

// Two exact bit patterns count as no value, as does any magnitude below 1e-8 (zero included) or
// above 1e13; a NaN fails the comparison and so counts as no value too.
bool nohistoryvalue(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    if (bits == 0xFFFF4455u || bits == 0x7FFF4455u) return true;
    const float a = std::fabs(v);
    return !(a >= 0.00000001f) || a > 1e13f;
}

}  // namespace

// The listing is parsed first; it also opens the history file and reads the macro names. Then the
// forecast file is opened, and its header is read from the position of record 1, where group
// records start only at record 2. status_ is 0 while opening, and -1 on any failure.
Dirfor::Dirfor(const char* stem, const char* listing) : DataBank(stem) {
    className_ = "Dirfor";
    kind_ = 'd';
    firstMonth_ = 1;
    frequency_ = 1;
    status_ = 0;
    listingName_ = (listing && *listing) ? listing : "dirfor.dat";
    listingFile_ = platform::openFile(listingName_, "r");
    if (!listingFile_) {
        printout("Cannot open %s.\n", listingName_.c_str());
        status_ = -1;
        return;
    }
    if (parseListing() != 0 || !ready_) {
        status_ = -1;
        return;
    }
    std::string name = stem ? stem : "";
    dataFile_ = openwithext(name, ".dfr");
    if (!dataFile_) {
        printout("Cannot open %s.\n", name.c_str());
        status_ = -1;
        return;
    }
    dataPath_ = name;
    holdFolder(dataPath_);
    forecastSize_ = filesize(dataFile_);
    const long pos = 4L * recordLength_;
    if (!platform::seekTo(dataFile_, pos)) {
        printout("Error fseeking on Dirfor file.  Pos=%ld.\n", pos);
        status_ = -1;
        return;
    }
    std::uint8_t h[97];
    if (!bytes::readBytes(dataFile_, h, sizeof h)) {
        printout("Error reading Dirfor.\n");
        status_ = -1;
        return;
    }
    // A base year below 1900 is taken as an offset from 1900, e.g. 95 gives 1995. The
    // forecast-year count sits at byte 4, and the title at byte 56, cut to 40 characters.
    int base = bytes::getU16(h);
    if (base < 1900) base += 1900;
    forecastBase_ = base;
    forecastYears_ = bytes::getI16(h + 4);
    {
        std::string t;
        bytes::ByteReader in(h + 56, 41);
        in.fixedText(t, 41);
        title_ = t.substr(0, 40);
    }
    if (forecastYears_ < 0 || forecastYears_ > recordLength_) {
        fail("number of forecast years outside the record");
        return;
    }
    // With history, a series begins historyLength-1 years before the base; e.g. base 2000, history
    // length 10 and 15 forecast years give a start of 1991 and 24 observations.
    if (history_) {
        historyStart_ = base - historyLength_ + 1;
        baseYear_ = static_cast<std::uint16_t>(historyStart_);
        maxObs_ = static_cast<std::uint16_t>(base + forecastYears_ - historyStart_);
    } else {
        baseYear_ = static_cast<std::uint16_t>(base);
        maxObs_ = static_cast<std::uint16_t>(forecastYears_);
    }
    // The longest spliced series, historyLength-1 history entries plus the forecast, must fit in
    // one series array.
    if ((history_ ? historyLength_ - 1 : 0) + forecastYears_ > seriesArrayLength) {
        fail("history and forecast longer than a series");
        return;
    }
    status_ = 1;
}

// parseListing closes the listing on every path it returns from, so this normally closes only the
// data and history files.
Dirfor::~Dirfor() {
    if (listingFile_) std::fclose(listingFile_);
    if (dataFile_) std::fclose(dataFile_);
    if (historyFile_) std::fclose(historyFile_);
}

// The report always names the listing file; it marks the bank not open and returns -1 so callers
// can return its result directly.
int Dirfor::fail(const char* what) {
    printout("\nError:  %s is damaged (%s).\n", listingName_.c_str(), what);
    status_ = -1;
    return -1;
}

// Listing layout: a count n followed by 2n skipped lines; the record length and then the history
// length, each at column 17 (width 3) of the second of two lines; the history file name; the group
// count; then two lines of 4-wide fields from column 16 holding, per group, the count of numbers
// and the count of stems.
int Dirfor::parseListing() {
    std::FILE* f = listingFile_;
    std::string line;
    auto next = [&]() { return readline(f, line); };
    // Every return goes through this, so listingFile_ is closed and cleared once parsing ends,
    // whether it succeeds or fails.
    auto closelisting = [&](int rc) {
        std::fclose(listingFile_);
        listingFile_ = nullptr;
        return rc;
    };
    long n = 0;
    if (!next() || !intat(line, 0, n) || n < 0 || n > 100000) return closelisting(fail("bad first line"));
    for (long i = 0; i < 2 * n; ++i)
        if (!next()) return closelisting(fail("cut short"));
    long k = 0, h = 0;
    if (!next() || !next() || !intat(line, 17, k, 3)) return closelisting(fail("no record length"));
    if (!next() || !next() || !intat(line, 17, h, 3)) return closelisting(fail("no history length"));
    if (k < 1 || k > seriesArrayLength) return closelisting(fail("record length out of range"));
    if (h < 0 || h > seriesArrayLength) return closelisting(fail("history length out of range"));
    recordLength_ = static_cast<int>(k);
    historyLength_ = static_cast<int>(h);
    if (!next()) return closelisting(fail("no history file name"));
    historyName_ = filenamefrom(line);
    long q = 0;
    if (!next() || !intat(line, 0, q)) return closelisting(fail("no group count"));
    if (q < 1 || q > maxGroups) return closelisting(fail("group count out of range"));
    groups_ = static_cast<int>(q);
    numbers_.assign(groups_, 0);
    stems_.assign(groups_, 0);
    for (int pass = 0; pass < 2; ++pass) {
        if (!next()) return closelisting(fail("cut short"));
        for (int i = 0; i < groups_; ++i) {
            long v = 0;
            if (!intat(line, 16 + 4 * static_cast<std::size_t>(i), v, 4) || v < 0 ||
                (pass == 1 && v > maxStems) || v > 65535)
                return closelisting(fail(pass == 0 ? "bad count of numbers" : "bad count of stems"));
            (pass == 0 ? numbers_ : stems_)[i] = static_cast<int>(v);
        }
    }
    // bases_ holds each group's first record: bases_[0] is 1 and each group takes numbers*stems
    // records; e.g. numbers {3,2} and stems {4,5} give {1,13,23}.
    bases_.assign(groups_ + 1, 0);
    bases_[0] = 1;
    for (int i = 0; i < groups_; ++i)
        bases_[i + 1] = static_cast<std::int64_t>(numbers_[i]) * stems_[i] + bases_[i];
    groupStems_.assign(groups_, {});

    // The history file; without it the bank carries on with forecasts alone.
    if (historyLength_ > 0 && !historyName_.empty()) {
        historyFile_ = openwithext(historyName_, ".dhs");
        if (!historyFile_) printout("Cannot open %s.\n", historyName_.c_str());
        else historySize_ = filesize(historyFile_);
    }
    history_ = historyFile_ != nullptr;

    // The group blocks; the end of the file ends them early.
    for (int block = 0; block < groups_; ++block) {
        if (!next()) break;
        long g = 0;
        if (!intat(line, 7, g) || g < 1 || g > groups_) {
            printout("Problem in DIRFOR.DAT file! Line is:\n%s\n", line.c_str());
            return closelisting(-1);
        }
        if (g == macroGroup) {
            if (!next() || !next() || !next()) break;
            macroFileName_ = filenamefrom(line);
        } else {
            auto& stems = groupStems_[g - 1];
            stems.clear();
            for (int i = 0; i < stems_[g - 1]; ++i) {
                if (!next()) break;
                long ordinal = 0;
                // Ordinals must run 1, 2, 3... in order, and the line must reach past column 31 to
                // hold a stem name.
                if (!intat(line, 6, ordinal) || ordinal != i + 1 || line.size() <= 31) {
                    printout("Problem in DIRFOR.DAT file! Line is:\n%s\n", line.c_str());
                    return closelisting(-1);
                }
                std::size_t b = 31;
                while (b < line.size() && line[b] == ' ') ++b;
                std::size_t e = b;
                while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e]))) ++e;
                if (e == b) {
                    printout("Problem in DIRFOR.DAT file! Line is:\n%s\n", line.c_str());
                    return closelisting(-1);
                }
                // The stem is the first word from column 31 on, lowercased; running out of memory
                // gives -3 rather than -1.
                try {
                    stems.push_back(lower(line.substr(b, e - b)));
                } catch (const std::bad_alloc&) {
                    printout("Unable to allocate memory");
                    return closelisting(-3);
                }
                if (!next()) break;
            }
        }
        if (!next()) break;
    }

    // The macro names.
    macros_.clear();
    // Two macro-file layouts are tried: a 16-bit count at offset 0 with names from offset 4, then
    // a count at offset 5 with names from offset 9. Each name is 8 bytes, cut at the first blank
    // or NUL and lowercased.
    if (!macroFileName_.empty()) {
        std::FILE* mf = platform::openFile(macroFileName_, "rb");
        if (!mf) {
            printout("Cannot open %s.\n", macroFileName_.c_str());
            return closelisting(-1);
        }
        std::int16_t count = 0;
        long first = 4;
        bool ok = bytes::readI16(mf, count);
        macroLayout_ = 0;
        if (!ok || count < 0 || count > maxMacros) {
            ok = platform::seekTo(mf, 5) && bytes::readI16(mf, count);
            macroLayout_ = 1;
            first = 9;
            if (!ok || count < 0 || count > maxMacros) {
                printout("Can't read macronames on %s.\n", macroFileName_.c_str());
                std::fclose(mf);
                return closelisting(-1);
            }
        }
        if (!platform::seekTo(mf, first)) {
            printout("Error fseeking on %s file.  Pos=%ld.\n", macroFileName_.c_str(), first);
            std::fclose(mf);
            return closelisting(-1);
        }
        for (int i = 0; i < count; ++i) {
            char raw[8];
            if (!bytes::readBytes(mf, raw, 8)) {
                printout("Error reading %s.\n", macroFileName_.c_str());
                std::fclose(mf);
                return closelisting(-1);
            }
            std::string name;
            for (char c : raw) {
                if (c == ' ' || c == 0) break;
                name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            }
            macros_.push_back(name);
        }
        std::fclose(mf);
        // Macro records are placed after bases_ of the macro group, so macro names are refused
        // when the listing has fewer groups than that.
        if (groups_ < macroGroup && !macros_.empty()) return closelisting(fail("macro names without their group"));
    }
    // The count includes each macro plus stems times numbers for each group; the macro group's
    // stem list stays empty and adds nothing. It must fit the 16-bit series count.
    std::int64_t count = static_cast<std::int64_t>(macros_.size());
    for (int g = 0; g < groups_; ++g)
        count += static_cast<std::int64_t>(groupStems_[g].size()) * numbers_[g];
    if (count > 65535) return closelisting(fail("too many series"));
    seriesCount_ = static_cast<std::uint16_t>(count);
    ready_ = true;
    return closelisting(0);
}

std::uint16_t Dirfor::baseyear() { return baseYear_; }

// Within a group, records run number by number, with all stems for number 1 first; e.g. bases_[j]
// 13, 5 stems, stem index 2 and number 3 give 13+2+10+1 = 26.
std::int64_t Dirfor::groupRecord(int j, int i, int n) const {
    return bases_[j] + i + static_cast<std::int64_t>(stems_[j]) * (n - 1) + 1;
}

// The m-th macro, counted from 0, lies after bases_ of the macro group; e.g. bases_ 23 and m 0
// give record 24.
std::int64_t Dirfor::macroRecord(int m) const {
    return m + (groups_ >= macroGroup ? bases_[macroGroup - 1] : 0) + 1;
}

// A record sits at record*length*4 bytes. A negative record, a failed seek, or a read that would
// pass the size measured when the file was opened gives -1, with out left as length zeros.
int Dirfor::readrecord(std::FILE* f, std::int64_t record, int length, std::vector<float>& out,
                       const char* fileWord) {
    const std::int64_t pos = 4 * static_cast<std::int64_t>(length) * record;
    const std::int64_t size = f == dataFile_ ? forecastSize_ : historySize_;
    if (record < 0 || !platform::seekTo(f, pos)) {
        printout("Error fseeking on %s file.  Pos=%ld.\n", fileWord, static_cast<long>(pos));
        return -1;
    }
    out.assign(length, 0.0f);
    std::vector<std::uint8_t> raw(4 * static_cast<std::size_t>(length));
    if (pos + static_cast<std::int64_t>(raw.size()) > size || !bytes::readBytes(f, raw.data(), raw.size())) {
        printout("Error reading %s.\n", fileWord);
        return -1;
    }
    for (int k = 0; k < length; ++k) out[k] = bytes::getF32(&raw[4 * k]);
    return 0;
}

// With history: the forecast moves to entry D on, and the history, scaled so that its last
// value (the base year) meets the forecast at D, fills the entries before it.
int Dirfor::splice(float* array, std::int64_t record) {
    const int d = forecastBase_ - historyStart_;
    for (int k = forecastYears_ - 1; k >= 0; --k) array[d + k] = array[k];
    for (int k = 0; k < d; ++k) array[k] = 0.0f;
    for (int k = d + forecastYears_; k < seriesArrayLength; ++k) array[k] = MISSING;
    std::vector<float> hist;
    if (readrecord(historyFile_, record, historyLength_, hist, "Dirhis") != 0) {
        for (int k = 0; k <= historyLength_ - 2; ++k) array[k] = 0.0f;
        return -1;
    }
    for (float& v : hist)
        if (nohistoryvalue(v)) v = 0.0f;
    const float last = hist[historyLength_ - 1];
    const float ratio = last != 0.0f ? array[d] / last : 0.0f;
    for (int k = 0; k <= historyLength_ - 2; ++k) array[k] = hist[k] * ratio;
    return 0;
}

// Names are matched exactly against the lowercased macro names. An absent name returns 1, so
// getser goes on to the groups. For a macro, entries past the record are MISSING, and the splice
// result (0, or -1 when the history is unreadable) is returned.
int Dirfor::getMacro(const char* name, float* array) {
    int m = -1;
    for (std::size_t i = 0; i < macros_.size(); ++i)
        if (macros_[i] == name) {
            m = static_cast<int>(i);
            break;
        }
    if (m < 0) {
        for (int k = 0; k <= historyLength_ - 2; ++k) array[k] = 0.0f;
        return 1;
    }
    const std::int64_t record = macroRecord(m);
    std::vector<float> values;
    if (readrecord(dataFile_, record, recordLength_, values, "Dirfor") != 0) return -1;
    for (int k = 0; k < seriesArrayLength; ++k) array[k] = k < recordLength_ ? values[k] : MISSING;
    if (!history_) return 0;
    return splice(array, record);
}

// The number splitdigits returns must be at least 1; the stem it writes is then compared with each
// group's stems, in order.
int Dirfor::getGroupSeries(const char* name, float* array) {
    std::vector<char> stem(std::strlen(name) + 1);
    const int n = splitdigits(name, stem.data());
    if (n < 1) return -1;
    for (int j = 0; j < groups_; ++j) {
        const auto& stems = groupStems_[j];
        for (std::size_t i = 0; i < stems.size(); ++i) {
            if (stems[i] != stem.data()) continue;
            // Only this group is left; later groups are still searched for the same stem.
            if (n > numbers_[j]) break;  // past the group's numbers: not in the bank
            const std::int64_t record = groupRecord(j, static_cast<int>(i), n);
            std::vector<float> values;
            if (readrecord(dataFile_, record, recordLength_, values, "Dirfor") != 0) {
                for (int k = 0; k <= historyLength_ - 2; ++k) array[k] = 0.0f;
                return -1;
            }
            for (int k = 0; k < seriesArrayLength; ++k) {
                float v = k < recordLength_ ? values[k] : MISSING;
                if (k < recordLength_) {
                    const float a = std::fabs(v);
                    // Forecast values of magnitude below 1e-8 (or NaN) or above 1e10 become 0, a
                    // tighter upper limit than nohistoryvalue's 1e13.
                    if (!(a >= 0.00000001f) || a > 1e10f) v = 0.0f;
                }
                array[k] = v;
            }
            if (!history_) return 0;
            return splice(array, record) == 0 ? 0 : -1;
        }
    }
    // A name found in no group returns -2, with the first historyLength entries zeroed.
    for (int k = 0; k < historyLength_; ++k) array[k] = 0.0f;
    return -2;
}

// A null array is replaced by a scratch array, so an existence test still reads the whole series.
// Macros are looked up before groups, so a macro hides a group series of the same name. The result
// is 0 when found, -1 when unreadable, -2 when absent.
std::int16_t Dirfor::getser(const char* name, float* array, std::int16_t) {
    if (status_ != 1 || !name) return -1;
    std::vector<float> scratch;
    if (!array) {
        scratch.resize(seriesArrayLength);
        array = scratch.data();
    }
    const int r = getMacro(name, array);
    if (r != 1) return static_cast<std::int16_t>(r);
    return static_cast<std::int16_t>(getGroupSeries(name, array));
}

// Group series are named as stem plus number, 1..numbers for each group, and listed group by group
// with macros last; the macro group's slot is skipped. Escape returns the names collected so far.
// Names longer than 63 characters are cut by the buffer.
std::int16_t Dirfor::collectser(std::vector<std::string>& list, const char* pattern,
                                std::int16_t) {
    list.clear();
    const char* p = pattern ? pattern : "";
    char name[64];
    for (int g = 0; g < groups_; ++g) {
        if (g == macroGroup - 1) continue;
        for (const std::string& stem : groupStems_[g])
            for (int k = 1; k <= numbers_[g]; ++k) {
                if (platform::escapePressed()) return 0;
                std::snprintf(name, sizeof name, "%s%d", stem.c_str(), k);
                if (*p == 0 || wildmatch(name, p) == 1) list.emplace_back(name);
            }
    }
    for (const std::string& m : macros_) {
        if (platform::escapePressed()) return 0;
        if (*p == 0 || wildmatch(m.c_str(), p) == 1) list.push_back(m);
    }
    return 0;
}

// The base year comes through baseyear(), and no first-month line is printed.
int Dirfor::info(std::int16_t slot) {
    printout("Index file read.\n");
    printout("Title of assigned bank:%s\n", title_.c_str());
    printout("\r\nBase year %d.", baseyear());
    printout("Max observations per series %d.\n", maxObs_);
    printout("Contains %d series.\n", seriesCount_);
    if (slot != 0) printout("\r\nThis bank assigned as bank: %c.\r\n", 'a' + slot);
    return 0;
}
