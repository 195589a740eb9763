// The names of an open file, watched: whether a file the program holds open may have lost its
// name, or been moved, since the program last looked. The system reports each change of the
// names of a watched file (inotify: its links counted again, its moving, its removal) with a
// signal (SIGIO), which counts it; a look at the file (a system call) is then due only after
// such a change, so that a bank that checks its data file before every store pays for it only
// when something happened to the file. The signal is sent as the change is made: a change by
// this program, or by a child it waits for (a `dos` command), is counted before the call that
// made it, or the wait, returns. Where the file cannot be watched (no /proc, no inotify, the
// watches used up, or a process forked without exec), a look is always due.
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
    // The changes counted so far, to keep once a look found the file as it should be.
    std::uint64_t mark() const;
    // Whether a change of the file's names may have come since `mark` was taken: always for a
    // file not watched, and for a mark of 0.
    bool changedSince(std::uint64_t mark) const;

private:
    int wd_ = -1;
};

}  // namespace platform
