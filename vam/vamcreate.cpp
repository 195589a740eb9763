// Creating a Vam bank from a configuration file: the .vam file with every value set to one
// fill value, and the declaration files <cfg stem>.glb and <cfg stem>.rsz beside the
// configuration file. Nothing is written until the whole configuration has been read, and
// the new bank is written beside the old one and renamed over it, so a mistake in the
// configuration or a killed run never damages an existing bank.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "banks/slots.h"
#include "core/bytes.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "vam/groups.h"
#include "vam/vam_commands.h"
#include "vam/vamfile.h"
#include "vam/vamjournal.h"
#include "vam/vampath.h"

namespace {

constexpr int poolLimit = 60000;
// The most rows, or columns, of one element.
constexpr long maxVamDimension = 65535;

void box(const char* text) {
    platform::current().messageBox(text, "", platform::Buttons::Ok);
}

bool nameclass(int cls) { return cls == wordToken || cls == quotedToken; }

struct Element {
    std::string name;
    long rows = 0, columns = 0;
    std::string rowsField, columnsField;  // as written
    int lags = 0;
    char type = 'v';
    std::string rowStub, columnStub;
};

// The names joined with `separator`, with "\n   " before every `perLine`-th name after the
// first line's `firstLine` names.
std::string joinnames(const std::vector<std::string>& names, const char* separator,
                      int firstLine, int perLine) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) out += separator;
        if (k >= static_cast<std::size_t>(firstLine) && (k - firstLine) % perLine == 0)
            out += "\n   ";
        out += names[k];
    }
    return out;
}

std::string upperlag(const std::string& name) {
    std::string u = name;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u + "lag";
}

std::string glbtext(const std::vector<Element>& els) {
    std::vector<std::string> vectors, matrices, lagged;
    for (const Element& e : els) {
        if (e.columns < 2) vectors.push_back(e.name);
        if (e.columns != 1) matrices.push_back(e.name);
        if (e.columns < 2 && e.lags != 0) lagged.push_back(upperlag(e.name));
    }
    std::string out;
    if (!vectors.empty()) out += "GLOBAL Vector " + joinnames(vectors, ", ", 7, 7) + ";\n";
    if (!matrices.empty()) out += "GLOBAL Matrix " + joinnames(matrices, ", ", 7, 7) + ";\n";
    if (!lagged.empty()) out += "GLOBAL Matrix " + joinnames(lagged, ", ", 7, 7) + ";\n";
    return out;
}

std::string rsztext(const std::vector<Element>& els) {
    std::vector<std::string> vectors, matrices, lagged;
    auto sizing = [](const std::string& a, const std::string& b) {
        return a + ".r(\"" + b + "\")";
    };
    for (const Element& e : els) {
        if (e.columns < 2) vectors.push_back(sizing(e.name, e.name));
        if (e.columns != 1) matrices.push_back(sizing(e.name, e.name));
        if (e.columns < 2 && e.lags != 0) lagged.push_back(sizing(upperlag(e.name), e.name));
    }
    std::string out = joinnames(vectors, "; ", 3, 4) + ";\n";
    out += joinnames(matrices, "; ", 3, 4) + ";\n";
    if (!lagged.empty()) out += joinnames(lagged, ", ", 7, 7) + ";\n";
    return out;
}

// A journal left beside the bank just replaced (by a session that ended without closing it)
// belongs to a file that is no longer there. One that holds nothing goes; one that holds a
// change is kept aside under the name that says it is not this bank's. Either is said.
void setasideoldjournal(const std::string& bankPath) {
    const std::string journal = VamJournal::pathFor(bankPath);
    if (platform::pathKind(journal) != platform::PathKind::file) return;
    bool holdsNothing = false;
    if (std::FILE* j = platform::openOwnFile(journal, "rb")) {
        const VamJournalContents c = readvamjournal(
            [j](std::int64_t pos, std::uint8_t* out, std::size_t n) { return platform::readAt(j, pos, out, n); },
            platform::fileSize(j));
        holdsNothing = c.state == VamJournalContents::State::empty && !c.cutShort &&
                       (c.headerSize > 0 || platform::fileSize(j) == 0);
        std::fclose(j);
    }
    if (holdsNothing && platform::removeFile(journal)) {
        printout("The journal %s of the bank replaced held no store; it is removed.\n", journal.c_str());
        return;
    }
    std::string why;
    const std::string kept = VamJournal::keepAside(platform::Folder(), journal, ".not-this-bank", why);
    if (!kept.empty())
        printout("Warning:  the journal %s of the bank replaced is kept as %s; nothing of it goes into "
                 "the new bank.\n",
                 journal.c_str(), kept.c_str());
    else
        printout("Warning:  the journal %s of the bank replaced stays where it is (it cannot be renamed: "
                 "%s).\n",
                 journal.c_str(), why.c_str());
}

