// The hashed bank.
#include "banks/hashbank.h"


#include <cstring>

#include "core/bytes.h"
#include "core/printout.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {
// Largest hash file kept in memory.
constexpr std::int64_t maxHashFile = std::int64_t{512} << 20;
}  // namespace

// Sixteen-bit polynomial hash with multiplier 31 that wraps modulo 65536. Each byte is read as
// signed char, so bytes above 0x7F subtract. For "ab": h = 97, then 31*97 + 98 = 3105.
std::uint16_t HashBank::hashvalue(const char* name) {
    std::uint16_t h = 0;
    for (const char* p = name; *p; ++p)
        h = static_cast<std::uint16_t>(31 * h + static_cast<signed char>(*p));
    return h;
}

int HashBank::hash(const char* name) const {
    // With no buckets every name maps to bucket 0, which avoids a modulo by zero. For "ab" with 10
    // buckets the result is 3105 % 10 = 5.
    if (buckets_ == 0) return 0;
    return hashvalue(name) % buckets_;
}

// status_ stays -1 until every check below has passed. Each refusal returns early and leaves the
// bank unusable, so findser and collectser answer nothing.
HashBank::HashBank(const char* stem, int quiet) : PackedBank(stem) {
    className_ = "HashBank";
    dataPath_ = std::string(stem) + ".hbk";
    indexPath_ = std::string(stem) + ".hin";
    kind_ = 'h';
    status_ = -1;
    holdFolder(dataPath_);
    dataFile_ = platform::openFile(folder_, dataName_, "rb", quiet);
    std::uint8_t head[84];
    // The 82 bytes are an 80-byte title followed by a 16-bit series count.
    if (!dataFile_ || !bytes::readBytes(dataFile_, head, 82)) {
        cannotopen(dataPath_, quiet);
        return;
    }
    {
        std::string t;
        bytes::ByteReader in(head, 80);
        in.fixedText(t, 80);
        title_ = t;
    }
    const std::int16_t count16 = bytes::getI16(head + 80);
    dataSize_ = filesize(dataFile_);

    // The index name is the data file's name with its last four characters replaced by ".hin".
    indexFile_ = platform::openFile(folder_, dataName_.substr(0, dataName_.size() - 4) + ".hin", "rb", quiet);
    if (!indexFile_) {
        cannotopen(indexPath_, quiet);
        return;
    }
    const std::int64_t size = filesize(indexFile_);
    // The whole index is held in index_, so its size is capped before the buffer is resized.
    if (size < 0 || size > maxHashFile) {
        refuse("hash file of unusable size", quiet);
        return;
    }
    index_.resize(static_cast<std::size_t>(size));
    if (!bytes::readBytes(indexFile_, index_.data(), index_.size())) {
        refuse("hash file cannot be read", quiet);
        return;
    }
    bytes::ByteReader in(index_);
    // The index begins with an i32 series count and a u16 bucket count. Three per-bucket tables
    // follow: name counts (u16), block lengths (u16) and block positions (u32). Together they take
    // 6 + 8*buckets bytes (see tables).
    if (!in.i32(hashCount_) || !in.u16(buckets_)) {
        refuse("hash file too short", quiet);
        return;
    }
    if (hashCount_ < 0 || hashCount_ > 65535) {
        refuse("bad series count", quiet);
        return;
    }
    if (buckets_ == 0) {
        refuse("no buckets", quiet);
        return;
    }
    bucketNames_.resize(buckets_);
    bucketLengths_.resize(buckets_);
    bucketPositions_.resize(buckets_);
    for (auto& m : bucketNames_) in.u16(m);
    for (auto& l : bucketLengths_) in.u16(l);
    for (auto& p : bucketPositions_) in.u32(p);
    if (!in.ok()) {
        refuse("bucket tables cut short", quiet);
        return;
    }
    const std::int64_t tables = 6 + 8 * static_cast<std::int64_t>(buckets_);
    std::int64_t names = 0;
    for (int b = 0; b < buckets_; ++b) {
        const std::int64_t pos = bucketPositions_[b];
        const std::int64_t m = bucketNames_[b];
        // A block holds its NUL-ended names in bucketLengths_ bytes, then m 4-byte data positions.
        // For pos 30, length 12 and m 2, end is 30 + 12 + 8 = 50.
        const std::int64_t end = pos + bucketLengths_[b] + 4 * m;
        // An empty bucket's position is never checked, since nothing reads from it.
        if (m == 0) continue;
        if (pos < tables || end > size) {
            refuse("bucket outside the hash file", quiet);
            return;
        }
        // The block must hold m names.
        bytes::ByteReader block(index_.data() + pos, bucketLengths_[b]);
        std::string name;
        for (std::int64_t k = 0; k < m; ++k) {
            // Each name must end inside the block's length, so findser's strlen walk over the m
            // names stays within it.
            if (!block.name(name, bucketLengths_[b])) {
                refuse("bucket holds fewer names than it counts", quiet);
                return;
            }
        }
        names += m;
    }
    if (names > 65535) {
        refuse("too many names", quiet);
        return;
    }

    // A header count that disagrees is retried as a 32-bit value made from the two header bytes
    // and two more read from the data file. A mismatch only warns: the index's count is used
    // either way.
    std::int32_t count = count16;
    if (count != hashCount_) {
        std::int32_t count32 = bytes::getI32(head + 80);
        std::uint8_t more[2];
        bool wide = false;
        if (bytes::readBytes(dataFile_, more, 2)) {
            std::uint8_t four[4] = {head[80], head[81], more[0], more[1]};
            count32 = bytes::getI32(four);
            wide = true;
        }
        if (!wide || count32 != hashCount_) {
            if (!quiet) {
                printout("Warning: .hin file does not match .hbk file.\n");
                printout("Warning: # of series set to # in .hin file!\n");
            }
        }
    }
    seriesCount_ = static_cast<std::uint16_t>(hashCount_);
    baseYear_ = 1925;
    frequency_ = 1;
    maxObs_ = 1999;
    firstMonth_ = 1;
    status_ = 1;
    // Read the first series once: as every read, it sets frequency and firstMonth.
    for (int b = 0; b < buckets_; ++b) {
        if (bucketNames_[b] == 0) continue;
        const char* first = reinterpret_cast<const char*>(index_.data() + bucketPositions_[b]);
        // The values read are discarded; only the call's effect on the bank's settings is wanted.
        std::vector<float> scratch(seriesArrayLength);
        getser(first, scratch.data(), -1);
        break;
    }
}

