// Work done on a thread other than the program's own. The results window, the boxes and
// dialogs, the Escape poll and the floating-point status belong to the program's thread;
// a worker thread runs under a WorkerRecord, which keeps instead what the work would have
// shown (the text of each print call, in order), notes whether it would have asked the user
// anything or polled Escape, and holds the floating-point flags it raised. The program's
// thread then replays the record in its place, or, when the work needed the user, does the
// work again itself.
#pragma once

#include <string>
#include <vector>

namespace platform {

class WorkerRecord {
public:
    // One print call: its text (already formatted and cut as printed) and the length at
    // which the writer pushes a pending line out.
    struct Printed {
        int pushLimit;
        std::string text;
        bool error;  // the text is an error message (see errorsShown in core/printout.h)
    };
    std::vector<Printed> printed;
    // The work would have shown a box or dialog, asked for text or a form's answer, or polled
    // Escape: its results stand for nothing, and it must be done on the program's thread.
    bool neededUser = false;
    // The floating-point status flags the work raised (FE_* bits).
    int floatFlags = 0;

    void clear() {
        printed.clear();
        neededUser = false;
        floatFlags = 0;
    }
};

// The record of the calling thread's work, or null on a thread that shows its own output
// (the program's thread).
WorkerRecord* workerRecord();

// Runs on this thread under `record` from construction to destruction: the floating-point
// flags are cleared first and collected into the record at the end, and the flags standing
// before are put back.
class WorkerScope {
public:
    explicit WorkerScope(WorkerRecord& record);
    ~WorkerScope();
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;

private:
    WorkerRecord& record_;
    WorkerRecord* outer_;
    int outerFlags_;
};

// Raises the flags of a record on the calling thread, as if its work had run here.
void raiseFloatFlags(const WorkerRecord& record);

class Platform;
// What `current()` gives on a thread under a record: it shows nothing, answers every box and
// dialog with its default and marks the record as having needed the user.
Platform& workerPlatform();

}  // namespace platform
