#include "vam/vamjournal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <utility>

#include "banks/jexbank.h"
#include "core/bytes.h"
#include "core/printout.h"
#include "platform/files.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

constexpr char journalMagic[4] = {'J', 'X', 'V', 'J'};
constexpr std::size_t headerSize = 24;  // magic, flags, salt, check
constexpr std::uint32_t flagBytesChecked = 1;
constexpr std::size_t recordHead = 5;   // kind, body length
constexpr std::size_t recordCheck = 8;
constexpr std::uint8_t kindFile = 1;
constexpr std::uint8_t kindSaved = 2;
constexpr std::size_t fileBodyFixed = 1 + 8 + 8 + 8;  // number, device, inode, size
constexpr std::size_t savedBodyFixed = 1 + 8;         // number, position
constexpr int maxTargets = 255;
// Saved bytes from this many up are written from the caller's memory rather than copied.
constexpr std::size_t outsideAtLeast = std::size_t{16} << 10;
// A journal longer than this after a change is cut back to nothing rather than kept.
constexpr std::int64_t keptJournal = std::int64_t{4} << 20;

// The check of the journal's header and records: XXH3 of the bytes, seeded with the change's
// salt.
std::uint64_t journalhash(std::uint64_t seed, const std::uint8_t* p, std::size_t n) {
    return XXH3_64bits_withSeed(p, n, seed);
}

// How much of a record its check covers: everything with `bytesChecked`, else all but the
// saved bytes of a kind-2 record. A record is written in one write after the records before
// it; a killed program leaves a write cut at some point, the bytes before it written and the
// ones after it as they were. So a record whose check (its last bytes) is the one its salt
// and head give was written whole, saved bytes included. A system crash may leave any
// block unwritten: under JexBank::syncWrites every byte is checked.
std::size_t checked(std::uint8_t kind, std::size_t body, bool bytesChecked) {
    return recordHead + (kind == kindSaved && !bytesChecked ? savedBodyFixed : body);
}

std::uint64_t nextsalt() {
    static std::mt19937_64 next(std::random_device{}() ^
                                static_cast<std::uint64_t>(
                                    std::chrono::steady_clock::now().time_since_epoch().count()));
    return next();
}

std::string absolutepath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(platform::resolveLinks(path), ec);
    return ec ? path : p.lexically_normal().string();
}

std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<VamJournal>>& journals() {
    static std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<VamJournal>> all;
    return all;
}

// A journal's records as read back: the files named and the saved ranges, in order.
struct ReadBack {
    struct File {
        bool named = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0;
        std::string path;
    };
    struct Saved {
        int number;
        std::int64_t pos;  // in the file saved
        std::int64_t at;   // of the saved bytes in the journal
        std::size_t n;
    };
    File files[maxTargets + 1];
    std::vector<Saved> saved;
};

// Reads every whole record of the journal `j` after a valid header; the first record that
// is cut short or fails its check ends them (its writes never began).
void readjournal(std::FILE* j, ReadBack& out) {
    const std::int64_t size = platform::fileSize(j);
    std::uint8_t header[headerSize];
    if (size < static_cast<std::int64_t>(headerSize) || !platform::readAt(j, 0, header, headerSize))
        return;
    const std::uint32_t flags = bytes::getU32(header + 4);
    if (std::memcmp(header, journalMagic, 4) != 0 || (flags & ~flagBytesChecked) != 0 ||
        bytes::getU64(header + 16) != journalhash(0, header, 16))
        return;
    const bool bytesChecked = (flags & flagBytesChecked) != 0;
    const std::uint64_t salt = bytes::getU64(header + 8);
    std::int64_t pos = headerSize;
    std::vector<std::uint8_t> record;
    while (size - pos >= static_cast<std::int64_t>(recordHead + recordCheck)) {
        std::uint8_t head[recordHead];
        if (!platform::readAt(j, pos, head, recordHead)) return;
        const std::uint8_t kind = head[0];
        const std::uint32_t n = bytes::getU32(head + 1);
        if (kind == kindFile ? n <= fileBodyFixed : kind == kindSaved ? n <= savedBodyFixed : true)
            return;
        if (static_cast<std::int64_t>(n) > size - pos - static_cast<std::int64_t>(recordHead + recordCheck))
            return;
        const std::size_t covered = checked(kind, n, bytesChecked);
        record.resize(covered);
        std::uint8_t check[recordCheck];
        if (!platform::readAt(j, pos, record.data(), covered) ||
            !platform::readAt(j, pos + recordHead + n, check, recordCheck) ||
            bytes::getU64(check) != journalhash(salt, record.data(), covered))
            return;
        const std::uint8_t* body = record.data() + recordHead;
        if (kind == kindFile) {
            ReadBack::File& f = out.files[body[0]];
            f.named = true;
            f.device = bytes::getU64(body + 1);
            f.inode = bytes::getU64(body + 9);
            f.size = static_cast<std::int64_t>(bytes::getU64(body + 17));
            f.path.assign(reinterpret_cast<const char*>(body) + fileBodyFixed, n - fileBodyFixed);
        } else {
            out.saved.push_back({body[0], static_cast<std::int64_t>(bytes::getU64(body + 1)),
                                 pos + static_cast<std::int64_t>(recordHead + savedBodyFixed),
                                 n - savedBodyFixed});
        }
        pos += static_cast<std::int64_t>(recordHead + n + recordCheck);
    }
}

