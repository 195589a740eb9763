#include "core/lanewidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

TEST(LaneWidth, TheEnvironmentNamesAWidthTheMachineHas) {
    EXPECT_EQ(lanes::parsewidth("4"), 4);
    EXPECT_EQ(lanes::parsewidth("8"), std::min(8, lanes::machineWidth));
    EXPECT_EQ(lanes::parsewidth("16"), lanes::machineWidth >= 16 ? 16 : lanes::machineWidth);
    for (const char* text : {static_cast<const char*>(nullptr), "", "2", "32", "0", "-8", " 8", "8 ", "8x", "016"})
        EXPECT_EQ(lanes::parsewidth(text), 0) << (text ? text : "(unset)");
}

// A trial that takes `slow` microseconds at the width `slowWidth` and a tenth of it at any
// other, recording the widths it was asked for.
std::vector<int> asked;
int slowWidth = 0;
void spin(int micros) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < end) {
    }
}
void trial(int width, void*) {
    asked.push_back(width);
    spin(width == slowWidth ? 2000 : 200);
}

TEST(LaneWidth, TheFasterOfTheTwoWidestIsChosen) {
    if (lanes::machineWidth < 8) {
        asked.clear();
        EXPECT_EQ(lanes::fastestwidth(trial), 4);
        EXPECT_TRUE(asked.empty());
        return;
    }
    const int wide = lanes::machineWidth, narrow = wide / 2;
    for (const int slow : {wide, narrow}) {
        asked.clear();
        slowWidth = slow;
        EXPECT_EQ(lanes::fastestwidth(trial), slow == wide ? narrow : wide);
        // Each width warmed up once and timed three times, none other tried.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), wide), 4);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), narrow), 4);
        EXPECT_EQ(asked.size(), 8u);
    }
}

// A forced width wins over the measurement, which is then not made at all; without one the
// family's first call measures and later calls keep its choice.
int calls = 0;
void counted(int, void*) { ++calls; }
TEST(LaneWidth, AForcedWidthIsTakenAndAChoiceIsKept) {
    {
        const lanes::ForcedWidth forced(4);
        EXPECT_EQ(lanes::widthof(lanes::Family::product, counted), 4);
        EXPECT_EQ(lanes::width, 4);
        EXPECT_EQ(calls, 0);
    }
    if (lanes::forced) GTEST_SKIP() << "JEX_LANES is set";
    const int first = lanes::widthof(lanes::Family::rowSums, counted);
    const int made = calls;
    EXPECT_EQ(lanes::widthof(lanes::Family::rowSums, counted), first);
    EXPECT_EQ(calls, made);
    EXPECT_TRUE(first == lanes::machineWidth || first == lanes::machineWidth / 2) << first;
}

}  // namespace
