// The compressed bank and the packed series record it shares with the hashed bank.
#include "banks/compbank.h"


#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"

// Size in bytes of an open file, as platform::fileSize reports it; the bank constructors use it to
// keep record positions and reads inside the file.
std::int64_t filesize(std::FILE* f) { return platform::fileSize(f); }

namespace {

// Frequencies a packed record header may carry: 1, 2, 4, 12 and 13; any other value makes the
// header invalid.
bool validfrequency(int f) { return f == 1 || f == 2 || f == 4 || f == 12 || f == 13; }

// A period runs from 1 up to the frequency, except that frequency 13 allows 1..12; e.g. frequency
// 4 with period 4 passes, frequency 4 with period 5 fails, frequency 13 with period 12 passes.
bool validperiod(int f, int p) {
    if (p < 1) return false;
    return f == 13 ? p <= 12 : p <= f;
}

// Decodes the values that follow the 5 header bytes; `read` supplies raw bytes.
template <class Read>
int decodevalues(PackedRecord& r, Read read) {
    // Clearing first means a record that fails part way leaves no values behind. Two layouts
    // follow the header: scale 255 holds count raw floats; any other scale holds a 32-bit base
    // value and count 16-bit steps, giving count+1 values.
    r.values.clear();
    // The count comes from a signed 16-bit header field, so a negative value is rejected before
    // anything is allocated.
    if (r.count < 0) return -1;
    if (r.scale == 255) {
        if (r.count > packedWorkArea) return -1;
        std::vector<std::uint8_t> raw(4 * static_cast<std::size_t>(r.count));
        if (!read(raw.data(), raw.size())) return -1;
        r.values.resize(r.count);
        for (int k = 0; k < r.count; ++k) r.values[k] = bytes::getF32(&raw[4 * k]);
        return 0;
    }
    // A step record decodes to count+1 values (the base plus one per step), so the count must
    // leave room for the base in the work area.
    if (r.count > packedWorkArea - 1) return -1;
    std::uint8_t first[4];
    if (!read(first, 4)) return -1;
    std::vector<std::uint8_t> raw(2 * static_cast<std::size_t>(r.count));
    if (!read(raw.data(), raw.size())) return -1;
    // The high nibble of the scale doubles each step that many times, and the low nibble is the
    // number of decimals; e.g. scale 0x12 gives shift 1 and decimals 2, so base 1234 reads as
    // 12.34 and a following step of 3 adds 6, giving 1240, read as 12.40.
    const int shift = r.scale >> 4;
    const int decimals = r.scale & 0x0F;
    // Divides by ten once per decimal in single precision, so results carry float rounding rather
    // than an exact decimal.
    auto scaled = [decimals](std::int64_t v) {
        float x = static_cast<float>(v);
        for (int j = 0; j < decimals; ++j) x *= 0.1f;
        return x;
    };
    std::int64_t running = bytes::getI32(first);
    r.values.resize(static_cast<std::size_t>(r.count) + 1);
    r.values[0] = scaled(running);
    for (int k = 1; k <= r.count; ++k) {
        const std::int16_t e = bytes::getI16(&raw[2 * (k - 1)]);
        // A step of 32767 stores 0.0 and leaves the running total alone, so the next step
        // continues from the last real value; the encoder writes 32767 for every exact zero.
        if (e == 32767) {
            r.values[k] = 0.0f;
            continue;
        }
        // Each step is multiplied by 2^shift before it is added to the integer running total,
        // which is held in 64 bits so the sum cannot overflow within one record.
        running += static_cast<std::int64_t>(e) * (std::int64_t{1} << shift);
        // Keep the running value within what the single-precision result can show; a
        // record that drifts further is damaged.
        if (running > (std::int64_t{1} << 52) || running < -(std::int64_t{1} << 52)) return -1;
        r.values[k] = scaled(running);
    }
    return 0;
}

// Header layout: byte 0 is the year less 1900, byte 1 holds the frequency in its high nibble and
// the period in its low nibble, byte 2 is the scale, and bytes 3..4 the signed count; e.g. 100 and
// 0xC3 give year 2000, frequency 12, period 3.
int decodeheader(const std::uint8_t* h, PackedRecord& r) {
    r.year = h[0] + 1900;
    r.frequency = h[1] >> 4;
    r.period = h[1] & 0x0F;
    r.scale = h[2];
    r.count = bytes::getI16(h + 3);
    // Only the frequency and the period are checked here; the count and the scale are checked by
    // decodevalues.
    if (!validfrequency(r.frequency) || !validperiod(r.frequency, r.period)) return -1;
    return 0;
}

}  // namespace

