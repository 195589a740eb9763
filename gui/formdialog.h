// Every form of the system as a window: one renderer draws a dialog from the form's model
// (labels and edit fields, check boxes, radio groups, buttons, the default and cancel
// buttons, disabled controls greyed) and runs the model's own handlers, so no dialog is
// written twice. A form with a component of its own (a text editor, a grid) keeps its
// console form, shown by the platform as a dialog with a line for the answer.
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

class FormDialog : public QDialog {
public:
    FormDialog(Form& form, bool modeless, QWidget* parent = nullptr);
    // The widgets again from the model (texts, marks, enabled and visible states), after a
    // handler changed it.
    void sync();
    // True when the form's model closed it (a button's handler, or a button without one).
    bool formClosed() const;

protected:
    void reject() override;

private:
    void afterHandler();

    Form& form_;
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

// The renderer that showModal calls: the form as a dialog until it closes; false where the
// console form answers it (queued answers, nobody to answer, a component of its own).
// `dialogsShown` says whether a person can answer.
void installformrenderer(QWidget* parent, std::function<bool()> dialogsShown);

}  // namespace gui
