#include "core/printout.h"

#include <cstdarg>
#include <cstring>

#include "core/printformat.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/worker.h"

char catchOn = 'n';
std::FILE* catchFile = nullptr;

namespace {

std::string pending;
unsigned long outputs = 0;
unsigned long errors = 0;  // on the program's thread only

void writeCatch(const std::string& text) {
    if (catchOn == 'y' && catchFile) {
        std::fputs(text.c_str(), catchFile);
        std::fputc('\n', catchFile);
    }
}

// Text of one print call into the pending line and the results window.
void append(int pushLimit, const char* buffer, int n) {
    // A line that would grow past the limit is pushed out first, as a line of its own.
    if (static_cast<int>(pending.size()) + n >= pushLimit) {
        platform::current().appendResultsLine(pending);
        writeCatch(pending);
        pending.clear();
    }
    pending.append(buffer, static_cast<size_t>(n));
    if (pending.empty()) return;
    char last = pending.back();
    if (last != '\n' && last != '\r') return;

    pending.pop_back();
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    writeCatch(pending);
    platform::current().appendResultsLine(pending);
    pending.clear();
}

void emit(int pushLimit, const char* format, va_list args) {
    char buffer[printBufferSize];
    int n = formatv(buffer, sizeof buffer, format, args);
    if (n < 0) return;
    if (n >= printBufferSize) n = printBufferSize - 1;  // cut safely
    // A worker thread's text waits in its record for the program's thread.
    if (platform::WorkerRecord* r = platform::workerRecord()) {
        r->printed.push_back(
            {pushLimit, std::string(buffer, static_cast<std::size_t>(n)), iserrorformat(format)});
        return;
    }
    ++outputs;  // counted on the program's thread only
    if (iserrorformat(format)) ++errors;
    append(pushLimit, buffer, n);
}

// The platform's warnings about files (a save cut short) are printed as any warning is.
void filewarning(const std::string& text) { printout("%s", text.c_str()); }
const bool fileWarningSinkSet = (platform::setFileWarningSink(filewarning), true);

}  // namespace

bool iserrorformat(const char* format) {
    if (!format) return false;
    while (*format == '\n' || *format == '\r' || *format == ' ' || *format == '\t') ++format;
    if (std::strncmp(format, "Error", 5) != 0) return false;
    const char next = format[5];
    return next == ':' || next == ' ' || next == ',' || next == '.' || next == 's' || next == '!' ||
           next == '\n' || next == '\r' || next == 0;
}

unsigned long errorsShown() { return errors; }
void noteerror() { ++errors; }
void forgeterrors(unsigned long count) {
    if (errors > count) errors = count;
}

void replayprinted(const platform::WorkerRecord& record) {
    for (const platform::WorkerRecord::Printed& p : record.printed) {
        if (p.error) ++errors;
        append(p.pushLimit, p.text.data(), static_cast<int>(p.text.size()));
    }
}

void printout(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(printPushLimit, format, args);
    va_end(args);
}

void printoutlong(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(printLongPushLimit, format, args);
    va_end(args);
}

unsigned long outputCount() { return outputs; }

const std::string& pendingLine() { return pending; }
bool linePending() { return !pending.empty(); }

namespace {
// The pending line is the program's thread's: a worker that would touch it needs that thread.
bool onworker() {
    platform::WorkerRecord* r = platform::workerRecord();
    if (r) r->neededUser = true;
    return r != nullptr;
}
}  // namespace

void clearPendingLine() {
    if (onworker()) return;
    pending.clear();
}

void flushPendingLine() {
    if (onworker() || pending.empty()) return;
    platform::current().appendResultsLine(pending);
    writeCatch(pending);
    pending.clear();
}

void catchOnly(const std::string& line) {
    if (onworker()) return;
    writeCatch(line);
}

int pausebox(const char* text, const char* caption) {
    ++outputs;
    platform::Answer a =
        platform::current().messageBox(text ? text : "", caption ? caption : "",
                                       platform::Buttons::OkCancel);
    return a == platform::Answer::Cancel ? 27 : 0;
}

int infobox(const char* text) {
    ++outputs;
    platform::current().messageBox(text ? text : "", "Jex Message", platform::Buttons::Ok);
    return 0;
}

int waitkey() { return 0; }
