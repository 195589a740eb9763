// Named groups (groups.bin), the dynamic group, and the group, glist and listgroups commands.
#include "vam/groups.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/bytes.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "interp/exprtext.h"
#include "platform/files.h"
#include "vam/vampath.h"

GroupHome* groupHome = nullptr;
// Kept apart from any holder, so the dynamic group survives opengrouphome rebuilding the holder.
std::vector<std::int16_t> dynamicGroupElements;

namespace {

}  // namespace

bool decodegroups(const std::uint8_t* data, std::size_t size, std::vector<GroupDefn>& out) {
    out.clear();
    bytes::ByteReader r(data, size);
    std::int16_t count;
    std::int32_t first;
    // The stored first-record offset is read but not compared. All 300 offset slots must be
    // present whatever the count.
    if (!r.i16(count) || !r.i32(first)) return false;
    if (count < 0 || count > maxNamedGroups) return false;
    std::int32_t offsets[maxNamedGroups];
    for (auto& o : offsets)
        if (!r.i32(o)) return false;
    // Each record is checked before use. Its offset lies past the offset table and leaves room for
    // the 4-byte head. The element count is within groupLimit. The name takes 1 to 78 bytes with
    // its NUL. The record fits inside the image.
    for (int g = 0; g < count; ++g) {
        const long long at = offsets[g];
        if (at < groupsFirstRecord || at + 4 > static_cast<long long>(size)) return false;
        const std::int16_t length = bytes::getI16(data + at);
        const std::int16_t n = bytes::getI16(data + at + 2);
        if (n < 0 || n > groupLimit) return false;
        // The name's share of the record length: for a 3-element group named ab, length 13 gives
        // 13 - 4 - 6 = 3 bytes, two characters and the NUL.
        const long long nameBytes = static_cast<long long>(length) - 4 - 2LL * n;
        if (nameBytes < 1 || nameBytes > maxGroupNameLength + 1) return false;
        if (at + length > static_cast<long long>(size)) return false;
        GroupDefn d;
        d.elements.resize(n);
        for (int k = 0; k < n; ++k) {
            d.elements[k] = bytes::getI16(data + at + 4 + 2 * k);
            if (d.elements[k] < 0 || d.elements[k] >= groupLimit) return false;
        }
        const char* name = reinterpret_cast<const char*>(data + at + 4 + 2 * n);
        // The name must end with its only NUL, so an embedded NUL fails the file.
        if (name[nameBytes - 1] != 0 || std::memchr(name, 0, nameBytes - 1)) return false;
        d.name.assign(name, nameBytes - 1);
        out.push_back(std::move(d));
    }
    return true;
}

std::string encodegroups(const std::vector<GroupDefn>& groups) {
    bytes::ByteWriter w;
    w.i16(static_cast<std::int16_t>(groups.size()));
    // 1206 is the header size: 2 bytes of count, 4 of first offset and 300 slots of 4 bytes.
    w.i32(groupsFirstRecord);
    std::int32_t at = groupsFirstRecord;
    // Record offsets follow one another: a first group at 1206 with length 13 puts the second at
    // 1219. Slots past the last group hold 0, except slot 0 when there is no group.
    for (int g = 0; g < maxNamedGroups; ++g) {
        if (g < static_cast<int>(groups.size())) {
            w.i32(at);
            at += static_cast<std::int32_t>(5 + 2 * groups[g].elements.size() + groups[g].name.size());
        } else {
            w.i32(g == 0 ? groupsFirstRecord : 0);
        }
    }
    for (const GroupDefn& d : groups) {
        // The length counts the 2 + 2 bytes of head, 2 bytes per element, the name and its NUL,
        // matching the offsets above.
        w.i16(static_cast<std::int16_t>(5 + 2 * d.elements.size() + d.name.size()));
        w.i16(static_cast<std::int16_t>(d.elements.size()));
        for (auto e : d.elements) w.i16(e);
        w.name(d.name.c_str());
    }
    return std::string(w.data().begin(), w.data().end());
}

