// Positioned file access, sizes, identities and the working directory: the few file-system
// services the banks and the shell need beyond buffered streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Pushes a stream's buffered bytes to the operating system and, with `toDevice`, on to the
// storage device. False when either step fails.
bool flushFile(std::FILE* f, bool toDevice);

// Writes n bytes at a position of the file without the stream's buffer (the stream's own
// position is not used); with `toDevice` the file is then forced to the storage device.
// False on a failed or short write.
bool writeAt(std::FILE* f, std::int64_t pos, const std::uint8_t* data, std::size_t n,
             bool toDevice);

// The same for pieces of memory written one after the other from `pos` (one system call
// where it can be): the file gets their bytes in order, as a write of them joined would
// leave them, without joining them first.
struct WritePiece {
    const std::uint8_t* data;
    std::size_t n;
};
bool writeAt(std::FILE* f, std::int64_t pos, const WritePiece* pieces, std::size_t count,
             bool toDevice);

// Reads n bytes at a position of the file, whatever the stream's position; false when fewer
// could be read (errno then tells why, 0 when the file ended first).
bool readAt(std::FILE* f, std::int64_t pos, std::uint8_t* out, std::size_t n);

// The file's size in bytes, -1 when it cannot be told.
std::int64_t fileSize(std::FILE* f);

// Moves the stream to a 64-bit position; false when that fails.
bool seekTo(std::FILE* f, std::int64_t pos);

// The file's identity on its device (device and file number); false when it cannot be told.
bool fileIdentity(std::FILE* f, std::uint64_t& device, std::uint64_t& number);

// Changes the working directory; false when that fails.
bool changeDirectory(const std::string& path);

// The path as it names a file from any working directory: a relative path is put after the
// working directory as it is now (nothing else changed: neither links followed nor ".."
// taken out, so that it names what the relative path named); an absolute or empty path, or
// one when the working directory cannot be read, as it is. A file kept open for writing
// under a name the user typed keeps its place this way when the working directory changes.
std::string absolutePath(const std::string& path);

// A folder held by a descriptor from the moment it is opened: a file named in it is found in
// it wherever the folder is renamed or moved to, and whatever the working directory becomes.
// A bank holds the folder of its data file so from its opening, and everything it opens,
// writes or removes by name later (its index, its journal, the files of the cache's
// write-back, its stub file) goes there, beside the data file it holds open. The functions
// below that take a Folder take names in it (a name with a '/' before it is taken as it
// stands); a default Folder is the working directory as it is when a name is used, which is
// what the functions that take a plain path use.
class Folder {
public:
    Folder() = default;
    // The folder that holds `path` (what comes before its last '/'; the working directory
    // for a bare name), opened as the system reaches it now (links and ".." followed as an
    // opening of the path follows them); `name` receives the rest. Where no descriptor can be
    // had (none left), the folder is its full path as it stands now and held() is false: a
    // writer then checks that the folder still holds its open file (namesFile) before it
    // writes by name, and refuses otherwise.
    static Folder of(const std::string& path, std::string& name);
    bool held() const;
    // Whether the folder held has no name left: it was removed, or moved to another file
    // system (a copy made there and the folder removed), since it was opened. False for a
    // folder not held.
    bool removed() const;
    // A name in the folder as the program shows it: the folder as it was given, then the
    // name (a name with a '/' before it as it stands).
    std::string shown(const std::string& name) const;
    // A name in the folder in full, where the folder is now (the folder as the system names
    // it: its links and ".." taken out); a removed folder by its full path when it was opened.
    std::string fullPath(const std::string& name) const;

private:
    struct Place;
    std::shared_ptr<const Place> place_;
    friend struct FolderAccess;
};

// A file in full as the system reaches it now: its links followed (the last part's too) and
// its folder as the system names it (links and ".." taken out as an opening of the path takes
// them), then the file's own name. The one road by which every bank names a file of its own
// in full (a Vam bank, the packed-matrix files its journal names). A folder that cannot be
// reached leaves the path after the working directory (absolutePath).
std::string fullPath(const std::string& path);
// The same of the file `name` of a folder held.
std::string fullPath(const Folder& folder, const std::string& name);

}  // namespace platform