// Puts back the saved ranges of the journal `j`, newest first. A file that is not the one
// the journal names (another device, inode or size: made anew since) is left alone. False
// with `why` when a file named could not be written back; `any` tells whether something was.
bool rollback(std::FILE* j, std::string& why, bool& any) {
    ReadBack r;
    readjournal(j, r);
    any = false;
    std::map<int, std::FILE*> open;
    bool ok = true;
    std::vector<std::uint8_t> old;
    for (auto it = r.saved.rbegin(); it != r.saved.rend(); ++it) {
        const ReadBack::File& f = r.files[it->number];
        if (!f.named) continue;
        auto found = open.find(it->number);
        if (found == open.end()) {
            std::FILE* target = std::fopen(f.path.c_str(), "r+b");
            std::uint64_t device = 0, inode = 0;
            if (target && (!platform::fileIdentity(target, device, inode) || device != f.device ||
                           inode != f.inode || platform::fileSize(target) != f.size)) {
                std::fclose(target);
                target = nullptr;  // made anew since: not this journal's file
            } else if (!target && std::filesystem::exists(f.path)) {
                why = "cannot write " + f.path;
                ok = false;
            }
            found = open.emplace(it->number, target).first;
        }
        if (!found->second) continue;
        // A range must lie inside the file as the journal found it (and as it still is).
        if (it->pos < 0 || it->pos > f.size || static_cast<std::int64_t>(it->n) > f.size - it->pos)
            continue;
        old.resize(it->n);
        if (!platform::readAt(j, it->at, old.data(), it->n) ||
            !platform::writeAt(found->second, it->pos, old.data(), it->n, false)) {
            why = "cannot put back " + std::to_string(it->n) + " bytes of " + f.path;
            ok = false;
            continue;
        }
        any = true;
    }
    for (auto& [number, f] : open) {
        if (!f) continue;
        if (JexBank::syncWrites && !platform::flushFile(f, true)) ok = false;
        std::fclose(f);
    }
    return ok;
}

}  // namespace

std::string VamJournal::pathFor(const std::string& bankPath) {
    return platform::resolveLinks(bankPath) + "-journal";
}

std::shared_ptr<VamJournal> VamJournal::of(std::FILE* bank, const std::string& bankPath) {
    std::uint64_t device = 0, inode = 0;
    if (!platform::fileIdentity(bank, device, inode)) return nullptr;
    auto& all = journals();
    const auto key = std::make_pair(device, inode);
    if (auto it = all.find(key); it != all.end())
        if (auto shared = it->second.lock()) return shared;
    std::shared_ptr<VamJournal> made(
        new VamJournal(pathFor(bankPath), absolutepath(bankPath), device, inode));
    all[key] = made;
    return made;
}

VamJournal::VamJournal(std::string path, std::string bankPath, std::uint64_t device,
                       std::uint64_t inode)
    : path_(std::move(path)), bankPath_(std::move(bankPath)), device_(device), inode_(inode) {}

VamJournal::~VamJournal() {
    auto& all = journals();
    if (auto it = all.find(std::make_pair(device_, inode_)); it != all.end() && it->second.expired())
        all.erase(it);
    if (!file_) return;
    std::fclose(file_);
    // A journal still holding a change (one that could not be ended) stays for the next
    // opening to put back.
    if (length_ == 0) platform::removeFile(path_);
}

VamJournal::Recovery VamJournal::recover(std::string& why) {
    if (active()) return Recovery::None;  // this program is writing the bank: nothing was left
    std::FILE* j = std::fopen(path_.c_str(), "rb");
    if (!j) return Recovery::None;
    bool any = false;
    const bool ok = rollback(j, why, any);
    std::fclose(j);
    if (!ok) return Recovery::Failed;
    if (file_) {
        // This program keeps the file open (another bank on the same file): it holds no
        // change now, and the next one writes its own header.
        std::uint8_t none[headerSize] = {};
        platform::writeAt(file_, 0, none, headerSize, JexBank::syncWrites);
    } else {
        platform::removeFile(path_);
        if (JexBank::syncWrites) platform::syncFolderOf(path_);
    }
    return any ? Recovery::RolledBack : Recovery::None;
}

