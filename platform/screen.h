// The screen the windows are placed on and its work area (the part of the screen that windows
// may take: the screen less the desktop's panels). A console run keeps a fixed 1024 x 768
// screen whose work area is the whole screen, so that what it prints about placements stays
// the same from one machine to the next; a windowed front end sets the screen it shows on.
#pragma once

namespace platform {

struct ScreenArea {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }    // one past the last column
    int bottom() const { return top + height; }   // one past the last row
};

// The fixed screen of a console run.
constexpr int defaultScreenWidth = 1024;
constexpr int defaultScreenHeight = 768;

int screenWidth();
int screenHeight();
ScreenArea workArea();
// The screen's size and its work area (sizes below 1 pixel are taken as 1).
void setScreen(int width, int height, const ScreenArea& work);
// Back to the console's fixed screen.
void resetScreen();

}  // namespace platform