// Reads one record from the stream's current position; on -1 the stream is left wherever reading
// stopped and the record may be only partly filled.
int readpackedrecord(std::FILE* f, PackedRecord& record) {
    std::uint8_t h[5];
    if (!bytes::readBytes(f, h, 5)) return -1;
    if (decodeheader(h, record) != 0) return -1;
    return decodevalues(record, [f](std::uint8_t* p, std::size_t n) {
        return bytes::readBytes(f, p, n);
    });
}

// Decodes the same layout from a memory buffer; the ByteReader is bounded by size, so a buffer
// shorter than the record gives -1 instead of reading past its end.
int decodepackedrecord(const std::uint8_t* data, std::size_t size, PackedRecord& record) {
    bytes::ByteReader in(data, size);
    std::uint8_t h[5];
    if (!in.raw(h, 5)) return -1;
    if (decodeheader(h, record) != 0) return -1;
    return decodevalues(record, [&in](std::uint8_t* p, std::size_t n) { return in.raw(p, n); });
}

// Every entry starts MISSING, so entries the record does not cover stay missing. The return value
// is one past the last workspace index the record reaches, counted even when values fall past the
// array's end.
int placepackedrecord(const PackedRecord& record, float* array) {
    for (int i = 0; i < seriesArrayLength; ++i) array[i] = MISSING;
    const JexDate start(static_cast<std::int16_t>(record.year),
                        static_cast<std::uint8_t>(record.period),
                        static_cast<std::uint8_t>(record.frequency == 13 ? 1 : 0),
                        static_cast<std::uint8_t>(record.frequency));
    const int g = start.wsIndex();
    const int n = static_cast<int>(record.values.size());
    // A start index of -32000 places nothing and returns 0, leaving the whole array MISSING.
    if (g == -32000) return 0;
    // A record that starts at or before the workspace start drops its first -g values; e.g. g -3
    // and 10 values put values 3..9 into entries 0..6 and return 7, while g 5 puts them into
    // entries 5..14 and returns 15.
    if (g <= 0) {
        for (int k = -g, i = 0; k < n && i < seriesArrayLength; ++k, ++i) array[i] = record.values[k];
    } else {
        for (int k = 0; k < n && g + k < seriesArrayLength; ++k) array[g + k] = record.values[k];
    }
    return g + n;
}

// Produces exactly the layout that readpackedrecord and decodepackedrecord read. An empty vector
// means the values cannot be encoded: the year lies outside 1900..2155, the frequency or period is
// invalid, there are no values, there are too many, or a step does not fit.
std::vector<std::uint8_t> encodepackedrecord(int year, int frequency, int period,
                                             std::uint8_t scale,
                                             const std::vector<float>& values) {
    bytes::ByteWriter w;
    if (year < 1900 || year > 1900 + 255 || !validfrequency(frequency) ||
        !validperiod(frequency, period) || values.empty())
        return {};
    w.u8(static_cast<std::uint8_t>(year - 1900));
    w.u8(static_cast<std::uint8_t>((frequency << 4) | period));
    w.u8(scale);
    // The raw layout stores the full count and one float per value, with no base value.
    if (scale == 255) {
        if (values.size() > static_cast<std::size_t>(packedWorkArea)) return {};
        w.i16(static_cast<std::int16_t>(values.size()));
        for (float v : values) w.f32(v);
        return w.data();
    }
    // The step layout stores size-1 as its count because the base value is not counted; with size
    // at most packedWorkArea, the decoder's limit of packedWorkArea-1 holds.
    if (values.size() > static_cast<std::size_t>(packedWorkArea)) return {};
    const int shift = scale >> 4;
    const int decimals = scale & 0x0F;
    const double factor = std::pow(10.0, decimals);
    w.i16(static_cast<std::int16_t>(values.size() - 1));
    // The base value is rounded to whole units of 10^-decimals and must fit the 32-bit field.
    std::int64_t running = std::llround(values[0] * factor);
    if (running > INT32_MAX || running < INT32_MIN) return {};
    w.i32(static_cast<std::int32_t>(running));
    for (std::size_t k = 1; k < values.size(); ++k) {
        // An exact zero is written as the 32767 marker and does not move the running total,
        // matching the decoder.
        if (values[k] == 0.0f) {
            w.i16(32767);
            continue;
        }
        // Each value is rounded to whole units, and its difference from the running total must be
        // an exact multiple of 2^shift; e.g. shift 1 and decimals 1 give 1.0 then 1.4 as 10 and
        // 14, a difference of 4 and a step of 2, but 1.3 gives 3, which is odd, so the whole
        // encoding fails.
        const std::int64_t v = std::llround(values[k] * factor);
        const std::int64_t step = std::int64_t{1} << shift;
        const std::int64_t d = v - running;
        if (d % step != 0) return {};
        const std::int64_t e = d / step;
        // 32767 is held back for the zero marker, so steps must lie in -32768..32766.
        if (e > 32766 || e < -32768) return {};
        w.i16(static_cast<std::int16_t>(e));
        running = v;
    }
    return w.data();
}

