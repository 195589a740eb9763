// Work of many pieces on worker threads, taken back in order: every piece done once, in its
// own slot (no two pieces in flight share one), finished in the order of the pieces whatever
// order their work ends in, a stop leaving no piece started after it, and what a piece prints
// and raises kept in its record.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "core/workers.h"

namespace workers_test {

namespace {

struct Case {
    int threads, pieces;
};

class OrderedWork : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { workers::setcount(0); }
};

TEST_P(OrderedWork, EveryPieceOnceInItsSlotFinishedInOrder) {
    const Case c = GetParam();
    workers::setcount(c.threads);
    const workers::Plan plan = workers::plan(c.pieces, 1000);
    ASSERT_EQ(plan.parallel(), c.threads >= 2 && c.pieces >= 2);
    std::vector<std::atomic<int>> inSlot(static_cast<std::size_t>(plan.slots));
    for (auto& s : inSlot) s = 0;
    std::vector<std::atomic<int>> done(static_cast<std::size_t>(c.pieces));
    for (auto& d : done) d = 0;
    std::vector<int> value(static_cast<std::size_t>(plan.slots), -1);
    std::atomic<bool> shared{false};
    std::vector<int> order;
    workers::ordered(
        plan, c.pieces,
        [&](int k, int slot) {
            if (inSlot[static_cast<std::size_t>(slot)]++ != 0) shared = true;
            // Uneven work, so that pieces end out of their order.
            std::this_thread::sleep_for(std::chrono::microseconds((k * 7919) % 13 * 150));
            value[static_cast<std::size_t>(slot)] = k * k;
            ++done[static_cast<std::size_t>(k)];
            --inSlot[static_cast<std::size_t>(slot)];
        },
        [&](int k, int slot, const platform::WorkerRecord& record) {
            EXPECT_FALSE(record.neededUser);
            EXPECT_EQ(value[static_cast<std::size_t>(slot)], k * k) << "piece " << k;
            order.push_back(k);
            return true;
        });
    EXPECT_FALSE(shared) << "two pieces in flight in one slot";
    ASSERT_EQ(order.size(), static_cast<std::size_t>(c.pieces));
    for (int k = 0; k < c.pieces; ++k) {
        EXPECT_EQ(order[static_cast<std::size_t>(k)], k);
        EXPECT_EQ(done[static_cast<std::size_t>(k)], 1) << "piece " << k;
    }
}

TEST_P(OrderedWork, AStopStartsNoPieceAfterIt) {
    const Case c = GetParam();
    workers::setcount(c.threads);
    const workers::Plan plan = workers::plan(c.pieces, 1000);
    const int stopAt = c.pieces / 2;
    std::vector<std::atomic<int>> started(static_cast<std::size_t>(c.pieces));
    for (auto& s : started) s = 0;
    std::vector<int> finished;
    workers::ordered(
        plan, c.pieces,
        [&](int k, int) {
            ++started[static_cast<std::size_t>(k)];
            std::this_thread::sleep_for(std::chrono::microseconds((k % 5) * 200));
        },
        [&](int k, int, const platform::WorkerRecord&) {
            finished.push_back(k);
            return k != stopAt;
        });
    ASSERT_EQ(finished.size(), static_cast<std::size_t>(stopAt + 1));
    for (int k = 0; k <= stopAt; ++k) EXPECT_EQ(finished[static_cast<std::size_t>(k)], k);
    // Pieces after the stop may have been under way, but only within the slots in flight.
    for (int k = stopAt + plan.slots; k < c.pieces; ++k)
        EXPECT_EQ(started[static_cast<std::size_t>(k)], 0) << "piece " << k << " started after the stop";
}

TEST_P(OrderedWork, APiecesFlagsAndThrowAreKeptInItsRecord) {
    const Case c = GetParam();
    workers::setcount(c.threads);
    const workers::Plan plan = workers::plan(c.pieces, 1000);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::vector<int> flags, needed;
    workers::ordered(
        plan, c.pieces,
        [&](int k, int) {
            if (k % 3 == 1) std::feraiseexcept(FE_OVERFLOW);
            if (k % 4 == 2) throw 1;
        },
        [&](int, int, const platform::WorkerRecord& record) {
            flags.push_back(record.floatFlags & FE_OVERFLOW);
            needed.push_back(record.neededUser);
            return true;
        });
    // Kept in the records, not raised on this thread.
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
    ASSERT_EQ(flags.size(), static_cast<std::size_t>(c.pieces));
    for (int k = 0; k < c.pieces; ++k) {
        EXPECT_EQ(flags[static_cast<std::size_t>(k)] != 0, k % 3 == 1) << "piece " << k;
        EXPECT_EQ(needed[static_cast<std::size_t>(k)] != 0, k % 4 == 2) << "piece " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, OrderedWork,
                         ::testing::Values(Case{1, 7}, Case{2, 9}, Case{4, 40}, Case{8, 40}, Case{8, 3}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(info.param.threads) + "threads" +
                                    std::to_string(info.param.pieces) + "pieces";
                         });

}  // namespace

}  // namespace workers_test