// Writes the .vam beside its final name and renames it over (platform::ReplacingFile: its
// links followed, its permissions kept); false after a message, the old bank untouched.
bool writevam(const std::string& path, const VamTables& t, int periods, float fill) {
    platform::ReplacingFile out(path);
    std::FILE* f = out.open("wb");
    if (!f) {
        // Why, as the other writers say it (a beside file a cut save left: "File exists").
        printout("Could not open %s: %s.\n", path.c_str(), std::strerror(errno));
        noteerror();
        return false;
    }
    std::vector<std::uint8_t> head = encodevamtables(t);
    bool ok = bytes::writeBytes(f, head.data(), head.size());
    std::vector<std::uint8_t> record;
    try {
        record.resize(static_cast<std::size_t>(t.header.recordFloats) * 4);
    } catch (const std::bad_alloc&) {
        printout("Malloc failed in zeroout.\n");
        noteerror();
        return false;
    }
    for (std::size_t k = 0; k < record.size(); k += 4) bytes::putF32(record.data() + k, fill);
    for (int p = 0; ok && p < periods; ++p) ok = bytes::writeBytes(f, record.data(), record.size());
    if (ok && out.commit()) {
        setasideoldjournal(path);
        return true;
    }
    printout("\nError:  cannot write %s.\n", path.c_str());
    return false;
}

// The bank that vamcreate would make anew must not be open: in another program (its lock
// is held), nor in a slot of this one (whose stores would go into the file replaced). False
// after a message; `lock` holds the old file's lock while the new one is written.
bool bankfree(const std::string& path, platform::FileLock& lock, std::FILE*& old) {
    old = platform::openFile(path, "rb", true);  // (a beside file is named by the save that replaces it)
    if (!old) return true;  // nothing there yet
    if (const int slot = vamslotof(old); slot >= 0) {
        printout("\nError:  the Vam bank %s is open as bank %c; close it before vamcreate "
                 "makes it anew.\n",
                 path.c_str(), 'a' + slot);
        return false;
    }
    switch (lock.acquire(old, path)) {
    case platform::FileLock::InUse:
        printout("\nError:  the Vam bank %s is in use by another program; vamcreate leaves it "
                 "as it is.\n",
                 path.c_str());
        return false;
    case platform::FileLock::Failed:
        // (No descriptor or memory left: another program may hold it.)
        printout("\nError:  the Vam bank %s cannot be locked against another program's use (%s); vamcreate "
                 "leaves it as it is.\n",
                 path.c_str(), std::strerror(errno));
        return false;
    default:
        return true;
    }
}

// The configuration, read through gettoken from `cfg`: the dates, then line by line the
// directives (@missing, @matonly) and the elements, each element checked as it is read.
// Every step returns false after its message and box: the bank is then not made.
class VamConfig {
public:
    VamConfig(std::FILE* cfg, const std::string& vamPath) : cfg_(cfg), vamPath_(vamPath) {}

    // The first and the last date, of one frequency and at most 32,767 periods apart.
    bool readdates() {
        int cls;
        do cls = next(); while (cls == lineEnd);
        float first = 0, last = 0;
        bool datesOk = cls == numberToken && readdatenumber(token_, first);
        if (datesOk) {
            first_ = JexDate(first);
            datesOk = next() == 'n' && readdatenumber(token_, last);
            if (datesOk) last_ = JexDate(last);
        }
        if (datesOk)
            datesOk = first_.frequency != 0 && first_.frequency == last_.frequency &&
                      last_ - first_ >= 0 && last_ - first_ < 32767;
        if (!datesOk) {
            printout("\nError:  invalid dates in vam config file.\n");
            box("Error:  in vamcreate.");
        }
        return datesOk;
    }

