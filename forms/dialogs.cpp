/*
 * Keeps windows within a screen or work area, sizes the main window and its font from the screen
 * width, and runs the printer, font and colour dialogs. Each dialog is a Form with OK and Cancel
 * added by showokcancel, which reports whether OK was pressed, and values change only then.
 * printerOrientation is the shared state the printer dialog reads and sets. colordialog first
 * offers colorDialogRenderer, if one is set, and uses its form only when that hook declines. rgbof
 * and colorof convert between a packed colour int and its red, green and blue bytes.
 */
#include "forms/dialogs.h"

#include "platform/platform.h"

Orientation printerOrientation = Orientation::portrait;

// Sizes are clamped to 10..W or 10..H, then positions so at least 10 pixels stay on screen: with W
// 800, width 900 becomes 800 and left 795 becomes 790.
void fitonscreen(Bounds& f, int W, int H) {
    const int margin = 10;
    if (f.height <= margin) f.height = margin;
    else if (f.height > H) f.height = H;
    if (f.width <= margin) f.width = margin;
    else if (f.width > W) f.width = W;
    if (f.top > H - margin) f.top = H - margin;
    if (f.top + f.height < margin) f.top = margin - f.height;
    if (f.left + f.width < margin) f.left = margin - f.width;
    if (f.left > W - margin) f.left = W - margin;
}

// Shifts into the work area's coordinates, clamps, then shifts back.
void fitonscreen(Bounds& f, const platform::ScreenArea& work) {
    f.left -= work.left;
    f.top -= work.top;
    fitonscreen(f, work.width, work.height);
    f.left += work.left;
    f.top += work.top;
}

// Scales 454 and 570 by screen width over 800: a width of 1600 gives 908 and 1140; the last two
// values are 0.
Bounds mainwindowsize(int screenWidth) {
    const float factor = static_cast<float>(screenWidth) / 800.0f;
    return Bounds{static_cast<int>(454 * factor), static_cast<int>(570 * factor), 0, 0};
}

// A client width of 650 gives 8; 780 and above gives 12.
int autofontsize(int clientWidth) {
    if (clientWidth < 600) return 7;
    if (clientWidth < 700) return 8;
    if (clientWidth < 780) return 10;
    return 12;
}

bool showokcancel(Form& form) {
    // ok stays false unless OK's handler runs; Cancel leaves it false.
    bool ok = false;
    Form::Button& b = form.button("OKBtn", "OK");
    b.isDefault = true;
    b.onClick = [&] {
        ok = true;
        form.close();
    };
    form.button("CancelBtn", "Cancel").isCancel = true;
    form.showModal();
    return ok;
}

void printersetupdialog() {
    Form form("Printer Setup");
    Form::Radio& r = form.radio("Orientation", "Orientation", {"Portrait", "Landscape"});
    // Radio index 1 is Landscape, 0 Portrait.
    r.index = printerOrientation == Orientation::landscape ? 1 : 0;
    const bool ok = showokcancel(form);
    if (ok) printerOrientation = r.index == 1 ? Orientation::landscape : Orientation::portrait;
}

void fontdialog(WindowFont& font, const std::string& caption) {
    Form form(caption);
    form.field("FontName", "Font", font.name);
    form.field("FontSize", "Size", std::to_string(font.size)).chars = 4;
    form.field("FontColor", "Color", std::to_string(font.color)).kind = Form::Field::Kind::colour;
    Form::Check& bold = form.check("Bold", "Bold", font.bold);
    Form::Check& italic = form.check("Italic", "Italic", font.italic);
    Form::Check& underline = form.check("Underline", "Underline", font.underline);
    Form::Check& strikeout = form.check("StrikeOut", "StrikeOut", font.strikeout);
    const bool ok = showokcancel(form);
    if (!ok) return;
    font.name = form.text("FontName");
    // atoi gives 0 for text that is not a number.
    font.size = std::atoi(form.text("FontSize").c_str());
    font.color = std::atoi(form.text("FontColor").c_str());
    font.bold = bold.checked;
    font.italic = italic.checked;
    font.underline = underline.checked;
    font.strikeout = strikeout.checked;
}

// Optional hook: a negative result falls back to the form, 1 takes chosen, any other non-negative
// result leaves color unchanged.
int (*colorDialogRenderer)(int color, int& chosen) = nullptr;

// Red in the low byte, then green, then blue: 0x0000ff gives red 255.
Rgb rgbof(int color) { return Rgb{color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff}; }

// Inverse of rgbof: red 1, green 2, blue 3 give 1 + 512 + 196608 = 197121.
int colorof(Rgb c) { return (c.red & 0xff) + 256 * (c.green & 0xff) + 65536 * (c.blue & 0xff); }

void colordialog(int& color) {
    if (colorDialogRenderer) {
        int chosen = color;
        const int r = colorDialogRenderer(color, chosen);
        if (r >= 0) {
            if (r == 1) color = chosen;
            return;
        }
    }
    Form form("Color");
    form.field("Color", "Color", std::to_string(color)).kind = Form::Field::Kind::colour;
    const bool ok = showokcancel(form);
    if (ok) color = std::atoi(form.text("Color").c_str());
}

