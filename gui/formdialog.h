// Every form of the system as a window: one renderer draws a dialog from the form's model
// (labels and edit fields, check boxes, radio groups, buttons, the default and cancel
// buttons, disabled controls greyed) and runs the model's own handlers, so no dialog is
// written twice. A form with a component of its own (a text editor, a grid) keeps its
// console form, shown by the platform as a dialog with a line for the answer.
//
// A form shown until it closes is a modal dialog inside the command that showed it. A form
// shown without waiting is a window that stays up after the command returned: its controls
// run their handlers later through the main window's command road (busy, Escape, results),
// shown again it comes forward, and a form closed or deleted takes its window away.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

class Form;
class QLineEdit;
class QLabel;
class QCheckBox;
class QRadioButton;
class QGroupBox;
class QPushButton;

namespace gui {

class MainWindow;

class FormDialog : public QDialog {
public:
    FormDialog(Form& form, bool modeless, QWidget* parent = nullptr);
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

protected:
    void reject() override;

private:
    // Runs a handler of the form: a modal dialog's inside the command that shows it, a
    // window's as a menu item of the main window runs (or at once inside a command that waits
    // for a window, which is when this window takes input while a command runs); then the
    // window shows what it changed, or closes with its form.
    void run(const std::function<void()>& handler);
    void afterHandler();

    Form* form_;
    bool modeless_;
    std::vector<QLabel*> fieldLabels_;
    std::vector<QWidget*> fieldWidgets_;  // QLineEdit, or QLabel for a label of the form
    std::vector<QCheckBox*> checks_;
    std::vector<QGroupBox*> radioGroups_;
    std::vector<std::vector<QRadioButton*>> radioItems_;
    std::vector<QPushButton*> buttons_;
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
// Every such window again from its model (after a command, which may have changed it).
void syncformwindows();

}  // namespace gui