    // The lines up to the end of the file, or up to the limit of names or elements.
    bool readlines() {
        for (;;) {
            int cls = next();
            if (cls == inputEnd || cls == abortToken) return true;
            if (cls == lineEnd) continue;
            if (cls == '@') {
                const Directive d = readdirective();
                if (d == Directive::failed) return false;
                if (d == Directive::read) continue;
                // any other directive word is dropped; the rest of the line is an element
            } else {
                ungettoken();
            }
            Element e;
            std::string lagField;
            const Line line = readelementline(e, lagField);
            if (line == Line::blank) continue;
            if (!acceptelement(e, lagField, line == Line::read) || !sizeelement(e)) return false;
            if (!add(e)) return true;
        }
    }

    // The bank's header and tables for the elements read.
    VamTables tables() const {
        VamTables t;
        t.header.firstDate = first_.toFloat();
        t.header.endDate = last_.toFloat();
        t.header.recordFloats = static_cast<std::int32_t>(floats_);
        t.header.elementTotal = static_cast<std::int16_t>(els_.size());
        t.header.poolSize = static_cast<std::uint16_t>(pool_);
        t.header.packedTotal = static_cast<std::int16_t>(packedSlots_);
        t.header.dataStart = static_cast<std::int32_t>(104 + 32LL * packedSlots_ + 73LL * els_.size() + pool_);
        t.packedNames.assign(packedSlots_, " ");
        for (const Element& e : els_) {
            t.names.push_back(e.name);
            t.sizes.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(e.rows * e.columns)));
            t.rows.push_back(static_cast<std::uint16_t>(e.rows));
            t.columns.push_back(static_cast<std::uint16_t>(e.columns));
            t.lags.push_back(static_cast<std::int16_t>(e.lags));
            t.types.push_back(e.type);
            t.rowStubs.push_back(e.rowStub);
            t.columnStubs.push_back(e.columnStub);
        }
        return t;
    }

    int periods() const { return static_cast<int>(last_ - first_) + 1; }
    float fill() const { return fill_; }
    const std::vector<Element>& elements() const { return els_; }

