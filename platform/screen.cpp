#include "platform/screen.h"

#include <algorithm>

namespace platform {

namespace {

int widthNow = defaultScreenWidth, heightNow = defaultScreenHeight;
ScreenArea workNow{0, 0, defaultScreenWidth, defaultScreenHeight};

}  // namespace

int screenWidth() { return widthNow; }
int screenHeight() { return heightNow; }
ScreenArea workArea() { return workNow; }

void setScreen(int width, int height, const ScreenArea& work) {
    widthNow = std::max(1, width);
    heightNow = std::max(1, height);
    workNow = work;
    workNow.width = std::max(1, work.width);
    workNow.height = std::max(1, work.height);
}

void resetScreen() { setScreen(defaultScreenWidth, defaultScreenHeight, {0, 0, defaultScreenWidth, defaultScreenHeight}); }

}  // namespace platform
