/*
 * Reads and writes settings files made of "[Section]" and "Key=Value" lines, matching section and
 * key names without regard to A-Z case. parse walks the text one line at a time, creating sections
 * through section() and appending keys through Section::place. It gathers comment lines and
 * attaches them before the next key, at the end of a section, or to head_ before the first
 * section. Sections are found through sectionIndex_, which maps a folded name to a position in
 * sections_; keys are found through each Section's open-addressed slots table. text() lays
 * sections, notes and keys back out in stored order, and save writes that text through
 * platform::ReplacingFile.
 */
#include "shell/profile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/files.h"

namespace {

// Strips blanks, tabs and CR from both ends, so a CR LF line reads like an LF one; an all-blank
// line gives an empty view, which parse skips.
std::string_view trimmed(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The form under which a name is found: A-Z as a-z, every other byte as it is.
std::string folded(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The same folding as folded, one byte at a time, so that a key found by its hash also compares
// equal under the same rule.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// FNV-1a of the lower-case form.
std::uint64_t foldedhash(const std::string& s) {
    std::uint64_t h = 1469598103934665603ULL;
    for (char c : s) {
        // Hashing the folded byte makes "Width" and "WIDTH" land on the same slot, where
        // samefolded then confirms the match.
        h ^= static_cast<unsigned char>(lower(c));
        h *= 1099511628211ULL;
    }
    return h;
}

bool samefolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

// Linear probing from the key's hash. Masking works because slots.size() is a power of two (16 or
// a bit_ceil), and the loop ends because place keeps the table at most half full, so an empty slot
// is always met. A slot value k stands for keys[k - 1].
long ProfileFile::Section::position(const std::string& key) const {
    // A section with no keys has no table yet.
    if (slots.empty()) return -1;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = foldedhash(key) & mask;; at = (at + 1) & mask) {
        const std::uint32_t k = slots[at];
        if (k == 0) return -1;
        if (samefolded(keys[k - 1].first, key)) return static_cast<long>(k - 1);
    }
}

std::size_t ProfileFile::Section::place(const std::string& key) {
    const long found = position(key);
    if (found >= 0) return static_cast<std::size_t>(found);
    // Grows before the new key would make more than half the slots used. Example: the first key
    // finds 0 slots and gets 16; the ninth key (2 * 9 > 16) gets bit_ceil(36) = 64 slots, room for
    // 32 keys before the next growth.
    if (2 * (keys.size() + 1) > slots.size()) {
        // four slots a key: every key placed again
        std::vector<std::uint32_t> more(std::max<std::size_t>(16, std::bit_ceil(4 * (keys.size() + 1))), 0);
        const std::size_t mask = more.size() - 1;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            std::size_t at = foldedhash(keys[k].first) & mask;
            while (more[at] != 0) at = (at + 1) & mask;
            more[at] = static_cast<std::uint32_t>(k + 1);
        }
        // Positions in keys do not change, so the stored values k + 1 stay valid in the new table.
        slots.swap(more);
    }
    const std::size_t mask = slots.size() - 1;
    std::size_t at = foldedhash(key) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    // The new key's position is keys.size() before the append, stored as position + 1 because 0
    // marks an empty slot.
    slots[at] = static_cast<std::uint32_t>(keys.size() + 1);
    keys.emplace_back(key, std::string());
    return keys.size() - 1;
}

// Accumulates in a long long and stops once the magnitude passes 2147483648, so long digit strings
// cannot overflow. That bound lets "-2147483648" through, and the INT_MAX check then rejects
// "+2147483648". An empty string, a lone sign or any non-digit fails and leaves out untouched.
bool parseint32(const std::string& text, int& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    return true;
}

// Headers that differ only in case reach the same Section, which keeps the spelling of the first.
// The returned pointer points into sections_ and is invalidated when a later section is created,
// which is why parse keeps a position instead.
ProfileFile::Section* ProfileFile::section(const std::string& name, bool make) {
    const std::string key = folded(name);
    const auto found = sectionIndex_.find(key);
    if (found != sectionIndex_.end()) return &sections_[found->second];
    if (!make) return nullptr;
    sectionIndex_.emplace(key, sections_.size());
    sections_.push_back(Section{name, {}, {}, {}, {}});
    return &sections_.back();
}

const ProfileFile::Section* ProfileFile::section(const std::string& name) const {
    const auto found = sectionIndex_.find(folded(name));
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

void ProfileFile::parse(const std::string& text) {
    // Earlier content is discarded; parse always rebuilds from scratch.
    sections_.clear();
    sectionIndex_.clear();
    head_.clear();
    // An index, not a pointer, because creating a later section can reallocate sections_.
    std::size_t current = 0;
    bool inSection = false;
    std::string kept;  // the comment lines read since the last key or section line
    auto keep = [&](std::string& where) {
        where += kept;
        kept.clear();
    };
    std::size_t start = 0;
    const std::string_view all(text);
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = trimmed(all.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        // A '[' line without ']' is neither a section nor a key (eq is forced to npos below), so
        // it is skipped.
        const std::size_t close = line[0] == '[' ? line.find(']') : std::string_view::npos;
        if (close != std::string_view::npos) {
            // Comments gathered before a section line belong to the end of the previous section,
            // or to head_ if no section has begun.
            keep(inSection ? sections_[current].tail : head_);
            current = static_cast<std::size_t>(
                section(std::string(trimmed(line.substr(1, close - 1))), true) - sections_.data());
            inSection = true;
            continue;
        }
        const std::size_t eq = line[0] == '[' ? std::string_view::npos : line.find('=');
        const std::string key = eq == std::string_view::npos ? std::string() : std::string(trimmed(line.substr(0, eq)));
        if (!inSection || key.empty()) {
            // not a key of a section: a comment line is kept as it stands, any other skipped
            if (line[0] == ';' || line[0] == '#') kept.append(line).append("\n");
            continue;
        }
        Section& s = sections_[current];
        // the first of two equal keys counts
        const std::size_t before = s.keys.size();
        // place returns the old position for a key already present, so a repeated key is skipped,
        // and its pending comments stay in kept for the next key.
        if (s.place(key) != before) continue;
        s.keys[before].second = trimmed(line.substr(eq + 1));
        if (!kept.empty()) {
            // notes grows only as far as a key that has comments, so it can be shorter than keys;
            // text() checks for that.
            s.notes.resize(before + 1);
            keep(s.notes[before]);
        }
    }
    // Comments after the last key go to the tail of the last section.
    keep(inSection ? sections_[current].tail : head_);
}

HomeFileRead ProfileFile::load(const std::string& path, bool quiet) {
    sections_.clear();
    sectionIndex_.clear();
    head_.clear();
    // Read as it is checked; what a refused file held before the fault is kept.
    std::string text;
    const HomeFileRead read = readhomefile(path, [&](const std::string& line) { text.append(line).append("\n"); }, quiet);
    parse(text);
    return read;
}

bool ProfileFile::find(const std::string& sectionName, const std::string& key,
                       std::string& value) const {
    const Section* s = section(sectionName);
    if (!s) return false;
    const long at = s->position(key);
    if (at < 0) return false;
    value = s->keys[static_cast<std::size_t>(at)].second;
    return true;
}

std::string ProfileFile::readString(const std::string& s, const std::string& key,
                                    const std::string& def) const {
    std::string v;
    return find(s, key, v) ? v : def;
}

int ProfileFile::readInteger(const std::string& s, const std::string& key, int def) const {
    std::string v;
    int n = 0;
    return find(s, key, v) && parseint32(v, n) ? n : def;
}

bool ProfileFile::readBool(const std::string& s, const std::string& key, bool def) const {
    return readInteger(s, key, def ? 1 : 0) != 0;
}

void ProfileFile::writeString(const std::string& s, const std::string& key, const std::string& text) {
    // A line end inside a value would end the line in the file.
    std::string value = text;
    for (char& c : value)
        if (c == '\n' || c == '\r') c = ' ';
    Section* sec = section(s, true);
    // For a key already present, place returns its position, so a later write replaces the value
    // while the key keeps its first position; a new key is appended.
    sec->keys[sec->place(key)].second = value;
}

void ProfileFile::writeInteger(const std::string& s, const std::string& key, long long value) {
    writeString(s, key, std::to_string(value));
}

void ProfileFile::writeBool(const std::string& s, const std::string& key, bool value) {
    writeString(s, key, value ? "1" : "0");
}

// Values already in this file win: only a key that place just appended (at == count) takes other's
// value. Comments from other are appended even to keys this file already had.
void ProfileFile::keepOthers(const ProfileFile& other) {
    head_ += other.head_;
    for (const Section& s : other.sections_) {
        Section* mine = section(s.name, true);
        for (std::size_t k = 0; k < s.keys.size(); ++k) {
            const std::size_t count = mine->keys.size();
            const std::size_t at = mine->place(s.keys[k].first);
            if (at == count) mine->keys[at].second = s.keys[k].second;
            // the lines before a key stay before it
            if (k < s.notes.size() && !s.notes[k].empty()) {
                if (mine->notes.size() <= at) mine->notes.resize(at + 1);
                mine->notes[at] += s.notes[k];
            }
        }
        mine->tail += s.tail;
    }
}

std::string ProfileFile::text() const {
    std::string out = head_;
    for (const Section& s : sections_) {
        // Each section is written under the name it was created with, and each key is preceded by
        // its notes; the tail comes last.
        out += "[" + s.name + "]\n";
        for (std::size_t k = 0; k < s.keys.size(); ++k) {
            if (k < s.notes.size()) out += s.notes[k];
            out += s.keys[k].first + "=" + s.keys[k].second + "\n";
        }
        out += s.tail;
    }
    return out;
}

bool ProfileFile::save(const std::string& path) const {
    platform::ReplacingFile file(path);
    std::FILE* f = file.open("wb");
    if (!f) return false;
    const std::string t = text();
    // A short write returns before commit.
    if (std::fwrite(t.data(), 1, t.size(), f) != t.size()) return false;
    return file.commit();
}