GroupHome::GroupHome(const std::string& directory, bool createFile) {
    std::error_code ec;
    const std::filesystem::path where =
        directory.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(directory);
    path_ = (where / "groups.bin").string();
    if (std::filesystem::exists(path_, ec)) {
        std::FILE* f = platform::openFile(path_, "rb");
        if (!f) {  // there but unreadable: no groups, and the file is never written over
            unreadable_ = true;
            return;
        }
        // No more is read than the most groups can fill: a longer file is damaged.
        constexpr std::int64_t largest =
            groupsFirstRecord + static_cast<std::int64_t>(maxNamedGroups) * (4 + 2 * groupLimit + maxGroupNameLength + 1);
        std::string data;
        // A failed or cut-short read is handled like a failed decode.
        const bool whole = platform::readRest(f, data, largest);
        std::fclose(f);
        if (!whole || !decodegroups(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), groups_)) {
            printout(" Error reading GROUPS.BIN file.  It has somehow become corrupted.\r\n");
            printout("  Please delete it and recreate the groups.\r\n");
            groups_.clear();
            // damaged_ makes later writes refuse, so the damaged file stays as it is.
            damaged_ = true;
            return;
        }
        // A file of no groups is written anew, unless it holds what would be written.
        if (!groups_.empty() || data == encodegroups(groups_)) return;
    }
    // A missing file, or an empty one that differs from the encoded empty image, is written now or
    // left for makeFile.
    if (createFile) writeGroups();
    else fileDeferred_ = true;
}

int GroupHome::makeFile() {
    // Once any writeGroups has succeeded, the deferred file is not made again.
    if (!fileDeferred_) return 0;
    return writeGroups();
}

int GroupHome::writeGroups() {
    // A file that exists but could not be opened, or that failed to decode, is never replaced.
    if (unreadable_) {
        printout("Error writing group definition.\n");
        return -1;
    }
    if (damaged_) {
        printout("\nError:  groups.bin is damaged; the groups are not written over it.\n");
        return -1;
    }
    if (!replacefile(path_, encodegroups(groups_))) {
        printout("Error writing group definition.\n");
        return -1;
    }
    // A successful write satisfies a deferred creation.
    fileDeferred_ = false;
    return 0;
}

int GroupHome::findGroup(const char* name) const {
    // A linear search by exact name: the first match's index, or -1.
    for (int g = 0; g < groupCount(); ++g)
        if (groups_[g].name == name) return g;
    return -1;
}

int GroupHome::groupSize(const char* name) {
    const int g = findGroup(name);
    return g < 0 ? -1 : static_cast<int>(groups_[g].elements.size());
}

// out must have room for groupSize(name) elements; an unknown name leaves out unchanged.
void GroupHome::getGroup(const char* name, std::int16_t* out) {
    const int g = findGroup(name);
    if (g < 0) return;
    std::copy(groups_[g].elements.begin(), groups_[g].elements.end(), out);
}

// The dynamic group lives in the global vector, shared by every holder.
int GroupHome::dynamicGroupSize() { return static_cast<int>(dynamicGroupElements.size()); }
const std::int16_t* GroupHome::dynamicGroup() { return dynamicGroupElements.data(); }

int GroupHome::define(std::FILE* in, std::string& name, std::string& echo) {
    char token[tokenSize];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls != numberToken && cls != wordToken) {
        printout("\nNeed a group name or number.");
        if (!endclass(cls)) skipline(in);
        return -1;
    }
    name = token;
    // The rest of the name line is discarded; the specification is read from the lines after it.
    skipline(in);
    if (name.empty()) {
        printout("\nGroup name must not be NULL.");
        return -1;
    }
    std::vector<std::int32_t> list;
    if (readgroupspec(in, echo, groupLimit, list) < 0) return -1;
    // Members outside 0 up to groupLimit are dropped without a message.
    std::vector<std::int16_t> kept = filtergroup(list);
    if (damaged_) {  // the definition is read, so that its line is not run as a command
        printout("\nError:  groups.bin is damaged; the groups are not written over it.\n");
        return -1;
    }
    const int g = findGroup(name.c_str());
    // An existing name is replaced in place, keeping its position in the file, and is counted in
    // redefinitions_.
    if (g >= 0) {
        groups_[g].elements = std::move(kept);
        ++redefinitions_;
        return 0;
    }
    // New names are appended, up to maxNamedGroups in all.
    if (groupCount() >= maxNamedGroups) {
        printout("\nError:  there can be at most %d named groups; %s is not added.\n",
                 maxNamedGroups, name.c_str());
        return -1;
    }
    // Only memory changes here; groupcmd writes the file afterwards.
    groups_.push_back(GroupDefn{name, std::move(kept)});
    return 0;
}

int GroupHome::listGroups() const {
    int n = 0;
    for (const GroupDefn& d : groups_) {
        printout("%-15s", d.name.c_str());
        if (++n % 5 == 0) printout("\n");
    }
    printout("\n");
    return 0;
}

void opengrouphome(bool createFile) {
    // The group parser's source is cleared between deleting the old holder and building the new
    // one, so it never points at a freed holder.
    delete groupHome;
    groupHome = nullptr;
    groupSource = nullptr;
    groupHome = new GroupHome("", createFile);
    groupSource = groupHome;
}

