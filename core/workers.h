// Work of many periods spread over the machine's cores. The pieces of work only compute:
// each runs on a worker thread under its own record (platform/worker.h), which keeps what it
// would have printed and the floating-point flags it raised; the program's thread takes the
// pieces back in their order and does everything else (printing the record, storing, the
// messages and boxes), so the program behaves as if the pieces had run one after the other
// on its own thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/worker.h"

namespace workers {

// Threads for work of many periods: JEX_THREADS when it holds a whole number from 1 up (1:
// all work on the program's thread, one piece after the other), else the processors this
// program may run on.
int count();
// Fixes the count for this process (tests and benchmarks); 0 goes back to the rule above.
void setcount(int n);

// How n pieces of work, each needing `bytes` of working storage, are run: the worker threads
// (below 2: on the program's thread, no workers) and the pieces in flight at once, each with
// its own storage (its slot). The storage in flight stays within a fixed budget.
struct Plan {
    int threads = 1;
    int slots = 1;
    bool parallel() const { return threads >= 2; }
};
Plan plan(int n, std::size_t bytes);

namespace detail {
// Each side is woken only when it can go on: a worker when a slot is free for the next piece
// (or the work stops), the program's thread when the piece it takes back next is done. (Woken
// for every piece, the threads kept taking the processor from the program's thread, which
// every other thread waits on.)
struct Queue {
    std::mutex m;
    std::condition_variable slotFree;  // workers wait here for a piece to start
    std::condition_variable pieceDone; // the program's thread waits here for piece `awaited`
    int n = 0, slots = 1;
    int next = 0;      // the next piece to start
    int finished = 0;  // pieces taken back by the program's thread
    int awaited = -1;  // the piece the program's thread waits for, or -1
    bool stop = false;
    std::vector<int> done;  // per slot: the piece whose work ended in it, or -1
};

// Runs `body` at once on up to `threads` threads of the program's workers (made as they are
// first needed and kept for the program's life, so what a thread keeps for its work is kept
// from one command to the next). The destructor waits until every run of the body has
// returned. started() is the number of runs (0 when no thread could be made).
class Crew {
public:
    Crew(int threads, std::function<void()> body);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    int started() const { return started_; }

private:
    std::function<void()> body_;
    int started_ = 0;
    int returned_ = 0;  // guarded by the workers' lock
};
}  // namespace detail

// Runs work(k, slot) for k = 0 .. n-1 on the plan's worker threads, and finish(k, slot,
// record) on the calling thread in the order of k, each as soon as piece k is done. Piece k
// works in slot k % plan.slots, which no other piece in flight has; the slot goes to piece
// k + slots only after finish(k) has returned. finish returns false to stop: no piece starts
// after that, and the pieces still running are waited for (their results are dropped). An
// exception out of a piece's work marks its record as having needed the user. Without
// workers (a plan that is not parallel) each piece works on the calling thread, still under
// its record, right before its finish.
template <class Work, class Finish>
void ordered(const Plan& plan, int n, Work&& work, Finish&& finish) {
    detail::Queue q;
    q.n = n;
    q.slots = plan.slots < 1 ? 1 : plan.slots;
    q.done.assign(static_cast<std::size_t>(q.slots), -1);
    std::vector<platform::WorkerRecord> records(static_cast<std::size_t>(q.slots));
    auto piece = [&](int k) {
        const int slot = k % q.slots;
        platform::WorkerRecord& r = records[static_cast<std::size_t>(slot)];
        r.clear();
        platform::WorkerScope scope(r);
        try {
            work(k, slot);
        } catch (...) {
            r.neededUser = true;
        }
    };
    auto run = [&] {
        for (;;) {
            int k;
            {
                std::unique_lock<std::mutex> lock(q.m);
                q.slotFree.wait(lock, [&] { return q.stop || q.next >= q.n || q.next < q.finished + q.slots; });
                if (q.stop || q.next >= q.n) return;
                k = q.next++;
            }
            piece(k);
            bool awaited;
            {
                std::lock_guard<std::mutex> lock(q.m);
                q.done[static_cast<std::size_t>(k % q.slots)] = k;
                awaited = q.awaited == k;
            }
            if (awaited) q.pieceDone.notify_one();
        }
    };
    // The runs are stopped and waited for on every way out, an exception of finish included.
    struct Stopper {
        detail::Queue& q;
        ~Stopper() {
            {
                std::lock_guard<std::mutex> lock(q.m);
                q.stop = true;
            }
            q.slotFree.notify_all();
        }
    };
    detail::Crew crew(plan.parallel() ? plan.threads : 0, run);
    Stopper stopper{q};
    for (int k = 0; k < n; ++k) {
        const int slot = k % q.slots;
        if (crew.started() == 0) {
            piece(k);
        } else {
            std::unique_lock<std::mutex> lock(q.m);
            q.awaited = k;
            q.pieceDone.wait(lock, [&] { return q.done[static_cast<std::size_t>(slot)] == k; });
            q.awaited = -1;
        }
        const bool go = finish(k, slot, records[static_cast<std::size_t>(slot)]);
        bool waiting;  // a worker may wait for the slot just freed
        {
            std::lock_guard<std::mutex> lock(q.m);
            q.finished = k + 1;
            if (!go) q.stop = true;
            waiting = q.next < q.n && q.next == q.finished + q.slots - 1;
        }
        if (!go) break;  // the Stopper wakes every worker
        if (waiting) q.slotFree.notify_one();
    }
}

}  // namespace workers