// ---------------------------------------------------------------------------------------

int CompBank::readHeader(std::FILE* f) {
    // The 86-byte header is an 80-byte title, a 16-bit series count and the 32-bit position of the
    // record table; ok() is false when any field ran past the 86 bytes.
    std::uint8_t h[86];
    if (!bytes::readBytes(f, h, sizeof h)) return -1;
    std::string t;
    bytes::ByteReader in(h, sizeof h);
    in.fixedText(t, 80);
    title_ = t;
    in.i16(headerCount_);
    in.i32(tablePosition_);
    return in.ok() ? 0 : -1;
}

// Opening stops at the first failed check, and status_ stays -1 until the end, so a bank that
// fails is never open. Order: data file and header, record table, then the .cin name file with its
// count and name block.
CompBank::CompBank(const char* stem, int quiet) : PackedBank(stem) {
    className_ = "CompBank";
    dataPath_ = std::string(stem) + ".cbk";
    indexPath_ = std::string(stem) + ".cin";
    kind_ = 'c';
    status_ = -1;
    // The folder is held before opening, so the data file and the .cin file beside it are opened
    // through that folder by name, not through the working directory.
    holdFolder(dataPath_);
    dataFile_ = platform::openFile(folder_, dataName_, "rb", quiet);
    if (!dataFile_ || readHeader(dataFile_) != 0) {
        cannotopen(dataPath_, quiet);
        return;
    }
    dataSize_ = filesize(dataFile_);
    const std::int64_t n = headerCount_;
    if (n < 0) {
        refuse("negative series count", quiet);
        return;
    }
    // The table must start past the header and fit in the file, computed in 64 bits; e.g. 3 series
    // with the table at 100 need a file of at least 112 bytes.
    if (tablePosition_ < 86 || tablePosition_ + 4 * n > dataSize_) {
        refuse("record table outside the file", quiet);
        return;
    }
    if (!platform::seekTo(dataFile_, tablePosition_)) {
        refuse("record table cannot be read", quiet);
        return;
    }
    recordTable_.resize(n);
    for (auto& p : recordTable_) {
        if (!bytes::readI32(dataFile_, p)) {
            refuse("record table cannot be read", quiet);
            return;
        }
        // Each position must lie past the header and leave room for a 5-byte record header; the
        // values after it are bounds-checked only when the record is read.
        if (p < 86 || static_cast<std::int64_t>(p) + 5 > dataSize_) {
            refuse("record position outside the file", quiet);
            return;
        }
    }
    // The name file is the data file's name with its last four characters (".cbk") replaced by
    // ".cin", in the same held folder.
    indexFile_ = platform::openFile(folder_, dataName_.substr(0, dataName_.size() - 4) + ".cin", "rb", quiet);
    if (!indexFile_) {
        cannotopen(indexPath_, quiet);
        return;
    }
    std::int16_t count = 0;
    std::int16_t length = 0;
    if (!bytes::readI16(indexFile_, count)) {
        refuse("name file too short", quiet);
        return;
    }
    // When the name file's count differs from the header's, the bank is left with status -1 and no
    // names, and only a warning is printed.
    if (count != n) {
        if (!quiet) printout("Warning: .cin file does not match .cbk file.\n");
        return;
    }
    if (!bytes::readI16(indexFile_, length) || length < 0) {
        refuse("bad name block length", quiet);
        return;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
    if (!bytes::readBytes(indexFile_, block.data(), block.size())) {
        refuse("name block cut short", quiet);
        return;
    }
    bytes::ByteReader names(block);
    names_.reserve(n);
    for (std::int64_t i = 0; i < n; ++i) {
        std::string name;
        if (!names.name(name, block.size())) {
            refuse("fewer names than series", quiet);
            return;
        }
        names_.push_back(std::move(name));
    }
    // Status 1 is set only here, after every series has both a record position and a name;
    // names_[i] and recordTable_[i] describe the same series.
    seriesCount_ = static_cast<std::uint16_t>(n);
    baseYear_ = 1925;
    frequency_ = 1;
    maxObs_ = 1999;
    status_ = 1;
}

// Linear search with exact, case-sensitive comparison; the index it returns also indexes
// recordTable_.
int CompBank::findser(const char* name) {
    if (!name) return -1;
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

// The count argument is not used. A null array only tests whether the name exists and returns 0;
// otherwise the series is read from its recorded position.
std::int16_t CompBank::getser(const char* name, float* array, std::int16_t) {
    if (status_ != 1) return -1;
    const int i = findser(name);
    if (i < 0) return -1;
    if (!array) return 0;
    return readrecordat(recordTable_[i], array);
}

// Always lists in columns, whatever the caller passes.
std::int16_t CompBank::listser(std::FILE* out, const char* pattern, std::int16_t) {
    return DataBank::listser(out, pattern, 1);
}

// An empty or null pattern takes every name; Escape stops the scan early and still returns 0 with
// the names collected so far.
std::int16_t CompBank::collectser(std::vector<std::string>& list, const char* pattern,
                                  std::int16_t) {
    list.clear();
    const char* p = pattern ? pattern : "";
    for (const std::string& name : names_) {
        if (platform::escapePressed()) break;
        if (*p == 0 || wildmatch(name.c_str(), p) == 1) list.push_back(name);
    }
    return 0;
}

// Unlike DataBank::info, no base-year line is printed; slot 2 prints "c" as the assigned letter.
int PackedBank::info(std::int16_t slot) {
    printout("Index file read.\n");
    printout("Title of assigned bank:%s\n", title_.c_str());
    printout("Max observations per series %d.\n", maxObs_);
    printout("Contains %d series.\n", seriesCount_);
    if (slot != 0) printout("\r\nThis bank assigned as bank: %c.\r\n", 'a' + slot);
    return 0;
}

// A constructor that failed part way may leave either file open, so each is closed only when it is
// set.
PackedBank::~PackedBank() {
    if (dataFile_) std::fclose(dataFile_);
    if (indexFile_) std::fclose(indexFile_);
}

// Only prints; the caller leaves status_ as it was.
void PackedBank::cannotopen(const std::string& path, int quiet) {
    if (!quiet) printout("Cannot open %s\r\nNo bank now assigned\n", path.c_str());
}

// Prints the damage report and marks the bank not open; returns -1 so a caller can return it
// directly.
int PackedBank::refusefile(const std::string& path, const char* what, int quiet) {
    if (!quiet) printout("\nError:  %s is damaged (%s).\r\nNo bank now assigned\n", path.c_str(), what);
    status_ = -1;
    return -1;
}

// On success, freq() and firstMonth() follow the last record read, lastEnd_ holds its end index,
// and last_ keeps its decoded values; when the seek or the read fails, the array and these fields
// are left untouched.
std::int16_t PackedBank::readrecordat(std::int64_t position, float* array) {
    if (!platform::seekTo(dataFile_, position)) return -1;
    PackedRecord r;
    if (readpackedrecord(dataFile_, r) != 0) return -1;
    frequency_ = static_cast<std::uint16_t>(r.frequency);
    firstMonth_ = static_cast<std::uint16_t>(r.period);
    lastEnd_ = placepackedrecord(r, array);
    last_ = std::move(r);
    return 0;
}