private:
    enum class Directive { read, element, failed };
    enum class Line { blank, read, bad };

    int next() { return gettoken(token_, cfg_, 0, tokenSize); }
    int nextfilename() { return readfilename(token_, cfg_, sizeof token_); }

    // After "@": "missing = <number or MISSING>" sets the fill value, "matonly <y|n>" makes
    // vectors matrices of one column; any other word leaves the line to an element.
    Directive readdirective() {
        int cls = next();
        if (cls == wordToken && std::strcmp(token_, "missing") == 0) {
            cls = next();
            if (cls != '=') {
                printout("\nError:  in vamcreate, \"@missing\" must be followed\n");
                printout("by \"=\" and then a number or \"MISSING.\"\n");
                return Directive::failed;
            }
            cls = next();
            if (cls == numberToken) fill_ = static_cast<float>(std::atof(token_));
            else if (cls == wordToken && (token_[0] == 'M' || token_[0] == 'm')) fill_ = MISSING;
            if (cls != lineEnd && cls != inputEnd) skipline(cfg_);
            return Directive::read;
        }
        if (cls == wordToken && std::strcmp(token_, "matonly") == 0) {
            cls = next();
            const char c0 = token_[0];
            if (cls == numberToken || (cls == wordToken && std::strchr("yntf10", c0))) {
                matonly_ = c0 == 'y' || c0 == 't' || c0 == '1';
            } else {
                printout("\nError:  in vamcreate, \"@matonly\" must be followed\n");
                printout("by <y|n>, <1|0>, or <true|false>.\"\n");
                return Directive::failed;
            }
            skipline(cfg_);
            return Directive::read;
        }
        return Directive::element;
    }

    // An element's line: name, rows, columns, lags or "p" (packed), the row stub, and the
    // column stub of a matrix (or of every element under @matonly). The stubs are file names
    // (of the titles), read as every file name is. A line not read whole leaves in
    // `problem_` which field stopped it.
    Line readelementline(Element& e, std::string& lagField) {
        problem_.clear();
        int cls;
        if ((cls = next()) == 'f' || cls == inputEnd) return Line::blank;
        // The field read last, of class `cls`, is missing (the line or the reading ended before
        // it) or of the wrong kind.
        auto bad = [&](const char* field, const char* kind) {
            if (endclass(cls)) problem_ = std::string("field \"") + field + "\" is missing";
            else problem_ = std::string("field \"") + field + "\" is \"" + token_ + "\", not " + kind;
            return Line::bad;
        };
        if (!nameclass(cls)) return bad("name", "a name");
        e.name = token_;
        int whole = 0;
        cls = next();
        e.rowsField = token_;
        if (cls != 'n') return bad("rows", "a number");
        if (!intoftext(token_, whole)) return bad("rows", "a number in the integer range");
        e.rows = whole;
        cls = next();
        e.columnsField = token_;
        if (cls != 'n') return bad("columns", "a number");
        if (!intoftext(token_, whole)) return bad("columns", "a number in the integer range");
        e.columns = whole;
        cls = next();
        lagField = token_;
        if (cls == numberToken) e.lags = tokenint(token_);
        else if (cls == wordToken && (token_[0] == 'p' || token_[0] == 'P')) e.type = 'p';
        else return bad("p or lag", "p or a number");
        if (!nameclass(cls = nextfilename())) return bad("row stub", "a file name");
        e.rowStub = token_;
        cls = nextfilename();
        if (e.columns > 1 || matonly_) {
            if (!nameclass(cls)) return bad("column stub", "a file name");
            e.columnStub = token_;
            cls = next();
            if (cls != lineEnd && cls != inputEnd) skipline(cfg_);
        } else if (cls != lineEnd && cls != inputEnd) {
            problem_ = sizeproblem(e, lagField);
            if (problem_.empty())
                problem_ = e.name + " has one column and takes no column stub (\"" + token_ +
                           "\") unless @matonly is on";
            return Line::bad;
        }
        return Line::read;
    }

    // What is wrong with the element's rows, columns or lags, as read; empty when nothing.
    static std::string sizeproblem(const Element& e, const std::string& lagField) {
        if (e.rows < 1) return "field \"rows\" is " + e.rowsField + ", not 1 or more";
        if (e.columns < 1) return "field \"columns\" is " + e.columnsField + ", not 1 or more";
        if (e.lags < 0 || e.lags > 32767) return "field \"p or lag\" is " + lagField + ", not 0 to 32767";
        return "";
    }

    // The element's sizes within the bank's fields; a line that was not read whole, or an
    // element out of bounds, is refused with what was read of it. Stub names longer than
    // their field are cut with a warning.
    bool acceptelement(Element& e, const std::string& lagField, bool good) {
        // Rows and columns are 16-bit fields of the bank: a larger element is refused with
        // its line and the limit. A packed element takes no room in the period records: its
        // size, rows x columns, may use all 32 bits of its field (up to 65,535 x 65,535).
        const bool tooLarge = good && (e.rows > maxVamDimension || e.columns > maxVamDimension ||
                                       (e.type != 'p' && e.rows * e.columns > 0x7fffffffL));
        if (good && !tooLarge) problem_ = sizeproblem(e, lagField);
        if (tooLarge || !problem_.empty()) good = false;
        if (!good) {
            printout("\nError:  in vam configuration file.\n");
            const int line = fileline(cfg_, std::ftell(cfg_));
            if (line > 0) printout("Line %d: ", line);
            if (!tooLarge)
                printout("%s.\n", problem_.c_str());
            else if (e.rows > maxVamDimension || e.columns > maxVamDimension)
                printout("%s has %ld rows and %ld columns; a vector or matrix has at most %ld of each.\n",
                         e.name.c_str(), e.rows, e.columns, maxVamDimension);
            else
                printout("%s has %ld rows and %ld columns; a vector or matrix holds at most %ld values.\n",
                         e.name.c_str(), e.rows, e.columns, 0x7fffffffL);
            printout("\n   name        = %s\n", e.name.c_str());
            printout("   rows        = %s\n", e.rowsField.c_str());
            printout("   columns     = %s\n", e.columnsField.c_str());
            printout("   p or lag    = %s\n", lagField.c_str());
            printout("   row stub    = %s\n", e.rowStub.c_str());
            printout("   column stub = %s\n", e.columnStub.c_str());
            box("Error:  in vamcreate.");
            return false;
        }
        if (e.rowStub.size() >= vamStubNameSize || e.columnStub.size() >= vamStubNameSize) {
            printout("Warning:  file names for titles in vam.cfg must be <30 characters.\n");
            box("Warning!");
            if (e.rowStub.size() > 29) e.rowStub.resize(29);
            if (e.columnStub.size() > 29) e.columnStub.resize(29);
        }
        return true;
    }

    // The element's type (a packed element takes the next packed slot as its lags), and
    // its room in the period record, which must stay within the record's size field.
    bool sizeelement(Element& e) {
        if (e.type == 'p') {
            e.lags = packedSlots_++;
        } else if (e.rows == 1 || e.columns == 1) {
            e.type = e.lags > 0 ? 'l' : matonly_ ? 'm' : 'v';
        } else {
            if (e.lags != 0)
                printout("Matrix %s illegally has lagged values. Lags set to 0. \n", e.name.c_str());
            e.lags = 0;
            e.type = 'm';
        }
        if (e.type != 'p') floats_ += e.rows * e.columns;
        if (floats_ > 0x7fffffffLL / 4) {
            printout("\nError:  a period record of %s would hold more than %lld values.\n",
                     vamPath_.c_str(), 0x7fffffffLL / 4);
            box("Error:  in vamcreate.");
            return false;
        }
        return true;
    }

    // Adds the element; false when the names' pool or the number of elements is full (the
    // elements read so far are made; an element whose name cannot stay in the pool is left
    // out).
    bool add(const Element& e) {
        pool_ += static_cast<long long>(e.name.size()) + 1;
        els_.push_back(e);
        if (pool_ >= poolLimit) {
            printout("\nError:  problem in vamcreate.  Cumulative length of vector\n");
            printout("and matrix names is too long.\n");
            printout("Last element added was \"%s\"\n", e.name.c_str());
            if (pool_ > 65535) {  // the pool size is a 16-bit field: this element cannot stay
                els_.pop_back();
                pool_ -= static_cast<long long>(e.name.size()) + 1;
                if (e.type != 'p') floats_ -= e.rows * e.columns;
                if (e.type == 'p') --packedSlots_;
            }
            return false;
        }
        if (static_cast<int>(els_.size()) == vamMaxElements) {
            printout("Error:  To many matrices and vectors specified in vam config file.\n");
            printout("Maximum number of vectors and matrices is %d.\n", vamMaxElements);
            printout("Last element added was \"%s\"\n", e.name.c_str());
            return false;
        }
        return true;
    }

    std::FILE* cfg_;
    const std::string& vamPath_;
    char token_[fileNameSize];  // a title file's name, as long as any file name
    std::string problem_;       // what stopped the element line just read
    JexDate first_, last_;
    std::vector<Element> els_;
    float fill_ = 0;
    bool matonly_ = false;
    long long pool_ = 0;
    long long floats_ = 0;
    int packedSlots_ = 0;
};

