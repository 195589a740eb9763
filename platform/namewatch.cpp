#include "platform/namewatch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// The changes counted, from 1 (a mark of 0 stands for no look yet), by the signal the system
// sends as it reports one: in the process that made the change, before the call that made it
// returns, so the report reaches this program by then (it is the program's own call, or a
// child the program is waiting for).
std::atomic<std::uint64_t> changes{1};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
// False in a child forked without exec, to which no report is sent.
std::atomic<bool> counting{true};

extern "C" void onreport(int) { changes.fetch_add(1, std::memory_order_relaxed); }

void forkedchild() { counting = false; }

// The one inotify instance of the program and its watches, each with the number of NameWatch
// objects on it (two openings of one file get one watch).
struct Watches {
    std::mutex lock;
    int fd = -1;
    bool tried = false;
    std::map<int, int> users;
};

Watches& watches() {
    static Watches w;
    return w;
}

// The instance, made at the first watch with the signal of its reports; false when it cannot
// be had.
bool started(Watches& w) {
    if (!w.tried) {
        w.tried = true;
        w.fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        struct sigaction report {};
        report.sa_handler = onreport;
        sigemptyset(&report.sa_mask);
        // A call it interrupts that the system restarts goes on (read, write, waitpid); one it
        // does not restart (poll, select, the sleeps) returns EINTR, and the program's waits
        // then go on for the time that remains themselves.
        report.sa_flags = SA_RESTART;
        if (w.fd >= 0 && (::sigaction(SIGIO, &report, nullptr) != 0 || ::fcntl(w.fd, F_SETOWN, ::getpid()) != 0 ||
                          ::fcntl(w.fd, F_SETFL, O_ASYNC | O_NONBLOCK) != 0)) {
            ::close(w.fd);
            w.fd = -1;
        }
        if (w.fd >= 0) ::pthread_atfork(nullptr, nullptr, forkedchild);
    }
    return w.fd >= 0 && counting;
}

}  // namespace

void (*NameWatch::markSeam)() = nullptr;

void NameWatch::watch(std::FILE* f) {
    stop();
    if (!f) return;
    Watches& w = watches();
    const std::lock_guard<std::mutex> hold(w.lock);
    if (!started(w)) return;
    // The open file itself, through its descriptor's link (not a name it may no longer have).
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(f));
    const int wd = ::inotify_add_watch(w.fd, self.c_str(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
    if (wd < 0) return;
    ++w.users[wd];
    wd_ = wd;
}

void NameWatch::stop() {
    if (wd_ < 0) return;
    Watches& w = watches();
    const std::lock_guard<std::mutex> hold(w.lock);
    const auto it = w.users.find(wd_);
    if (it != w.users.end() && --it->second == 0) {
        // (Not in a forked child: the watch is its parent's.)
        if (counting) ::inotify_rm_watch(w.fd, wd_);
        w.users.erase(it);
    }
    wd_ = -1;
}

std::uint64_t NameWatch::mark() const {
    if (wd_ < 0 || !counting) return 0;
    // The count is read before the reports are, so that no report the mark counts can stay
    // queued: the system merges a report equal to the last one queued into it without a
    // signal, and a report counted by the mark and left queued would hide every later change
    // of its kind. A report queued once the queue is empty signals after the count was read;
    // one merged into it is counted by that signal. (The reports are read so that they never
    // fill the instance's queue, where reports beyond it would be dropped unsignalled.)
    const std::uint64_t seen = changes.load();
    if (markSeam) markSeam();
    const int error = errno;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watches().fd, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break;
    }
    errno = error;
    return seen;
}

bool NameWatch::changedSince(std::uint64_t mark) const {
    return mark == 0 || wd_ < 0 || !counting || changes.load(std::memory_order_relaxed) != mark;
}

}  // namespace platform
