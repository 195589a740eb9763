// The names of an open file, watched: whether a file the program holds open may have lost its
// name, or been moved, since the program last looked. The system reports each change of the
// names of a watched file (inotify: its links counted again, its moving, its removal) with a
// signal (SIGIO), which counts it; a look at the file (a system call) is then due only after
// such a change, so that a bank that checks its data file before every store pays for it only
// when something happened to the file. The signal is sent as the change is made, to the
// program's main thread (unless that thread blocks it): a change made by the main thread, or by
// a child it waits for (a `dos` command), is counted before the call that made it, or the wait,
// returns. A change made by another thread of the program is counted when the main thread next
// takes the signal, which may be after that call returned: the files watched are written by
// the main thread alone. Where the file cannot be watched (no /proc, no inotify, the watches
// used up, or a process forked without exec), a look is always due.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

class NameWatch {
public:
    NameWatch() = default;
    ~NameWatch() { stop(); }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    // Watches the names of the file open as `f` (the file itself, whatever name it has).
    void watch(std::FILE* f);
    void stop();
    // The changes counted so far, to keep once a look found the file as it should be. Any
    // change of the file after the mark (or during it) makes changedSince(mark) true.
    std::uint64_t mark() const;
    // Whether a change of the file's names may have come since `mark` was taken: always for a
    // file not watched, and for a mark of 0.
    bool changedSince(std::uint64_t mark) const;

    // For tests: run inside mark(), between its reading of the count and of the reports.
    static void (*markSeam)();

private:
    int wd_ = -1;
};

}  // namespace platform
