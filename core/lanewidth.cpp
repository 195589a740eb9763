#include "core/lanewidth.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace lanes {

int parsewidth(const char* text) {
    if (!text) return 0;
    if (std::strcmp(text, "4") == 0) return 4;
    if (std::strcmp(text, "8") == 0) return std::min(8, machineWidth);
    if (std::strcmp(text, "16") == 0) return std::min(16, machineWidth);
    return 0;
}

int fastestwidth(Trial trial) {
    const int wide = machineWidth, narrow = machineWidth / 2;
    if (narrow < 4) return wide;
    alignas(64) static unsigned char scratch[trialScratch];
    using Clock = std::chrono::steady_clock;
    const int widths[2] = {wide, narrow};
    double best[2] = {1e300, 1e300};
    for (const int w : widths) trial(w, scratch);
    for (int round = 0; round < 3; ++round)
        for (int t = 0; t < 2; ++t) {
            const int which = (round + t) % 2;  // the first of each round in turn
            const Clock::time_point start = Clock::now();
            trial(widths[which], scratch);
            best[which] = std::min(best[which], std::chrono::duration<double>(Clock::now() - start).count());
        }
    return best[1] < 0.97 * best[0] ? narrow : wide;
}

int widthof(Family f, Trial trial) {
    if (forced) return forced;
    constexpr int families = static_cast<int>(Family::count);
    static std::once_flag once[families];
    static int chosen[families];
    static std::mutex measuring;  // the trials share their scratch area
    const int i = static_cast<int>(f);
    std::call_once(once[i], [&] {
        const std::lock_guard<std::mutex> lock(measuring);
        chosen[i] = fastestwidth(trial);
    });
    return chosen[i];
}

}  // namespace lanes
