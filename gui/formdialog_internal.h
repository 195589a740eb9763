// What the form windows' files share: the host of the forms shown without waiting, the main
// window they belong to, and the placer that lays out a dialog's controls. Only gui/formhost.cpp,
// gui/formlayout.cpp and gui/formdialog.cpp include it.
#pragma once

#include <QColor>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/formdialog.h"
#include "forms/dialogs.h"
#include "forms/form.h"
#include "platform/qt/qtext.h"

class QHBoxLayout;
class QVBoxLayout;

namespace gui {

using platform::qs;
using Kind = Form::Field::Kind;

// The main window the form windows belong to; null before the renderer is installed.
extern MainWindow* mainWindow;

inline QColor qcolour(int value) {
    const Rgb c = rgbof(value);
    return QColor(c.red, c.green, c.blue);
}

// The windows of the forms shown without waiting, one per form, and the dialogs shown until
// they close (told when their form is deleted under them).
class WindowHost final : public FormWindowHost {
public:
    ~WindowHost() override;

    bool shown(const Form& form) const override;
    void raise(Form& form) override;
    void closed(Form& form) override { drop(form); }
    void gone(Form& form) override;

    FormDialog* find(const Form& form) const;
    // The dialog on the screen that shows the form: its window, or the dialog it is shown in
    // until it closes; null when there is none.
    FormDialog* showing(const Form& form) const;
    // The window of a form shown without waiting: a new one, or the one it has, brought
    // forward and drawn again.
    void show(Form& form);
    // The form's window goes (the form stays as it is).
    void drop(Form& form);
    void syncall();
    void modalshown(FormDialog* d) { modals_.push_back(d); }
    void modalclosed(FormDialog* d);

private:
    // Shown in front, where its form says, its first field taking the keyboard.
    static void bringforward(FormDialog* d);

    std::map<const Form*, QPointer<FormDialog>> windows_;
    std::vector<QPointer<FormDialog>> modals_;
};

extern WindowHost* host;

// Where the controls go: walks the form's layout, and places what it does not name.
struct FormDialog::Placer {
    FormDialog& d;
    Form& form;
    std::vector<bool> fieldPlaced, checkPlaced, radioPlaced, listPlaced, buttonPlaced;

    explicit Placer(FormDialog& dialog)
        : d(dialog),
          form(*dialog.form_),
          fieldPlaced(form.fields().size()),
          checkPlaced(form.checks().size()),
          radioPlaced(form.radios().size()),
          listPlaced(form.lists().size()),
          buttonPlaced(form.buttons().size()) {}

    // A control's widget (and its label) by name; false when the form has none of that name.
    bool find(const std::string& name, QWidget*& widget, QWidget*& label);

    QLabel* text(const std::string& t, QWidget* parent);

    // The program's picture, or a small graph of two series in the first two line styles.
    QLabel* picture(const std::string& name, QWidget* parent);

    // A widget moved into `parent` (the controls are made on the content widget).
    static QWidget* adopt(QWidget* w, QWidget* parent);

    // A column: labels on the left, their controls on the right; anything else spans both.
    QGridLayout* column(const std::vector<Form::Layout>& items, QWidget* parent);

    void addtocolumn(QGridLayout* grid, int& row, const Form::Layout& item, QWidget* parent);

    // A row: each control after its label, side by side.
    QHBoxLayout* row(const std::vector<Form::Layout>& items, QWidget* parent);

    // A grid of cells, row by row: controls without their labels (the texts of the grid
    // say what they are).
    QGridLayout* grid(const Form::Layout& g, QWidget* parent);

    // The layouts of a column, row or grid; null for anything else.
    QLayout* sub(const Form::Layout& item, QWidget* parent);

    // The widgets of a text, picture, group box or page control; null for anything else.
    QWidget* widget(const Form::Layout& item, QWidget* parent);

    // The controls the layout did not name, where they stand without one: fields in a column,
    // check boxes two to a row, radio groups three to a row, lists below.
    void rest(QVBoxLayout* outer, QWidget* parent);
};

}  // namespace gui