namespace platform {

// What stands under a path.
enum class PathKind { none, file, directory, link, other };

// What the system tells of a file: its kind, size, last change and identity.
struct FileFacts {
    PathKind kind = PathKind::none;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // the last change of its contents, in seconds since 1970
    long modifiedNanoseconds = 0;      // and the nanoseconds past that second
    std::uint64_t device = 0, number = 0;  // its identity on its device
    std::uint64_t links = 0;  // its names: 0 for a file open with no name left (removed)
};

// The facts of the file a path names, its links followed (kind is then never link); false
// when nothing can be told (errno tells why).
bool fileFacts(const std::string& path, FileFacts& out);
bool fileFacts(const Folder& folder, const std::string& name, FileFacts& out);
// The same of the path itself, a symbolic link not followed.
bool linkFacts(const std::string& path, FileFacts& out);
// The same of a file open as `f`.
bool fileFacts(std::FILE* f, FileFacts& out);

// The names a folder holds ("." and ".." among them), in the system's order; none when the
// folder cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

// The file a path names once its symbolic links are followed (the last component, again
// and again, relative links read from the link's own folder); the path itself when it is
// no link. A link to a file that does not exist yet gives that file's path.
std::string resolveLinks(const std::string& path);
// The same of a name in a folder: the file's name in it (from the folder; with a '/' before
// it where a link gave a full path).
std::string resolveLinks(const Folder& folder, const std::string& name);

// Opens a file for reading and writing without truncating it, creating it when it does not
// exist; null on failure. The descriptor is not inherited by child processes.
std::FILE* openForUpdate(const std::string& path);
std::FILE* openForUpdate(const Folder& folder, const std::string& name);

// Creates a new file for reading and writing: false (errno tells why) when anything stands
// under the name already, a symbolic link included. Not inherited by child processes.
std::FILE* createNew(const std::string& path, unsigned mode = 0666);
std::FILE* createNew(const Folder& folder, const std::string& name, unsigned mode = 0666);

// A second stream on the file open as `f` (its own descriptor, the same open file), for
// reading and writing; null on failure.
std::FILE* duplicateFile(std::FILE* f);

// Removes a file (never a directory); false when there was none or it could not be removed.
bool removeFile(const std::string& path);
bool removeFile(const Folder& folder, const std::string& name);

// Opens a file that exists, never through a symbolic link (its last component), for
// reading: a stream "rb" whose descriptor is open for writing too where the file allows it
// (writeAt writes through it). Not inherited by child processes; null on failure (errno
// tells why).
std::FILE* openExistingNoFollow(const std::string& path);
std::FILE* openExistingNoFollow(const Folder& folder, const std::string& name);

// Gives the file `from` a second name `to` (a hard link); false (errno tells why) when that
// fails, EEXIST when the name is taken.
bool linkFile(const std::string& from, const std::string& to);

// Renames `from` to `to` only when nothing stands under `to`; false (errno EEXIST when the
// name is taken) otherwise.
bool renameNoReplace(const std::string& from, const std::string& to);
bool renameNoReplace(const Folder& folder, const std::string& from, const std::string& to);

// Gives the file `from` of the folder the name `to` in it, over whatever file stands there;
// where the two lie on different file systems (a name that a link leads elsewhere), a copy of
// `from` is written beside `to` and put in its place as ReplacingFile puts a file (`to` stays
// whole until then), and `from` removed. False (errno tells why) when that fails; `to` is then
// as it was.
bool moveFile(const Folder& folder, const std::string& from, const std::string& to);

// What stands under a path, its links not followed.
PathKind pathKind(const std::string& path);
PathKind pathKind(const Folder& folder, const std::string& name);

// Whether `path` still names the file open as `f` (the same device and file number).
bool namesFile(const std::string& path, std::FILE* f);
bool namesFile(const Folder& folder, const std::string& name, std::FILE* f);

// Cuts the file to `size` bytes; false when that fails.
bool truncateFile(std::FILE* f, std::int64_t size);

// Gives `to` the permission bits of `from`; false when that fails.
bool copyPermissions(std::FILE* from, std::FILE* to);

// Forces the folder that holds `path` (its entries: a file made, renamed or removed there)
// to the storage device; false when that fails.
bool syncFolderOf(const std::string& path);
bool syncFolderOf(const Folder& folder, const std::string& name);

// Whether this user may write the file a name of the folder stands for (see mayWriteFile,
// platform/home.h, which asks it of a plain path).
bool mayWriteFile(const Folder& folder, const std::string& name);

// Whether the folder that holds the file `name` of `folder` (its links followed) lets this
// user make new files in it: a writer that rewrites a file whole makes its temporary there.
bool mayMakeFiles(const Folder& folder, const std::string& name);

// A file rewritten whole, so that an interrupted or failed writer never leaves half a file
// under the name. The path's symbolic links are followed and a regular file (or none) is
// written beside its target under a temporary name made from it (<target>.jex.tmp; a
// temporary of that name that no writer holds, left by a killed one, is removed first; one a
// live writer holds is passed by for <target>.jex2.tmp and on). A target that exists and is
// not a regular file (a device, a pipe) is written in place and never replaced. A file this
// user may not write itself (mayWriteFile, platform/home.h) is never replaced, though its
// folder would allow the rename: open and commit fail with errno EACCES (EROFS, ...) and
// leave it as it was. Only the temporary this object created (or its beside file) is ever
// removed, and only with unlink, which never removes a directory.
//
// How the new file is put in place. The temporary is renamed over the file on commit where
// the new file can be all the old one was: this user owns the file, it has no second name
// (hard link), and the temporary takes its group, mode and extended attributes (its ACL
// among them) and no others. Otherwise (another user's file that this user may write through
// its group or an ACL; a file of several names; a group, mode or attribute the new file
// cannot take) a rename would take the file from its owner, its ACL or its other names, and
// the file is saved in place: on commit the temporary, synced, is renamed to the file's
// beside file (unfinishedSavePath) and synced there, the file is written over from its start
// with its bytes, cut to their length and synced, and the beside file removed. The file keeps
// its owner, group, mode, ACL, attributes and links. A kill while the file is written over
// leaves the beside file whole (it bears its name only once it is) and the file part new, part
// old; the beside file is then never removed by a writer: the next opening and save of the file
// name it (noteUnfinishedSave), and a save in place refuses while it, or anything else,
// stands under that name (open fails with errno EEXIST, EBUSY while a live writer holds it;
// the file untouched), naming what stands there (a symbolic link, a folder). A write over the
// file that fails once begun keeps the beside file too, and says so.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    // The file `name` of a folder: its temporary and beside file are made in the folder (or
    // beside the file its links lead to), and the new file put in place there, wherever the
    // folder has moved since it was opened.
    ReplacingFile(const Folder& folder, const std::string& name);
    ~ReplacingFile();  // abandons an uncommitted file
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the stream to write ("w" text, "wb" binary); null on failure (errno tells why).
    std::FILE* open(const char* mode = "wb");
    std::FILE* file() const { return file_; }
    // Flushes (to the device with `toDevice`), checks the stream and its close, then puts
    // the file in place. False when any step failed: the target is then as it was (unless
    // it is written in place) and the temporary is gone.
    bool commit(bool toDevice = false);
    // Drops what was written: the temporary is removed, the target left as it was.
    void abandon();
    // Keeps the file as it stands now under the name `kept` (where nothing stands), before
    // the new file is put in place: a second name where the new file is renamed over it, a
    // copy where it is written in place (a second name would be written over with it). True
    // when the file was kept, or there was none to keep (errno tells why otherwise).
    bool keepOld(const std::string& kept);
    // Whether the new file is written over the old one in place (known once open): a file
    // saved in place, or a device or pipe.
    bool savesInPlace() const { return overwrite_ || inPlace_; }
    // The file finally written: the path with its links followed (for a file of a Folder,
    // its name there; Folder::fullPath gives it in full).
    const std::string& target() const { return target_; }
    // The temporary being written, once open (empty when the target is written in place): a
    // writer that must write by name (a library) writes it there.
    const std::string& temporary() const { return temp_; }

private:
    Folder folder_;         // the folder the names below are in
    std::string target_;
    std::string temp_;      // empty when writing in place
    std::FILE* file_ = nullptr;
    std::string beside_;    // the beside file, while a save in place has it
    int lockFd_ = -1;       // holds the temporary's lock (and the beside file's) until removed
    bool inPlace_ = false;  // a device or a pipe, written as it is
    bool overwrite_ = false;  // a regular file saved in place
    bool besideKept_ = false;  // the file was written over in part: its beside file stays
};