void VamJournal::begin() {
    if (depth_++ == 0) {
        failed_ = false;
        targets_.clear();
        saved_.clear();
    }
}

bool VamJournal::end(bool failed) {
    if (depth_ == 0) return false;
    failed_ = failed_ || failed;
    if (--depth_ > 0) return true;
    bool ok = true;
    if (length_ > 0) {
        if (failed_) {
            std::string why;
            bool any = false;
            ok = rollback(file_, why, any);
        } else if (JexBank::syncWrites) {
            ok = syncTargets();
        }
        // Its header cleared, the journal holds nothing to put back: the change stands (or
        // was undone). A long journal is cut back instead.
        std::uint8_t none[headerSize] = {};
        if (ok && (length_ > keptJournal ? platform::truncateFile(file_, 0)
                                         : platform::writeAt(file_, 0, none, headerSize, false)))
            length_ = 0;
        else
            ok = false;
    }
    targets_.clear();
    saved_.clear();
    failed_ = false;
    return ok;
}

bool VamJournal::syncTargets() {
    bool ok = true;
    for (const Target& t : targets_) {
        std::FILE* f = std::fopen(t.path.c_str(), "rb");
        if (!f || !platform::flushFile(f, true)) ok = false;
        if (f) std::fclose(f);
    }
    return ok;
}

bool VamJournal::startFile(JournalBuffer& out) {
    if (!file_) {
        file_ = platform::openForUpdate(path_);
        if (!file_) return false;
        // The journal holds the bank's values: it takes the bank's permissions.
        if (std::FILE* bank = std::fopen(bankPath_.c_str(), "rb")) {
            platform::copyPermissions(bank, file_);
            std::fclose(bank);
        }
        if (JexBank::syncWrites) platform::syncFolderOf(path_);
    }
    // The records of an earlier change may follow: a new salt makes every one of them fail
    // its check.
    salt_ = nextsalt();
    bytesChecked_ = JexBank::syncWrites;
    out.resize(headerSize);
    std::memcpy(out.data(), journalMagic, 4);
    bytes::putU32(out.data() + 4, bytesChecked_ ? flagBytesChecked : 0);
    bytes::putU64(out.data() + 8, salt_);
    bytes::putU64(out.data() + 16, journalhash(0, out.data(), 16));
    return true;
}

// Appends a record to `out`: its kind, the length of its body, the body (`fixed`, then `n`
// bytes from `data`, or read from `f` at `pos` when data is null), and its check. False
// when the bytes could not be read.
bool VamJournal::append(JournalBuffer& out, std::uint8_t kind,
                        const std::uint8_t* fixed, std::size_t fixedSize, const std::uint8_t* data,
                        std::size_t n, std::FILE* f, std::int64_t pos) {
    const std::size_t start = out.size();
    const std::size_t body = fixedSize + n;
    // The record's head and fixed part in `out`, with room for `inlineBytes` of the saved
    // bytes and the check.
    auto head = [&](std::size_t inlineBytes) {
        const std::size_t end = start + recordHead + fixedSize + inlineBytes + recordCheck;
        if (out.capacity() < end) out.reserve(std::max(end, 2 * out.capacity()));
        out.resize(end);
        std::uint8_t* at = out.data() + start;
        at[0] = kind;
        bytes::putU32(at + 1, static_cast<std::uint32_t>(body));
        if (fixedSize) std::memcpy(at + recordHead, fixed, fixedSize);
        return at;
    };
    // Large saved bytes that the caller holds are written from where they are (a period of a
    // matrix is a megabyte and more): the record's other bytes go in `out`, and the write
    // puts the saved bytes between them.
    if (data && n >= outsideAtLeast) {
        std::uint8_t* at = head(0);
        const std::size_t covered = checked(kind, body, bytesChecked_);
        std::uint64_t check = 0;
        if (covered <= recordHead + fixedSize) {
            check = journalhash(salt_, at, covered);
        } else {
            XXH3_state_t state;
            XXH3_64bits_reset_withSeed(&state, salt_);
            XXH3_64bits_update(&state, at, recordHead + fixedSize);
            XXH3_64bits_update(&state, data, covered - recordHead - fixedSize);
            check = XXH3_64bits_digest(&state);
        }
        bytes::putU64(at + recordHead + fixedSize, check);
        outside_.push_back({start + recordHead + fixedSize, data, n});
        return true;
    }
    std::uint8_t* at = head(n);
    std::uint8_t* bytesAt = at + recordHead + fixedSize;
    if (data) {
        if (n) std::memcpy(bytesAt, data, n);
    } else if (n && !platform::readAt(f, pos, bytesAt, n)) {
        out.resize(start);
        return false;
    }
    bytes::putU64(at + recordHead + body,
                  journalhash(salt_, at, checked(kind, body, bytesChecked_)));
    return true;
}

