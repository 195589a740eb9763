// The shell's dialogs besides the start-directory dialog: the options dialog, the folder
// selection, the about box and the empty Wren form (the printer set-up, font and colour
// dialogs they open are forms/dialogs.h).
#pragma once

#include <string>

#include "forms/dialogs.h"
#include "forms/form.h"

// The options dialog (Edit, Options).
class TJex7OptionFm : public Form {
public:
    TJex7OptionFm();
    int pagesWidth = 0;  // width of the page control
    int width = 520;     // the dialog's width
    void FormResize();

protected:
    void activate() override;
};
void showoptions();

// The folder selection dialog: OK makes the edit box's folder the working directory.
class TChDirForm : public Form {
public:
    TChDirForm();
    void ChDirOKBtnClick();

protected:
    void activate() override;
};
// Change Directory (menu and tool button): the folder selection, then the working directory
// is recorded and printed.
void ChangeDirClick();

// The about box (white): its memo (what the system is for and what it handles, its version, a
// line about the edition), its OK button hidden; any answer (any key) closes it.
class TAboutBox : public Form {
public:
    TAboutBox();
    std::string consoleText() const override;
    std::string howToAnswer(bool modeless) const override;
    bool answer(const std::string& word) override;
};
// What the about box says: what the system is for and its version, then the line about the
// edition, the console's unless a windowed front end set its own when it started.
extern const char* const aboutText;
extern const char* aboutEditionLine;
std::string abouttext();

// Wren's Box: a label, an edit box, an OK button and three radio buttons that do nothing.
class TWren1 : public Form {
public:
    TWren1();
};