// The beside file of a save in place of `path` (its links followed): "<target>.jex-save".
std::string unfinishedSavePath(const std::string& path);
std::string unfinishedSavePath(const Folder& folder, const std::string& name);  // as shown

// Where a save of `path` in place was cut short (its beside file stands, no writer holding
// it), warns naming both: "Warning:  <beside> stands beside <file>: ...", and what to do
// (compare the two, then remove the beside file or copy it over the file). Nothing is
// removed. True when such a file stands. openFile and every ReplacingFile say it.
bool noteUnfinishedSave(const std::string& path);
bool noteUnfinishedSave(const Folder& folder, const std::string& name);

// Whether a save of `path` in place stands unfinished beside it, without a word: a beside
// file cut short (no writer holds it) or one a live writer is saving now. A writer that keeps
// a file open to write into it later (a bank) asks this of each of its files as it opens them.
bool unfinishedSaveStands(const std::string& path);
bool unfinishedSaveStands(const Folder& folder, const std::string& name);

// Opens a file as fopen does: to read it ("r", "rb"), or to read it and write into it where
// it stands ("r+", "rb+", "r+b"). The road by which every reader opens the files a user
// names or the program keeps (scripts, banks, settings, tables, workbooks...): whatever file
// a writer may have saved in place, of any kind, is checked as it is opened. Where a save of
// it in place was cut short (its beside file stands, no writer holding it), the opening names
// it first (noteUnfinishedSave), unless `quiet` (the same file opened again by a piece of
// work that named it already). Opened to be written into, such a file is refused (null,
// errno EEXIST; EBUSY while a live writer saves it in place) and left as it is: what was
// written into a file that may be part new, part old would be lost when the whole save is put
// in its place. Null when the file cannot be opened (errno tells why).
std::FILE* openFile(const std::string& path, const char* mode, bool quiet = false);
std::FILE* openFile(const Folder& folder, const std::string& name, const char* mode, bool quiet = false);