int VamJournal::targetFor(std::FILE* f, const std::string& path, JournalBuffer& out) {
    std::uint64_t device = 0, inode = 0;
    if (!platform::fileIdentity(f, device, inode)) return -1;
    for (std::size_t k = 0; k < targets_.size(); ++k)
        if (targets_[k].device == device && targets_[k].inode == inode) return static_cast<int>(k);
    if (static_cast<int>(targets_.size()) >= maxTargets) return -1;
    const int number = static_cast<int>(targets_.size());
    const std::string where = device == device_ && inode == inode_ ? bankPath_ : absolutepath(path);
    std::uint8_t fixed[fileBodyFixed];
    fixed[0] = static_cast<std::uint8_t>(number);
    bytes::putU64(fixed + 1, device);
    bytes::putU64(fixed + 9, inode);
    bytes::putU64(fixed + 17, static_cast<std::uint64_t>(platform::fileSize(f)));
    append(out, kindFile, fixed, fileBodyFixed, reinterpret_cast<const std::uint8_t*>(where.data()),
           where.size());
    targets_.push_back({device, inode, where});
    return number;
}

bool VamJournal::save(std::FILE* f, const std::string& path, const std::vector<Range>& ranges) {
    if (!active() || !f) return false;
    JournalBuffer& out = out_;
    out.clear();  // keeps its room
    outside_.clear();
    const bool first = length_ == 0;
    if (first) {
        // The header goes first; the salt it holds checks every record after it.
        targets_.clear();
        if (!file_ && cannotMake_) return true;
        if (!startFile(out)) {
            if (file_) return false;
            // No journal can be made beside the bank (a folder that may not be written, say):
            // its stores go on as before, unprotected, rather than fail.
            cannotMake_ = true;
            printout("Warning:  the journal %s cannot be made (%s); stores into %s are not "
                     "protected from a program killed while it writes.\n",
                     path_.c_str(), std::strerror(errno), bankPath_.c_str());
            return true;
        }
    }
    const std::size_t knownTargets = targets_.size();
    auto failed = [&] {
        targets_.resize(knownTargets);  // a file named only in what was not written
        return false;
    };
    const int number = targetFor(f, path, out);
    if (number < 0) return failed();
    std::vector<std::tuple<int, std::int64_t, std::size_t>> keys;
    keys.reserve(ranges.size());
    std::uint8_t fixed[savedBodyFixed];
    fixed[0] = static_cast<std::uint8_t>(number);
    for (const Range& r : ranges) {
        if (r.n == 0) continue;
        auto key = std::make_tuple(number, r.pos, r.n);
        if (saved_.count(key)) continue;
        bytes::putU64(fixed + 1, static_cast<std::uint64_t>(r.pos));
        if (!append(out, kindSaved, fixed, savedBodyFixed, r.old, r.n, f, r.pos)) return failed();
        keys.push_back(key);
    }
    if (keys.empty()) {
        targets_.resize(knownTargets);
        return true;
    }
    // The records in order, the saved bytes held outside `out` in their places: one write.
    std::vector<platform::WritePiece> pieces;
    pieces.reserve(2 * outside_.size() + 1);
    std::size_t from = 0, total = out.size();
    for (const Outside& o : outside_) {
        pieces.push_back({out.data() + from, o.at - from});
        pieces.push_back({o.data, o.n});
        from = o.at;
        total += o.n;
    }
    pieces.push_back({out.data() + from, out.size() - from});
    // Whatever part of a failed write reached the file fails its check, or is written over.
    if (!platform::writeAt(file_, first ? 0 : length_, pieces.data(), pieces.size(), JexBank::syncWrites))
        return failed();
    length_ = (first ? 0 : length_) + static_cast<std::int64_t>(total);
    saved_.insert(keys.begin(), keys.end());
    // The room of a very large change is not kept for the next.
    if (out.capacity() > static_cast<std::size_t>(keptJournal)) JournalBuffer().swap(out);
    return true;
}

VamChange::VamChange(std::shared_ptr<VamJournal> journal) : journal_(std::move(journal)) {
    if (journal_) journal_->begin();
}

bool VamChange::finish() {
    if (done_) return true;
    done_ = true;
    return !journal_ || journal_->end(failed_);
}
