// The dialogs every part of the system opens: the printer set-up, the font and colour
// dialogs, OK/Cancel forms; and the window geometry rules every dialog uses.
#pragma once

#include <string>

#include "forms/form.h"
#include "forms/mainform.h"
#include "platform/screen.h"

// Keeps at least a 10-pixel strip of a form inside the work area, and the form no larger
// than the work area.
void fitonscreen(Bounds& form, int workWidth, int workHeight);
// The same in a work area that need not begin at the screen's corner.
void fitonscreen(Bounds& form, const platform::ScreenArea& work);
// The main window's size at creation on a screen of the given width (height, width).
Bounds mainwindowsize(int screenWidth);
// The results window's text size under Auto Font Size for a client width.
int autofontsize(int clientWidth);

// Adds the OK (default) and Cancel buttons to a form, shows it modally, and tells whether OK
// closed it.
bool showokcancel(Form& form);

// The printer set-up: the page orientation used by every print job.
enum class Orientation { portrait, landscape };
extern Orientation printerOrientation;
// The printer set-up form (Portrait / Landscape, OK / Cancel).
void printersetupdialog();

// The font dialog on a font: OK takes the fields, Cancel leaves the font as it was.
void fontdialog(WindowFont& font, const std::string& caption);
// The colour dialog on a colour: OK takes the colour chosen, Cancel leaves it as it was.
void colordialog(int& color);
// A windowed front end's colour dialog (the desktop's): shows it on `color` and leaves the
// colour it shows at the end in `chosen`, whether or not it was confirmed; 1 confirmed, 0
// cancelled, -1 when there is none to show (the console form is then asked). Null on the
// console.
extern int (*colorDialogRenderer)(int color, int& chosen);
// A colour as the desktop's colour dialog has it, and back: red + 256 green + 65536 blue.
struct Rgb {
    int red, green, blue;
};
Rgb rgbof(int color);
int colorof(Rgb rgb);
