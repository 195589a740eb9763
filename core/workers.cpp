#include "core/workers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <system_error>
#include <thread>

#include "platform/process.h"

namespace workers {

namespace {

std::atomic<int> fixedCount{0};

int fromenvironment() {
    const char* text = std::getenv("JEX_THREADS");
    if (text && *text) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end && *end == 0 && n >= 1) return static_cast<int>(std::min<long>(n, 256));
    }
    return platform::processorCount();
}

// The program's worker threads: made as they are first needed and never ended (at the end
// of the program they wait, with nothing to do, for work that does not come).
struct Pool {
    std::mutex m;
    std::condition_variable cv;       // work queued
    std::condition_variable returned; // a run returned
    std::deque<std::function<void()>> queue;
    int threads = 0;

    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return !queue.empty(); });
                job = std::move(queue.front());
                queue.pop_front();
            }
            job();
        }
    }
    // Threads up to n; the number there is.
    int grow(int n) {
        while (threads < n) {
            try {
                std::thread(&Pool::loop, this).detach();
            } catch (const std::system_error&) {
                break;
            }
            ++threads;
        }
        return threads;
    }
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: its threads outlive the static objects
    return *p;
}

}  // namespace

namespace detail {

Crew::Crew(int threads, std::function<void()> body) : body_(std::move(body)) {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.m);
    const int there = p.grow(threads);
    started_ = std::min(threads, there);
    for (int t = 0; t < started_; ++t)
        p.queue.emplace_back([this, &p] {
            body_();
            std::lock_guard<std::mutex> l(p.m);
            ++returned_;
            p.returned.notify_all();
        });
    p.cv.notify_all();
}

Crew::~Crew() {
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.m);
    p.returned.wait(lock, [&] { return returned_ == started_; });
}

}  // namespace detail

int count() {
    const int n = fixedCount.load(std::memory_order_relaxed);
    if (n > 0) return n;
    static const int standing = fromenvironment();
    return standing;
}

void setcount(int n) { fixedCount.store(n < 0 ? 0 : std::min(n, 256), std::memory_order_relaxed); }

Plan plan(int n, std::size_t bytes) {
    Plan p;
    const int t = count();
    // Work already on a worker thread is not spread again.
    if (t < 2 || n < 2 || platform::workerRecord()) return p;
    // Working storage in flight: at most this much beyond what the pieces share.
    constexpr std::size_t budget = std::size_t(1) << 30;
    const std::size_t fit = bytes ? std::max<std::size_t>(1, budget / bytes) : static_cast<std::size_t>(n);
    // Two slots for each thread: the program's thread takes the pieces back in their order, so
    // a piece that takes longer (the first of each thread most of all, whose storage and stack
    // are new) holds back every piece after it by the slots in flight; with one slot a thread
    // and two more, the other threads stood idle behind it. No more (each slot's storage is
    // touched anew by a command).
    const std::size_t slots = std::min({static_cast<std::size_t>(n), 2 * static_cast<std::size_t>(t), fit});
    p.slots = static_cast<int>(slots);
    p.threads = p.slots < 2 ? 1 : std::min(t, p.slots);
    return p;
}

}  // namespace workers