// The creation proper: the configuration read whole, then the bank and its declaration
// files written.
void createvam(const std::string& vamPath, std::FILE* cfg, const std::string& declStem) {
    VamConfig config(cfg, vamPath);
    if (!config.readdates() || !config.readlines()) return;
    if (!writevam(vamPath, config.tables(), config.periods(), config.fill())) return;
    const std::string glb = declStem + ".glb";
    if (!replacefile(glb, glbtext(config.elements()))) {
        printout("\nError:  cannot open file %s for writing.\n", glb.c_str());
        return;
    }
    const std::string rsz = declStem + ".rsz";
    if (!replacefile(rsz, rsztext(config.elements())))
        printout("\nError:  cannot open file %s for writing.\n", rsz.c_str());
}

}  // namespace

CommandStatus vamcrcmd(std::FILE* in) {
    char cfgName[fileNameSize], stem[fileNameSize];
    int cls = readfilename(cfgName, in, fileNameSize);
    if (nameclass(cls)) cls = readfilename(stem, in, fileNameSize);
    if (!nameclass(cls)) {
        printout("Usage: vamcr <name of .cfg file> <name of bank>\n");
        if (cls != lineEnd && cls != inputEnd && cls != abortToken) skipline(in);
        return statusError;
    }
    const std::string cfgPath = vampath(cfgName);
    std::FILE* cfg = platform::openFile(cfgPath, "r");
    if (!cfg) {
        printout("Could not open %s.\n", cfgName);
        noteerror();
        return asstatus(1);  // not a stop: the chain passes it on as done
    }
    const std::string declStem =
        std::filesystem::path(cfgPath).replace_extension().string();
    emptydynamicgroup();
    {
        ReaderFromFile source(LineEcho::none);
        const std::string vamPath = vampath(stem) + ".vam";
        platform::FileLock lock;
        std::FILE* old = nullptr;
        if (bankfree(vamPath, lock, old)) createvam(vamPath, cfg, declStem);
        lock.release();
        if (old) std::fclose(old);
    }
    std::fclose(cfg);
    return asstatus(1);
}