// Reads the file open as `f` from where it stands to its end into `out`; false when reading
// fails, or when more than `maxBytes` bytes follow (then no more than that is read).
bool readRest(std::FILE* f, std::string& out, std::int64_t maxBytes = INT64_MAX);

// Opens a file as fopen does, unchecked: only for the program's own files that no save in
// place writes (a journal, a temporary, a marker, the help pages that come with the program),
// and for a file opened again by a piece of work that checked it already. (Outside platform/
// no reader calls fopen or opens a stream itself: the test file_openings.)
std::FILE* openOwnFile(const std::string& path, const char* mode);
std::FILE* openOwnFile(const Folder& folder, const std::string& name, const char* mode);

// Where the platform's warnings about files go (one message each, ending in a line end): the
// results window's writer sets it (core/printout.cpp); unset, they go to the results window.
// Returns the sink set before.
using FileWarningSink = void (*)(const std::string& text);
FileWarningSink setFileWarningSink(FileWarningSink sink);

// Puts the whole file `from` (written beside `to`, on the same file system) in the place of
// `to`, as ReplacingFile puts its temporary: renamed over it where the new file can be all the
// old one was, else written over it in place, synced, and then removed. `from` stands until
// `to` holds its bytes, so that a kill before that leaves it to be put in place again. False
// (errno tells why) when that fails; `to` is then as it was unless its writing had begun.
bool putInPlace(const std::string& from, const std::string& to);
bool putInPlace(const Folder& folder, const std::string& from, const std::string& to);

// An exclusive advisory lock (flock) on a file, held for as long as the object lives or
// until release. Within this program the lock of a file is shared: a second lock on a file
// this program holds already succeeds, and the file stays locked until the last one goes.
// The lock lives on a descriptor of its own, which child processes do not inherit.
//
// Unsupported: the file's file system has no advisory locks (flock refused as not supported
// there: ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL), so no program can lock it. Failed: the lock
// could not be taken for another reason, errno telling which (no descriptor or memory left;
// ESTALE when the path now leads to another file than the one open), so another program may
// hold it: a writer is refused, never let write unlocked.
class FileLock {
public:
    enum Result { Locked = 1, InUse = 0, Failed = -1, Unsupported = -2 };
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the file open as `f` (found again through `path`). InUse when another program
    // holds a lock on it.
    Result acquire(std::FILE* f, const std::string& path);
    Result acquire(std::FILE* f, const Folder& folder, const std::string& name);
    void release();
    bool held() const { return held_; }

private:
    std::uint64_t device_ = 0, number_ = 0;
    bool held_ = false;
};

// The lock of a document in LibreOffice's manner: a file ".~lock.<name>#" beside it that
// says who has the document open for writing: "<user name>,<login>,<host>,<DD.MM.YYYY
// HH:MM>,<program>;" (fields with ',', ';' or '\\' escaped by a '\\'; this program leaves the
// user name empty, gives its account's name as the login (accountName, platform/home.h) and is
// "Jex7 <process id>"). LibreOffice writes and honours such a file;
// this program does the same, and holds an advisory lock (flock) on its own while the
// document is open, so that one its session left behind when it was killed (nobody holds it)
// is told from a live one and taken over. A lock file of another program (LibreOffice's, on
// this host too: nothing in it tells whether its program still runs, or one on another host)
// is always honoured. A lock file is written whole before it bears its name.
class DocumentLock {
public:
    enum Result {
        held,           // this program holds the lock now
        heldElsewhere,  // another session or program holds it: `holder` says who
        failed,         // no lock file could be made (a folder that may not be written)
    };
    DocumentLock() = default;
    ~DocumentLock() { release(); }
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // Takes the lock of `document`, or tells who holds it.
    Result take(const std::string& document, std::string& holder);
    // Who holds the lock of `document` when another session or program does ("" when none).
    static std::string holderOf(const std::string& document);
    // Removes the lock file (when it is still this program's) and drops the lock.
    void release();
    bool isHeld() const { return fd_ >= 0; }
    // The lock file's name beside a document.
    static std::string pathFor(const std::string& document);

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace platform
