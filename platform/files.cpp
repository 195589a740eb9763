#include "platform/files.h"

#include "platform/home.h"
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <string>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <utility>

namespace platform {

bool flushFile(std::FILE* f, bool toDevice) {
    if (std::fflush(f) != 0) return false;
    return !toDevice || ::fsync(fileno(f)) == 0;
}

bool writeAt(std::FILE* f, std::int64_t pos, const std::uint8_t* data, std::size_t n,
             bool toDevice) {
    const int fd = fileno(f);
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::pwrite(fd, data + done, n - done, static_cast<off_t>(pos + done));
        if (w == 0) errno = 0;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return !toDevice || ::fsync(fd) == 0;
}

bool writeAt(std::FILE* f, std::int64_t pos, const WritePiece* pieces, std::size_t count,
             bool toDevice) {
    const int fd = fileno(f);
    constexpr std::size_t most = 64;  // pieces in one call (well below IOV_MAX)
    struct iovec v[most];
    std::size_t k = 0, into = 0;  // the first piece not yet written whole, and its bytes written
    while (k < count) {
        std::size_t m = 0;
        for (std::size_t j = k; j < count && m < most; ++j) {
            const std::size_t skip = j == k ? into : 0;
            if (pieces[j].n == skip) continue;
            v[m].iov_base = const_cast<std::uint8_t*>(pieces[j].data) + skip;
            v[m].iov_len = pieces[j].n - skip;
            ++m;
        }
        if (m == 0) break;
        ssize_t w = ::pwritev(fd, v, static_cast<int>(m), static_cast<off_t>(pos));
        if (w == 0) errno = 0;
        if (w <= 0) return false;
        pos += w;
        std::size_t left = static_cast<std::size_t>(w);
        while (k < count && left >= pieces[k].n - into) {
            left -= pieces[k].n - into;
            ++k;
            into = 0;
        }
        into += left;
    }
    return !toDevice || ::fsync(fd) == 0;
}

bool readAt(std::FILE* f, std::int64_t pos, std::uint8_t* out, std::size_t n) {
    const int fd = fileno(f);
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(pos + done));
        if (r == 0) errno = 0;  // the file ended: no system error to name
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

std::int64_t fileSize(std::FILE* f) {
    if (!f) return -1;
    struct stat st;
    if (::fstat(fileno(f), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool seekTo(std::FILE* f, std::int64_t pos) {
    return f && fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
}

bool fileIdentity(std::FILE* f, std::uint64_t& device, std::uint64_t& number) {
    struct stat st;
    if (!f || ::fstat(fileno(f), &st) != 0) return false;
    device = static_cast<std::uint64_t>(st.st_dev);
    number = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

namespace {

// The working directory in full, with a '/' after it; "" when it cannot be read.
std::string workingfolder() {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() >= (std::size_t{1} << 20)) return "";
        buf.resize(buf.size() * 2);
    }
    std::string folder(buf.data());
    if (folder.empty() || folder[0] != '/') return "";  // (an unreachable folder)
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    const std::string folder = workingfolder();
    return folder.empty() ? path : folder + path;
}

// ---------------------------------------------------------------------------------------
// Folders held open

struct Folder::Place {
    int fd = -1;         // the folder's descriptor (O_PATH), -1 when none could be had
    std::string given;   // the folder as it was given, with its last '/' ("" for none)
    std::string full;    // its full path when it was opened, with its last '/'
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (fd >= 0) ::close(fd);
    }
};

// A name as the system takes it: relative to the descriptor `dir` (AT_FDCWD: the working
// directory), or a full path.
struct At {
    int dir;
    std::string path;
    const char* c_str() const { return path.c_str(); }
};

struct FolderAccess {
    static int dir(const Folder& f) { return f.place_ && f.place_->fd >= 0 ? f.place_->fd : AT_FDCWD; }
    static At at(const Folder& f, const std::string& name) {
        // A folder that could not be held stands for its full path as it was opened.
        if (f.place_ && f.place_->fd < 0 && !name.empty() && name[0] != '/') return {AT_FDCWD, f.place_->full + name};
        return {dir(f), name};
    }
};

namespace {

At at(const Folder& f, const std::string& name) { return FolderAccess::at(f, name); }
At plain(const std::string& path) { return {AT_FDCWD, path}; }

// The folder part of a name ("." for none), from the same descriptor.
At folderof(const At& a) {
    const std::size_t slash = a.path.find_last_of('/');
    return {a.dir, slash == std::string::npos ? "." : slash == 0 ? "/" : a.path.substr(0, slash)};
}

}  // namespace

Folder Folder::of(const std::string& path, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    auto place = std::make_shared<Place>();
    place->given = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    place->full = place->given.empty() ? workingfolder() : absolutePath(place->given);
    place->fd = ::open(place->given.empty() ? "." : place->given.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Folder folder;
    folder.place_ = std::move(place);
    return folder;
}

bool Folder::held() const { return place_ && place_->fd >= 0; }

bool Folder::removed() const {
    struct stat st;
    return held() && ::fstat(place_->fd, &st) == 0 && st.st_nlink == 0;
}

std::string Folder::shown(const std::string& name) const {
    if (!place_ || (!name.empty() && name[0] == '/')) return name;
    return place_->given + name;
}

std::string Folder::fullPath(const std::string& name) const {
    if (!name.empty() && name[0] == '/') return name;
    if (!place_) return absolutePath(name);
    if (place_->fd >= 0 && !removed()) {
        // Where the system has the folder now. (A folder removed meanwhile, which the system
        // would name by its old path and " (deleted)", keeps the path it had when opened.)
        char link[4096];
        const std::string self = "/proc/self/fd/" + std::to_string(place_->fd);
        const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
        if (n > 0 && link[0] == '/') {
            std::string now(link, static_cast<std::size_t>(n));
            if (now.back() != '/') now += '/';
            return now + name;
        }
    }
    return place_->full + name;
}

namespace {

// The name's links followed (the last component, again and again; a relative link from the
// link's own folder), from the same descriptor.
At resolvelinks(const At& a) {
    std::string current = a.path;
    // Forty links in a row are a loop; the path is then taken as it stands.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::fstatat(a.dir, current.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return {a.dir, current};
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlinkat(a.dir, current.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return {a.dir, current};
        link.resize(static_cast<std::size_t>(n));
        if (link[0] == '/') {
            current = link;
        } else {
            const std::size_t slash = current.find_last_of('/');
            current = slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
        }
    }
    return a;
}

}  // namespace

std::string resolveLinks(const std::string& path) { return resolvelinks(plain(path)).path; }

std::string resolveLinks(const Folder& folder, const std::string& name) {
    return resolvelinks(at(folder, name)).path;
}

std::string fullPath(const std::string& path) {
    const std::string file = resolveLinks(path);
    std::string name;
    const Folder folder = Folder::of(file, name);
    return folder.held() ? folder.fullPath(name) : absolutePath(file);
}

std::string fullPath(const Folder& folder, const std::string& name) {
    return fullPath(folder.fullPath(resolveLinks(folder, name)));
}

namespace {

std::FILE* openforupdate(const At& a) {
    int fd = ::openat(a.dir, a.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "r+b");
    if (!f) ::close(fd);
    return f;
}

std::FILE* createnew(const At& a, unsigned mode) {
    int fd = ::openat(a.dir, a.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "r+b");
    if (!f) {
        const int saved = errno;
        ::close(fd);
        ::unlinkat(a.dir, a.c_str(), 0);
        errno = saved;
    }
    return f;
}

}  // namespace

std::FILE* openForUpdate(const std::string& path) { return openforupdate(plain(path)); }
std::FILE* openForUpdate(const Folder& folder, const std::string& name) { return openforupdate(at(folder, name)); }

std::FILE* createNew(const std::string& path, unsigned mode) { return createnew(plain(path), mode); }
std::FILE* createNew(const Folder& folder, const std::string& name, unsigned mode) {
    return createnew(at(folder, name), mode);
}

std::FILE* duplicateFile(std::FILE* f) {
    if (!f) return nullptr;
    const int fd = ::fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    std::FILE* g = ::fdopen(fd, "r+b");
    if (!g) ::close(fd);
    return g;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }
bool removeFile(const Folder& folder, const std::string& name) {
    const At a = at(folder, name);
    return ::unlinkat(a.dir, a.c_str(), 0) == 0;
}

namespace {

std::FILE* openexistingnofollow(const At& a) {
    int fd = ::openat(a.dir, a.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fd = ::openat(a.dir, a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!f && fd >= 0) ::close(fd);
    return f;
}

}  // namespace

std::FILE* openExistingNoFollow(const std::string& path) { return openexistingnofollow(plain(path)); }
std::FILE* openExistingNoFollow(const Folder& folder, const std::string& name) {
    return openexistingnofollow(at(folder, name));
}

bool linkFile(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0;
}

namespace {

// (`from` and `to` from the same descriptor.)
bool renamenoreplace(const At& from, const At& to) {
    if (::renameat2(from.dir, from.c_str(), to.dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link, then the first name removed (a file
    // system without links takes the plain rename after a look).
    if (::linkat(from.dir, from.c_str(), to.dir, to.c_str(), 0) == 0) {
        ::unlinkat(from.dir, from.c_str(), 0);  // the file stands under the new name in any case
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat st;
    if (::fstatat(to.dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(from.dir, from.c_str(), to.dir, to.c_str()) == 0;
}

}  // namespace

bool renameNoReplace(const std::string& from, const std::string& to) { return renamenoreplace(plain(from), plain(to)); }
bool renameNoReplace(const Folder& folder, const std::string& from, const std::string& to) {
    return renamenoreplace(at(folder, from), at(folder, to));
}

namespace {

PathKind kindof(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::file;
    if (S_ISDIR(mode)) return PathKind::directory;
    if (S_ISLNK(mode)) return PathKind::link;
    return PathKind::other;
}

bool factsof(int result, const struct stat& st, FileFacts& out) {
    if (result != 0) return false;
    out.kind = kindof(st.st_mode);
    out.size = static_cast<std::int64_t>(st.st_size);
    out.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.modifiedNanoseconds = static_cast<long>(st.st_mtim.tv_nsec);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.number = static_cast<std::uint64_t>(st.st_ino);
    out.links = static_cast<std::uint64_t>(st.st_nlink);
    return true;
}

}  // namespace

bool fileFacts(const std::string& path, FileFacts& out) { return fileFacts(Folder(), path, out); }

bool fileFacts(const Folder& folder, const std::string& name, FileFacts& out) {
    const At a = at(folder, name);
    struct stat st;
    return factsof(::fstatat(a.dir, a.c_str(), &st, 0), st, out);
}

bool linkFacts(const std::string& path, FileFacts& out) {
    struct stat st;
    return factsof(::lstat(path.c_str(), &st), st, out);
}

bool fileFacts(std::FILE* f, FileFacts& out) {
    struct stat st;
    return f && factsof(::fstat(fileno(f), &st), st, out);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

namespace {

PathKind pathkind(const At& a) {
    struct stat st;
    if (::fstatat(a.dir, a.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return PathKind::none;
    return kindof(st.st_mode);
}

}  // namespace

PathKind pathKind(const std::string& path) { return pathkind(plain(path)); }
PathKind pathKind(const Folder& folder, const std::string& name) { return pathkind(at(folder, name)); }

bool namesFile(const std::string& path, std::FILE* f) { return namesFile(Folder(), path, f); }

bool namesFile(const Folder& folder, const std::string& name, std::FILE* f) {
    const At n = at(folder, name);
    struct stat a, b;
    return f && ::fstatat(n.dir, n.c_str(), &a, 0) == 0 && ::fstat(fileno(f), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool truncateFile(std::FILE* f, std::int64_t size) {
    return f && std::fflush(f) == 0 && ::ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
}

bool copyPermissions(std::FILE* from, std::FILE* to) {
    struct stat st;
    if (!from || !to || ::fstat(fileno(from), &st) != 0) return false;
    return ::fchmod(fileno(to), st.st_mode & 07777) == 0;
}

namespace {

bool syncfolderof(const At& a) {
    const At folder = folderof(a);
    const int fd = ::openat(folder.dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Whether this user may write the file the name stands for (see mayWriteFile).
bool maywrite(const At& a) {
    struct stat st;
    if (::fstatat(a.dir, a.c_str(), &st, 0) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::faccessat(a.dir, a.c_str(), W_OK, 0) == 0;
}

}  // namespace

bool syncFolderOf(const std::string& path) { return syncfolderof(plain(path)); }
bool syncFolderOf(const Folder& folder, const std::string& name) { return syncfolderof(at(folder, name)); }

bool mayWriteFile(const Folder& folder, const std::string& name) { return maywrite(at(folder, name)); }

bool mayMakeFiles(const Folder& folder, const std::string& name) {
    const At where = folderof(resolvelinks(at(folder, name)));
    return ::faccessat(where.dir, where.c_str(), W_OK | X_OK, 0) == 0;
}

// ---------------------------------------------------------------------------------------
// Files rewritten whole

namespace {

// Removes the temporary `path` when it is a plain file that no writer holds (one a killed
// writer left); false when it is not removed.
bool removestale(const At& path) {
    const int fd = ::openat(path.dir, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        errno = EEXIST;
        return false;
    }
    struct stat held, named;
    const bool stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       ::fstatat(path.dir, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                       ::unlinkat(path.dir, path.c_str(), 0) == 0;
    ::close(fd);
    errno = EEXIST;
    return stale;
}

// Creates the temporary `name` for writing and locks it (the lock's descriptor in `lockFd`),
// so that a live writer's temporary is never seen unlocked, as a stale one: the file is made
// without a name in its folder, locked, and only then linked under the name (which fails
// with EEXIST when the name is taken). Where the file system cannot make a file without a
// name, the name is created directly and locked just after. -1 with errno on failure.
int createlocked(const At& name, int& lockFd) {
    const At folder = folderof(name);
    int fd = ::openat(folder.dir, folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lockFd >= 0) ::flock(lockFd, LOCK_EX | LOCK_NB);
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), name.dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
        const int saved = errno;
        ::close(fd);
        if (lockFd >= 0) ::close(lockFd);
        lockFd = -1;
        errno = saved;
        // Without /proc the unnamed file cannot be given a name: make the name directly.
        if (saved != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return -1;
    }
    // O_EXCL: a name already taken (a file, a link, a directory) is never used.
    fd = ::openat(name.dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return -1;
    lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd >= 0) ::flock(lockFd, LOCK_EX | LOCK_NB);
    return fd;
}

// The names of the extended attributes of the file open as `fd`; false when they cannot be
// told. A file system without attributes has none.
bool attributenames(int fd, std::vector<std::string>& names) {
    names.clear();
    std::string list;
    for (int tries = 0; tries < 5; ++tries) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        list.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            for (std::size_t at = 0; at < list.size();) {
                const std::size_t end = list.find('\0', at);
                const std::size_t stop = end == std::string::npos ? list.size() : end;
                if (stop > at) names.push_back(list.substr(at, stop - at));
                at = stop + 1;
            }
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
    }
    return false;
}

// Gives the new file open as `fd` what the old file `oldName` (facts `st`) has beyond its
// bytes: its group, its mode and its extended attributes (its ACL among them), and no
// attribute it lacks. False when the new file cannot take one of them: renaming it over the
// old file would then lose something, and the file is saved in place instead. The old file's
// attributes are read through a descriptor of its own (opened to read, or to write where this
// user may only write it); a file that cannot be opened is saved in place.
bool takesall(const At& oldName, const struct stat& st, int fd) {
    if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) return false;
    int old = ::openat(oldName.dir, oldName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) old = ::openat(oldName.dir, oldName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) return false;
    std::vector<std::string> names, present;
    bool ok = attributenames(old, names);
    for (std::size_t k = 0; ok && k < names.size(); ++k) {
        const std::string& name = names[k];
        std::vector<char> value(256);
        ssize_t n = -1;
        for (int tries = 0; tries < 5; ++tries) {
            n = ::fgetxattr(old, name.c_str(), value.data(), value.size());
            if (n >= 0 || errno != ERANGE) break;
            const ssize_t size = ::fgetxattr(old, name.c_str(), nullptr, 0);
            if (size < 0) break;
            value.resize(static_cast<std::size_t>(size) + 1);
        }
        ok = n >= 0 && ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) == 0;
    }
    ::close(old);
    if (!ok) return false;
    // One the folder gave the new file (a default ACL) that the old file has not.
    if (!attributenames(fd, present)) return false;
    for (const std::string& name : present)
        if (std::find(names.begin(), names.end(), name) == names.end() && ::fremovexattr(fd, name.c_str()) != 0)
            return false;
    // The mode last (an ACL's mask is the mode's group bits); a bit the system would not set
    // (set-group-ID for a group not this user's) is not taken.
    struct stat now;
    return ::fchmod(fd, st.st_mode & 07777) == 0 && ::fstat(fd, &now) == 0 &&
           (now.st_mode & 07777) == (st.st_mode & 07777) && now.st_gid == st.st_gid;
}

// Whether the file `st` must be saved in place: a rename would take it from its owner or
// from its other names.
bool notreplaceable(const struct stat& st) { return st.st_uid != ::geteuid() || st.st_nlink > 1; }

// Whether the same file stands under `path` as is open as `fd`.
bool stillnames(const At& path, int fd) {
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::fstatat(path.dir, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

enum class Beside { none, stale, held, other };

// What stands under a beside file's name: nothing, one no writer holds (a save in place cut
// short left it), one a live writer holds, or something that is no plain file (a symbolic
// link, a folder...), which no save made.
Beside besidestate(const At& beside, PathKind* kind = nullptr) {
    struct stat st;
    if (::fstatat(beside.dir, beside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Beside::none;
    if (!S_ISREG(st.st_mode)) {
        if (kind) *kind = S_ISLNK(st.st_mode) ? PathKind::link : S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
        return Beside::other;
    }
    const int fd = ::openat(beside.dir, beside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Beside::stale;  // another user's, unreadable here: nobody to ask
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return free ? Beside::stale : Beside::held;
}

FileWarningSink warningSink = nullptr;

void warn(const std::string& text) {
    if (warningSink) warningSink(text);
    else current().appendResultsLine(text.substr(0, text.size() - (!text.empty() && text.back() == '\n')));
}

// (The warnings name the files as the program shows them: `target` and `beside` so.)
void warnunfinished(const std::string& target, const std::string& beside) {
    warn("Warning:  " + beside + " stands beside " + target +
         ": a save of that file was cut short while it was written over. The file beside it holds the whole "
         "of that save; " + target + " may be part new, part old. Nothing was removed: compare the two, then "
         "remove " + beside + ", or copy it over " + target + " and remove it.\n");
}

// Says why a save in place of `target` cannot have its beside file's name: a cut save's file
// (said by warnunfinished), a live writer's, or something no save made.
void warnbesidetaken(const std::string& target, const std::string& beside, Beside state, PathKind kind) {
    if (state == Beside::stale) {
        warnunfinished(target, beside);
    } else if (state == Beside::held) {
        warn("Warning:  " + target + " is being saved in place by another writer now (" + beside +
             " is its beside file); this save is not made.\n");
    } else if (state == Beside::other) {
        const char* what = kind == PathKind::link        ? "a symbolic link"
                           : kind == PathKind::directory ? "a folder"
                                                         : "no plain file";
        warn("Warning:  " + beside + " stands beside " + target + " and is " + what +
             ", which no save made: a save of " + target + " in place writes its new bytes under that name first. "
             "Nothing was removed: move " + beside + " out of the way, then save again.\n");
    }
}

// Writes `size` bytes of the file open as `from` over the file open as `to` from its start,
// cuts it to that length and forces it to the device. `begun` tells whether `to` was
// touched: a full disk found first (where the file system can reserve the room) leaves it
// as it was.
bool overwritefile(int from, int to, std::int64_t size, bool& begun) {
    begun = false;
    if (size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT))
        return false;
    std::vector<char> buffer(std::size_t{1} << 20);
    for (std::int64_t at = 0; at < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size - at, buffer.size()));
        const ssize_t got = ::pread(from, buffer.data(), want, static_cast<off_t>(at));
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the beside file is shorter than it was
            return false;
        }
        begun = true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done),
                                       static_cast<off_t>(at + done));
            if (w <= 0) {
                if (w == 0) errno = EIO;
                return false;
            }
            done += w;
        }
        at += got;
    }
    struct stat st;
    if (::fstat(to, &st) != 0) return false;
    if (st.st_size != size) {
        begun = true;
        if (::ftruncate(to, static_cast<off_t>(size)) != 0) return false;
    }
    return ::fsync(to) == 0;
}

// Copies the file open as `from` into a new file `to` (nothing standing there) of the mode
// given; false (errno) when that fails, and no file is left.
bool copynew(int from, const At& to, mode_t mode) {
    const int out = ::openat(to.dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) return false;
    struct stat st;
    bool begun = false;
    bool ok = ::fstat(from, &st) == 0 && overwritefile(from, out, st.st_size, begun);
    const int saved = errno;
    ::close(out);
    if (!ok) {
        ::unlinkat(to.dir, to.c_str(), 0);
        errno = saved;
    }
    return ok;
}

// A name as the folder shows it (`a` as `at` gave it for the folder).
std::string shownof(const Folder& folder, const At& a) { return folder.shown(a.path); }

// Opens a file as fopen does, from a descriptor (or the working directory), never to be
// inherited by a child process.
std::FILE* fopenat(const At& a, const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = ::openat(a.dir, a.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

}  // namespace

std::string unfinishedSavePath(const std::string& path) { return unfinishedSavePath(Folder(), path); }

std::string unfinishedSavePath(const Folder& folder, const std::string& name) {
    return shownof(folder, resolvelinks(at(folder, name))) + ".jex-save";
}

bool noteUnfinishedSave(const std::string& path) { return noteUnfinishedSave(Folder(), path); }

bool noteUnfinishedSave(const Folder& folder, const std::string& name) {
    const At target = resolvelinks(at(folder, name));
    if (besidestate({target.dir, target.path + ".jex-save"}) != Beside::stale) return false;
    warnunfinished(shownof(folder, target), shownof(folder, target) + ".jex-save");
    return true;
}

bool unfinishedSaveStands(const std::string& path) { return unfinishedSaveStands(Folder(), path); }

bool unfinishedSaveStands(const Folder& folder, const std::string& name) {
    const At target = resolvelinks(at(folder, name));
    const Beside left = besidestate({target.dir, target.path + ".jex-save"});
    return left == Beside::stale || left == Beside::held;
}

std::FILE* openFile(const std::string& path, const char* mode, bool quiet) { return openFile(Folder(), path, mode, quiet); }

std::FILE* openFile(const Folder& folder, const std::string& name, const char* mode, bool quiet) {
    const At given = at(folder, name);
    const At target = resolvelinks(given);
    const Beside left = besidestate({target.dir, target.path + ".jex-save"});
    if (left == Beside::stale && !quiet) warnunfinished(shownof(folder, target), shownof(folder, target) + ".jex-save");
    // Written into where it stands, a file that may be part new, part old would keep writes
    // that putting the whole save in its place loses, or a live writer's save would take
    // them away.
    const bool update = std::strchr(mode, '+') != nullptr || mode[0] == 'w' || mode[0] == 'a';
    if (update && (left == Beside::stale || left == Beside::held)) {
        errno = left == Beside::stale ? EEXIST : EBUSY;
        return nullptr;
    }
    return fopenat(given, mode);
}

std::FILE* openOwnFile(const std::string& path, const char* mode) { return fopenat(plain(path), mode); }

std::FILE* openOwnFile(const Folder& folder, const std::string& name, const char* mode) {
    return fopenat(at(folder, name), mode);
}

bool readRest(std::FILE* f, std::string& out, std::int64_t maxBytes) {
    out.clear();
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) break;
        if (static_cast<std::int64_t>(out.size() + n) > maxBytes) return false;
        out.append(buffer, n);
    }
    return !std::ferror(f);
}

FileWarningSink setFileWarningSink(FileWarningSink sink) { return std::exchange(warningSink, sink); }

ReplacingFile::ReplacingFile(const std::string& path) : ReplacingFile(Folder(), path) {}

ReplacingFile::ReplacingFile(const Folder& folder, const std::string& name)
    : folder_(folder), target_(resolvelinks(at(folder, name)).path) {}

ReplacingFile::~ReplacingFile() { abandon(); }

std::FILE* ReplacingFile::open(const char* mode) {
    abandon();
    inPlace_ = overwrite_ = false;
    const int dir = FolderAccess::dir(folder_);
    const At target{dir, target_};
    struct stat old;
    const bool exists = ::fstatat(dir, target_.c_str(), &old, 0) == 0;
    int fd = -1;
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe is written as it is; a directory cannot be opened to write. A
        // pipe nobody reads is refused (ENXIO) rather than waited on for ever.
        inPlace_ = true;
        const bool pipe = S_ISFIFO(old.st_mode);
        fd = ::openat(dir, target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (pipe ? O_NONBLOCK : 0));
        if (fd >= 0 && pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else if (exists && !maywrite(target)) {
        // Renaming over a file needs only its folder's permission: a file this user may not
        // write is refused, as writing it in place would be (errno tells why).
        return nullptr;
    } else {
        const std::string beside = target_ + ".jex-save";
        const std::string shownTarget = folder_.shown(target_), shownBeside = folder_.shown(beside);
        PathKind kind = PathKind::none;
        const Beside left = besidestate({dir, beside}, &kind);
        if (left == Beside::stale) warnunfinished(shownTarget, shownBeside);
        // A save in place needs its beside file's name free: one a cut save left is not
        // written over (it may hold the only whole copy of the file), nor a live writer's,
        // nor anything else under the name (a symbolic link), which is named.
        const auto refused = [&] {
            overwrite_ = false;
            if (left != Beside::stale) warnbesidetaken(shownTarget, shownBeside, left, kind);
            errno = left == Beside::held ? EBUSY : EEXIST;
            return nullptr;
        };
        overwrite_ = exists && notreplaceable(old);
        if (overwrite_ && left != Beside::none) return refused();
        // The temporary is named after its file, so that one a killed writer left is found
        // and removed by the next save of the same file. A writer holds a lock on its
        // temporary until it is renamed or removed: a temporary nobody holds is stale. A
        // name taken by a live writer (or by anything that is no plain file) is passed by.
        for (int n = 1; fd < 0 && n <= 100; ++n) {
            temp_ = target_ + (n == 1 ? std::string(".jex.tmp") : ".jex" + std::to_string(n) + ".tmp");
            for (int tries = 0; fd < 0 && tries < 3; ++tries) {
                fd = createlocked({dir, temp_}, lockFd_);
                if (fd >= 0 || errno != EEXIST || !removestale({dir, temp_})) break;
            }
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            temp_.clear();
            overwrite_ = false;
            return nullptr;
        }
        // The new file takes the old one's group, mode and attributes, or the file is saved
        // in place.
        if (exists && !overwrite_ && !takesall(target, old, fd)) overwrite_ = true;
        if (overwrite_ && (left != Beside::none || lockFd_ < 0)) {
            // (A save in place reads its new bytes back through the lock's descriptor.)
            const int saved = lockFd_ < 0 ? EMFILE : 0;
            ::close(fd);
            abandon();
            if (saved) {
                overwrite_ = false;
                errno = saved;
                return nullptr;
            }
            return refused();
        }
        if (overwrite_) {
            // The beside file holds what the file will hold: the file's group may read it
            // as it may read the file, and the writer may write it.
            [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            ignored = ::fchmod(fd, (old.st_mode & 0666) | 0600);
            beside_ = beside;
        }
    }
    if (fd < 0) return nullptr;
    file_ = ::fdopen(fd, mode);
    if (!file_) {
        const int saved = errno;
        ::close(fd);
        abandon();
        errno = saved;
    }
    return file_;
}

bool ReplacingFile::commit(bool toDevice) {
    if (!file_) return false;
    const int dir = FolderAccess::dir(folder_);
    const At target{dir, target_};
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // A save in place syncs its new bytes before they bear the beside file's name.
    if (ok && (toDevice || overwrite_) && !inPlace_) ok = ::fsync(fileno(file_)) == 0;
    int saved = errno;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    file_ = nullptr;
    // The file may have been made read-only, or another user's, since it was opened.
    if (ok && !inPlace_ && pathkind(target) != PathKind::none && !maywrite(target)) {
        ok = false;
        saved = errno;
    }
    if (ok && overwrite_ && pathkind(target) != PathKind::none) {
        // The new bytes bear the beside file's name (only this object's temporary, and only
        // where nothing stands), and the name is synced, before the file is written over.
        if (!stillnames({dir, temp_}, lockFd_)) {
            ok = false;
            errno = ESTALE;
        }
        ok = ok && renamenoreplace({dir, temp_}, {dir, beside_});
        if (ok) {
            temp_.clear();
        } else if (errno == EEXIST) {
            // Something took the name since the file was opened.
            PathKind kind = PathKind::none;
            const Beside now = besidestate({dir, beside_}, &kind);
            warnbesidetaken(folder_.shown(target_), folder_.shown(beside_), now, kind);
            errno = now == Beside::held ? EBUSY : EEXIST;
        }
        ok = ok && syncfolderof({dir, beside_});
        int fd = -1;
        if (ok) {
            fd = ::openat(dir, target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            ok = fd >= 0;
        }
        struct stat st;
        bool begun = false;
        ok = ok && ::fstat(lockFd_, &st) == 0 && overwritefile(lockFd_, fd, st.st_size, begun);
        saved = errno;
        if (fd >= 0) ::close(fd);
        // Written over in part: the beside file holds the only whole copy, and stays.
        if (!ok && begun) besideKept_ = true;
    } else if (ok && !inPlace_) {
        ok = ::renameat(dir, temp_.c_str(), dir, target_.c_str()) == 0;
        saved = errno;
        if (ok) temp_.clear();
    }
    abandon();
    errno = saved;
    return ok;
}

void ReplacingFile::abandon() {
    const int dir = FolderAccess::dir(folder_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlinkat(dir, temp_.c_str(), 0);
    temp_.clear();
    // The beside file goes (when it is still this object's) unless the file was written over
    // in part; then the lock is let go first, so that the warning finds it left.
    if (!beside_.empty() && !besideKept_ && lockFd_ >= 0 && stillnames({dir, beside_}, lockFd_))
        ::unlinkat(dir, beside_.c_str(), 0);
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    if (besideKept_) warnunfinished(folder_.shown(target_), folder_.shown(beside_));
    beside_.clear();
    besideKept_ = false;
}

bool ReplacingFile::keepOld(const std::string& kept) {
    const int dir = FolderAccess::dir(folder_);
    const At keptAt = at(folder_, kept);
    struct stat st;
    if (::fstatat(dir, target_.c_str(), &st, 0) != 0) return errno == ENOENT;
    if (!overwrite_ && !inPlace_) {
        // The new file takes the name: the old one may keep another.
        if (::linkat(dir, target_.c_str(), keptAt.dir, keptAt.c_str(), 0) == 0) return true;
        if (errno == ENOENT) return true;
        if (::renameat(dir, target_.c_str(), keptAt.dir, keptAt.c_str()) == 0 || errno == ENOENT) return true;
        return false;
    }
    const int fd = ::openat(dir, target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const bool ok = copynew(fd, keptAt, st.st_mode & 0666);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool putInPlace(const std::string& from, const std::string& to) { return putInPlace(Folder(), from, to); }

bool putInPlace(const Folder& folder, const std::string& fromName, const std::string& to) {
    const At from = at(folder, fromName);
    const At target = resolvelinks(at(folder, to));
    struct stat old;
    const int fd = ::openat(from.dir, from.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    bool ok;
    int saved = 0;
    if (::fstatat(target.dir, target.c_str(), &old, 0) != 0 || !S_ISREG(old.st_mode) ||
        (!notreplaceable(old) && takesall(target, old, fd))) {
        ok = ::renameat(from.dir, from.c_str(), target.dir, target.c_str()) == 0;
        saved = errno;
    } else {
        const int out = ::openat(target.dir, target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        struct stat st;
        bool begun = false;
        ok = out >= 0 && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0 && overwritefile(fd, out, st.st_size, begun);
        saved = errno;
        if (out >= 0) ::close(out);
        if (ok) ::unlinkat(from.dir, from.c_str(), 0);
    }
    ::close(fd);
    errno = saved;
    return ok;
}

bool moveFile(const Folder& folder, const std::string& fromName, const std::string& toName) {
    const At from = at(folder, fromName), to = at(folder, toName);
    if (::renameat(from.dir, from.c_str(), to.dir, to.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    // Another file system: the copy is made whole beside the target and put in its place, so
    // that a copy that fails leaves the target as it was.
    const int fd = ::openat(from.dir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        errno = saved;
        return false;
    }
    ReplacingFile copy(folder, toName);
    bool begun = false;
    std::FILE* out = copy.open("wb");
    bool ok = out && ::fchmod(fileno(out), st.st_mode & 07777) == 0 &&
              overwritefile(fd, fileno(out), st.st_size, begun) && copy.commit();
    const int saved = errno;
    ::close(fd);
    if (ok) ::unlinkat(from.dir, from.c_str(), 0);
    errno = saved;
    return ok;
}

// ---------------------------------------------------------------------------------------
// Advisory locks

namespace {

struct HeldLock {
    int fd = -1;
    int users = 0;
};

std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock>& heldlocks() {
    static std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock> locks;
    return locks;
}

}  // namespace

FileLock::Result FileLock::acquire(std::FILE* f, const std::string& path) { return acquire(f, Folder(), path); }

FileLock::Result FileLock::acquire(std::FILE* f, const Folder& folder, const std::string& name) {
    release();
    const At path = at(folder, name);
    if (!fileIdentity(f, device_, number_)) return Failed;
    auto& locks = heldlocks();
    const auto key = std::make_pair(device_, number_);
    auto it = locks.find(key);
    if (it != locks.end()) {
        ++it->second.users;
        held_ = true;
        return Locked;
    }
    // A descriptor of its own, so that closing the bank's stream never drops the lock.
    int fd = ::openat(path.dir, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fd = ::openat(path.dir, path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    const bool seen = fd >= 0 && ::fstat(fd, &st) == 0;
    if (!seen || static_cast<std::uint64_t>(st.st_dev) != device_ || static_cast<std::uint64_t>(st.st_ino) != number_) {
        // (A path that leads to another file now: the file open was replaced under its name.)
        const int error = seen ? ESTALE : errno;
        if (fd >= 0) ::close(fd);
        errno = error;
        return Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        if (error == EWOULDBLOCK) return InUse;
        // (ENOTSUP is EOPNOTSUPP on Linux.)
        const bool unsupported = error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
        return unsupported ? Unsupported : Failed;
    }
    locks[key] = HeldLock{fd, 1};
    held_ = true;
    return Locked;
}

void FileLock::release() {
    if (!held_) return;
    held_ = false;
    auto& locks = heldlocks();
    auto it = locks.find(std::make_pair(device_, number_));
    if (it == locks.end()) return;
    if (--it->second.users > 0) return;
    ::close(it->second.fd);  // closing the last descriptor of the lock releases it
    locks.erase(it);
}

// ---------------------------------------------------------------------------------------
// Document locks

namespace {

// The fields of a lock file's text (up to its ';'), escapes undone.
std::vector<std::string> lockfields(const std::string& text) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            fields.back() += text[++i];
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == ';') {
            break;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string lockescape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ',' || c == ';' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string readlockfile(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    std::int64_t at = 0;
    while (text.size() < 4096 && (n = ::pread(fd, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

// "alice on host1 since 12.12.2026 18:40 (Jex7)" from a lock file's text.
std::string lockholder(const std::string& text) {
    const std::vector<std::string> f = lockfields(text);
    auto field = [&](std::size_t k) { return k < f.size() ? f[k] : std::string(); };
    std::string who = !field(0).empty() ? field(0) : !field(1).empty() ? field(1) : std::string("someone");
    if (!field(2).empty()) who += " on " + field(2);
    if (!field(3).empty()) who += " since " + field(3);
    who += field(4).rfind("Jex7", 0) == 0 ? " (Jex7)" : " (LibreOffice or another program)";
    return who;
}

bool ourlockfile(const std::string& text) {
    const std::vector<std::string> f = lockfields(text);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return f.size() >= 5 && f[4].rfind("Jex7", 0) == 0 && f[2] == host;
}

std::string ourlocktext() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string user = accountName();
    char when[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%d.%m.%Y %H:%M", &local);
    return "," + lockescape(user) + "," + lockescape(host) + "," + when + "," +
           lockescape("Jex7 " + std::to_string(::getpid())) + ";";
}

// Makes the lock file `path` holding `text`, locked by the descriptor returned (-1 with errno
// EEXIST when a file stands there already, another errno when none can be made). The file
// is written whole before it bears its name: made unnamed in the folder and linked there, so
// that a session killed at any moment never leaves an empty lock file, which would be no
// lock of this program's and honoured for good. A file system without unnamed files gets it
// created under its name and written at once.
int makelockfile(const std::string& path, const std::string& text) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const auto written = [&](int fd) {
        ::flock(fd, LOCK_EX | LOCK_NB);
        return ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    };
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (written(fd) && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
        const int saved = errno;
        ::close(fd);
        if (saved == EEXIST) {
            errno = EEXIST;
            return -1;
        }
    }
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (!written(fd)) {
        const int saved = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = saved ? saved : EIO;
        return -1;
    }
    return fd;
}

}  // namespace

std::string DocumentLock::pathFor(const std::string& document) {
    const std::size_t slash = document.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : document.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? document : document.substr(slash + 1);
    return folder + ".~lock." + name + "#";
}

DocumentLock::Result DocumentLock::take(const std::string& document, std::string& holder) {
    release();
    const std::string path = pathFor(document);
    holder.clear();
    for (int tries = 0; tries < 5; ++tries) {
        int fd = makelockfile(path, ourlocktext());
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            return held;
        }
        if (errno != EEXIST) return failed;
        fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // removed meanwhile: try again
            holder = "someone (" + path + " stands there)";
            return heldElsewhere;
        }
        const std::string text = readlockfile(fd);
        // A lock this program's sessions hold is held on the file; one left by a session that
        // ended without removing it is held by nobody and is taken over: removed while its
        // lock is held here (when the name still names it), and a new one made in its place.
        if (ourlockfile(text) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat got, named;
            if (::fstat(fd, &got) == 0 && ::lstat(path.c_str(), &named) == 0 && got.st_dev == named.st_dev &&
                got.st_ino == named.st_ino)
                ::unlink(path.c_str());
            ::close(fd);
            continue;
        }
        ::close(fd);
        holder = lockholder(text);
        return heldElsewhere;
    }
    return failed;
}

std::string DocumentLock::holderOf(const std::string& document) {
    const std::string path = pathFor(document);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? std::string() : "someone (" + path + " stands there)";
    const std::string text = readlockfile(fd);
    // This program's own lock (held by this process) is no other's; a stale one is nobody's.
    std::string holder;
    const std::vector<std::string> f = lockfields(text);
    const bool mine = ourlockfile(text) && f[4] == "Jex7 " + std::to_string(::getpid());
    if (!mine && !(ourlockfile(text) && ::flock(fd, LOCK_SH | LOCK_NB) == 0)) holder = lockholder(text);
    ::close(fd);
    return holder;
}

void DocumentLock::release() {
    if (fd_ < 0) return;
    struct stat got, named;
    // Only the lock file this object holds is removed (not one put there since).
    if (::fstat(fd_, &got) == 0 && ::lstat(path_.c_str(), &named) == 0 && got.st_dev == named.st_dev &&
        got.st_ino == named.st_ino)
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace platform