int HashBank::findser(const char* name) {
    if (status_ != 1 || !name) return -1;
    // The name is looked up only in its own bucket, comparing its length before its bytes.
    const int b = hash(name);
    const std::uint16_t m = bucketNames_[b];
    if (m == 0) return -1;
    const std::uint8_t* block = index_.data() + bucketPositions_[b];
    const std::uint8_t* positions = block + bucketLengths_[b];
    const std::size_t length = std::strlen(name);
    const char* p = reinterpret_cast<const char*>(block);
    for (int k = 0; k < m; ++k) {
        const std::size_t n = std::strlen(p);
        // The result is the 4-byte data-file position stored in the k-th slot after the names.
        if (n == length && std::memcmp(p, name, n) == 0) return bytes::getI32(positions + 4 * k);
        p += n + 1;
    }
    return -1;
}

std::int16_t HashBank::getser(const char* name, float* array, std::int16_t) {
    const int p = findser(name);
    if (p < 0) return -1;
    // A null array makes this a check that the name exists.
    if (!array) return 0;
    // At least five bytes must lie between the position and the end of the data file.
    if (static_cast<std::int64_t>(p) + 5 > dataSize_) return -1;
    return readrecordat(p, array);
}

std::int16_t HashBank::collectser(std::vector<std::string>& list, const char* pattern,
                                  std::int16_t) {
    list.clear();
    if (status_ != 1) return 0;
    const char* pat = pattern ? pattern : "";
    // The list follows bucket order, then order within each bucket; it is not sorted. An empty
    // pattern takes every name. Escape returns 0 with the names collected so far.
    for (int b = 0; b < buckets_; ++b) {
        const char* p = reinterpret_cast<const char*>(index_.data() + bucketPositions_[b]);
        for (int k = 0; k < bucketNames_[b]; ++k) {
            if (platform::escapePressed()) return 0;
            if (*pat == 0 || wildmatch(p, pat) == 1) list.emplace_back(p);
            p += std::strlen(p) + 1;
        }
    }
    return 0;
}
