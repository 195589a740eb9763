// Every form of the system as a window: one renderer draws a dialog from the form's model
// (labels, edit fields, colour fields that run the desktop's colour dialog, drop-down lists,
// list boxes, memos, check boxes, radio groups, buttons, the default and cancel buttons,
// disabled controls greyed), laid out as the model's layout says (tab pages, group boxes,
// rows, grids of one row per item), and runs the model's own handlers, so no dialog is
// written twice. A dialog is as large as its controls need, within the work area; what does
// not fit scrolls. A form with a component of its own (a grid) keeps its console form, shown
// by the platform as a dialog with a line for the answer.
//
// A form shown until it closes is a modal dialog inside the command that showed it. A form
// shown without waiting is a window that stays up after the command returned: its controls
// run their handlers later through the main window's command road (busy, Escape, results),
// shown again it comes forward, and a form closed or deleted takes its window away.
#pragma once

#include <QDialog>
#include <QPointer>

#include "platform/qt/keyboardback.h"
#include "platform/qt/qt_platform.h"

#include <functional>
#include <utility>
#include <vector>

class Form;
class QLabel;
class QCheckBox;
class QRadioButton;
class QPushButton;
class QListWidget;
class QScrollArea;
class QGridLayout;
class QLayout;

namespace gui {

class MainWindow;

class FormDialog : public QDialog {
public:
    FormDialog(Form& form, bool modeless, QWidget* parent = nullptr);
    ~FormDialog() override;
    // The widgets again from the model (texts, marks, enabled and visible states), after a
    // handler changed it.
    void sync();
    // True when the form's model closed it (a button's handler, or a button without one), or
    // the form is gone.
    bool formClosed() const;
    // The form shown; null once it is gone.
    Form* form() const { return form_; }
    bool modeless() const { return modeless_; }
    // The form is being deleted, or is done with this window: nothing more is read from it
    // or run.
    void detach() { form_ = nullptr; }
    // The size the controls want, without scrolling (and the dialog's own margins and
    // buttons); the dialog is shown at that size when it fits the work area.
    QSize naturalSize() const { return natural_; }
    // The keyboard in the first edit field that takes text (its text selected); nothing
    // when there is none.
    void focusFirstField();

protected:
    void reject() override;
    // A dialog kept above the others that the program waits for (the pause box, the Step
    // dialog) comes to the front and takes the keyboard as it shows.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A form without a close box draws its own border, and its caption as the active window's
    // or another's.
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Runs a handler of the form: a modal dialog's inside the command that shows it, a
    // window's as a menu item of the main window runs (or at once inside a command that waits
    // for a window, which is when this window takes input while a command runs); then the
    // window shows what it changed, or closes with its form.
    void run(const std::function<void()>& handler);
    void afterHandler();
    // A dialog kept above the others takes the keyboard back from a window of the program
    // activated under it (not from a dialog that it opened, nor a menu).
    bool takesKeyboardBack(QObject* activated) const;
    // The widgets of the controls, then their places.
    void makeField(std::size_t i, QWidget* parent);
    void makeRadio(std::size_t i, QWidget* parent);
    void makeList(std::size_t i, QWidget* parent);
    void makeButton(std::size_t i, QWidget* parent);
    struct Placer;
    void chooseColour(std::size_t field);
    void fitWorkArea();
    // A press on the caption of a form without a close box moves the window.
    bool moveByCaption(QEvent* event);
    void paintCaption();

    Form* form_;
    bool modeless_;
    std::vector<QLabel*> fieldLabels_;
    std::vector<QWidget*> fieldWidgets_;  // by the field's kind
    std::vector<QCheckBox*> checks_;
    std::vector<QWidget*> radioWidgets_;  // a group box of radio buttons, or a drop-down list
    std::vector<QLabel*> radioLabels_;    // a drop-down list's caption
    std::vector<std::vector<QRadioButton*>> radioItems_;
    std::vector<QListWidget*> lists_;
    std::vector<QPushButton*> buttons_;
    std::vector<std::pair<QWidget*, std::vector<std::size_t>>> groups_;  // group boxes of fields
    QScrollArea* scroll_ = nullptr;
    QLabel* caption_ = nullptr;  // the caption of a form without a close box
    QPoint dragFrom_;            // where the caption was pressed, from the window's corner
    bool dragging_ = false;      // moved by the mouse where the window system does not move it
    QWidget* content_ = nullptr;
    QSize natural_;
    bool syncing_ = false;
    bool keyPressed_ = false;
    // What of the form shows (fields, group boxes, buttons) as last drawn: a panel shown or
    // hidden sizes the dialog to its controls again.
    std::vector<bool> shown_;
};

// The width a window needs to show its caption whole in its title bar.
using platform::captionwidth;
// The work area dialogs are kept within: the screen's (the session's work area).
QRect dialogworkarea();
// The desktop's colour dialog on a colour (red + 256 green + 65536 blue); `chosen` is the
// colour it shows when it closes. 1 confirmed, 0 cancelled, -1 when nobody answers it (the
// console form is asked instead).
int showcolordialog(int color, int& chosen);

// The keyboard and the front given back, when a dialog of the main window's has closed, to
// the window that asked for it (see platform::KeyboardBack).
class KeyboardBack : public platform::KeyboardBack {
public:
    KeyboardBack();
};

// True when the form is drawn from its model alone (no component of its own).
bool drawnfrommodel(const Form& form);

// The renderer that showModal calls: the form as a dialog until it closes, or as a window
// shown without waiting; false where the console form answers it (queued answers, nobody to
// answer, a component of its own). `dialogsShown` says whether a person can answer. Null
// puts the console forms back and closes the windows.
void installformrenderer(MainWindow* window, std::function<bool()> dialogsShown);

// The window of a form shown without waiting; null when none shows.
FormDialog* formwindow(const Form& form);
// Every dialog that a running command waits in closes as its Cancel closes it, the innermost
// first: a form's through its model (the pause box with Stop, the Step dialog with Cancel,
// so that the script stops), any other as Escape closes it. The program's end uses it.
void abandonwaitingdialogs();
// Every such window again from its model (after a command, which may have changed it).
void syncformwindows();

}  // namespace gui