void makegroupfile() {
    if (groupHome) groupHome->makeFile();
}

void closegrouphome() {
    // The parser's source is cleared only when it is this holder; any other source is left in
    // place.
    if (groupSource == groupHome) groupSource = nullptr;
    delete groupHome;
    groupHome = nullptr;
}

int namedgroupcount() { return groupHome ? groupHome->groupCount() : 0; }

void emptydynamicgroup() { dynamicGroupElements.clear(); }

int readgroupspec(std::FILE* in, std::string& echo, int limit, std::vector<std::int32_t>& list) {
    std::vector<char> text(exprTextSize, 0);
    char* cursor = text.data();
    const int count = parsegroupint(in, cursor, list, echo, limit, text.size());
    // On failure the partial list and echo are emptied, so callers see nothing of the bad
    // specification.
    if (count < 0) {
        printout("\nError:  in group routine, error in group specification.\n");
        list.clear();
        echo.clear();
        return -1;
    }
    return count;
}

std::vector<std::int16_t> filtergroup(const std::vector<std::int32_t>& source) {
    std::vector<std::int16_t> kept;
    for (std::int32_t e : source)
        if (e >= 0 && e < groupLimit) kept.push_back(static_cast<std::int16_t>(e));
    return kept;
}

CommandStatus groupcmd(std::FILE* in) {
    char token[tokenSize];
    const int cls = gettoken(token, in, 0, tokenSize);
    // The first token is only peeked at: the specification or the definition reads it again.
    ungettoken();
    if (cls == numberToken) {
        std::vector<std::int32_t> list;
        std::string echo;
        if (readgroupspec(in, echo, groupLimit, list) < 0) return statusError;
        // An empty specification leaves the dynamic group as it was.
        if (list.empty()) return statusDone;
        dynamicGroupElements = filtergroup(list);
        return statusDone;
    }
    if (cls == wordToken) {
        // The holder is made on demand, which writes a missing groups.bin at once.
        if (!groupHome) opengrouphome();
        std::string name, echo;
        if (groupHome->define(in, name, echo) < 0) return statusError;
        // The definition is written at once; if the write fails, the group still stays defined in
        // memory.
        return asstatus(groupHome->writeGroups());
    }
    gettoken(token, in, 0, tokenSize);  // the token pushed back above
    if (!endclass(cls)) skipline(in);
    return statusDone;
}

namespace {

// The elements as " %3d", a line end after every fifteenth, and one at the end unless the
// last line is complete.
void printelements(const std::vector<std::int16_t>& elements, bool blankAfter) {
    int n = 0;
    for (auto e : elements) {
        ++n;
        // With blankAfter, each number is followed by a space, or by a line end after every
        // fifteenth.
        if (blankAfter) printout(" %3d%s", e, n % 15 == 0 ? "\n" : " ");
        else {
            printout(" %3d", e);
            if (n % 15 == 0) printout("\n");
        }
    }
    // An empty list prints nothing, since 0 is a multiple of 15.
    if (n % 15 != 0) printout("\n");
}

}  // namespace

int listgroup(const char* name) {
    const int g = groupHome ? groupHome->findGroup(name) : -1;
    if (g < 0) {
        printout("There are no elements in group %s.\n", name);
        return -1;
    }
    const auto& elements = groupHome->groups()[g].elements;
    // -2 reports a group larger than groupLimit; -1 reports a name that is not defined, or that
    // there is no holder.
    if (elements.size() > static_cast<std::size_t>(groupLimit)) {
        printout("Error: there seem to be over %d elements in %s.\n", groupLimit, name);
        return -2;
    }
    printelements(elements, true);
    return 0;
}

CommandStatus glistcmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    // glist name lists a named group, and glist : name does the same; a bare colon lists the
    // dynamic group.
    if (cls == wordToken || cls == numberToken) {
        listgroup(token);
        return statusDone;
    }
    if (cls == ':') {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls == wordToken || cls == numberToken) {
            listgroup(token);
            return statusDone;
        }
        // The dynamic group is printed without the trailing spaces used for named groups.
        printelements(dynamicGroupElements, false);
        if (!endclass(cls)) skipline(in);
        return statusDone;
    }
    printout("Unrecognized group name.\n");
    if (!endclass(cls)) skipline(in);
    return statusError;
}

CommandStatus listgroupscmd(std::FILE*) {
    if (groupHome) return asstatus(groupHome->listGroups());
    // With no holder, a single line end is printed and nothing is listed.
    printout("\n");
    return statusDone;
}
