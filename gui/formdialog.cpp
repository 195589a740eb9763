#include "gui/formdialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "forms/form.h"

namespace gui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Qt marks an accelerator with '&' as the forms do.
QString caption(const std::string& s) { return qs(s); }

QWidget* parentWidget = nullptr;
std::function<bool()> showDialogs;

}  // namespace

bool drawnfrommodel(const Form& form) {
    // A form that draws a component of its own overrides its console text; the model's own
    // text is what the base class writes.
    return form.consoleText() == form.Form::consoleText();
}

FormDialog::FormDialog(Form& form, bool modeless, QWidget* parent)
    : QDialog(parent), form_(form), modeless_(modeless) {
    setWindowTitle(qs(plaincaption(form.caption())));
    setObjectName(qs(form.caption()));
    // The controls in a scrolled area (a form of many controls, such as the graph style's,
    // stays within the screen), the buttons below it.
    auto* dialogLayout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    auto* grid = new QFormLayout;
    outer->addLayout(grid);
    // Check boxes two to a row and radio groups three to a row, their items four to a row.
    auto* checkGrid = new QGridLayout;
    auto* radioGrid = new QGridLayout;
    for (std::size_t i = 0; i < form.fields().size(); ++i) {
        Form::Field& f = form.fields()[i];
        QLabel* label = nullptr;
        QWidget* widget = nullptr;
        if (f.isLabel) {
            auto* text = new QLabel(qs(f.text), content);
            text->setObjectName(qs(f.name));
            widget = text;
            grid->addRow(text);
        } else {
            label = new QLabel(qs(f.label), content);
            auto* edit = new QLineEdit(qs(f.text), content);
            edit->setObjectName(qs(f.name));
            edit->setMinimumWidth(280);
            label->setBuddy(edit);
            connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                Form::Field& field = form_.fields()[i];
                form_.setText(field.name, text.toStdString());
                afterHandler();
            });
            widget = edit;
            grid->addRow(label, edit);
        }
        fieldLabels_.push_back(label);
        fieldWidgets_.push_back(widget);
    }
    for (std::size_t i = 0; i < form.checks().size(); ++i) {
        auto* box = new QCheckBox(caption(form.checks()[i].caption), content);
        box->setObjectName(qs(form.checks()[i].name));
        connect(box, &QCheckBox::clicked, this, [this, i](bool on) {
            Form::Check& c = form_.checks()[i];
            c.checked = on;
            if (c.onClick) c.onClick();
            afterHandler();
        });
        checkGrid->addWidget(box, static_cast<int>(i / 2), static_cast<int>(i % 2));
        checks_.push_back(box);
    }
    for (std::size_t i = 0; i < form.radios().size(); ++i) {
        Form::Radio& r = form.radios()[i];
        auto* group = new QGroupBox(caption(r.caption), content);
        group->setObjectName(qs(r.name));
        auto* column = new QGridLayout(group);
        std::vector<QRadioButton*> items;
        for (std::size_t k = 0; k < r.items.size(); ++k) {
            auto* item = new QRadioButton(caption(r.items[k]), group);
            item->setObjectName(qs(r.name + "_" + std::to_string(k)));
            connect(item, &QRadioButton::clicked, this, [this, i, k] {
                Form::Radio& radio = form_.radios()[i];
                radio.index = static_cast<int>(k);
                if (radio.onClick) radio.onClick();
                afterHandler();
            });
            column->addWidget(item, static_cast<int>(k / 4), static_cast<int>(k % 4));
            items.push_back(item);
        }
        radioGrid->addWidget(group, static_cast<int>(i / 3), static_cast<int>(i % 3));
        radioGroups_.push_back(group);
        radioItems_.push_back(items);
    }
    // The buttons in rows of at most four, right-aligned.
    auto* rows = new QGridLayout;
    rows->setColumnStretch(0, 1);
    const int perRow = 4;
    for (std::size_t i = 0; i < form.buttons().size(); ++i) {
        Form::Button& b = form.buttons()[i];
        auto* button = new QPushButton(caption(b.caption), this);
        button->setObjectName(qs(b.name));
        button->setAutoDefault(false);
        button->setDefault(b.isDefault);
        connect(button, &QPushButton::clicked, this, [this, i] {
            Form::Button& pressed = form_.buttons()[i];
            if (!pressed.enabled) return;
            if (pressed.onClick) pressed.onClick();
            else form_.close();
            afterHandler();
        });
        const int n = static_cast<int>(form.buttons().size());
        const int k = static_cast<int>(i);
        // The last row holds the buttons left over, at its right end.
        const int lastRowStart = (n - 1) / perRow * perRow;
        const int column = k >= lastRowStart ? perRow - (n - lastRowStart) + (k - lastRowStart) : k % perRow;
        rows->addWidget(button, k / perRow, 1 + column);
        buttons_.push_back(button);
    }
    outer->addLayout(checkGrid);
    outer->addLayout(radioGrid);
    outer->addStretch();
    scroll->setWidget(content);
    dialogLayout->addWidget(scroll, 1);
    dialogLayout->addLayout(rows);
    // As large as the controls want, within 1000 x 700.
    const QSize want = content->sizeHint() + QSize(24, 24);
    scroll->setMinimumSize(qMin(want.width(), 1000), qMin(want.height(), 700));
    sync();
}

bool FormDialog::formClosed() const { return !form_.isOpen(); }

void FormDialog::afterHandler() {
    if (!form_.isOpen()) {
        accept();
        return;
    }
    sync();
}

void FormDialog::sync() {
    for (std::size_t i = 0; i < fieldWidgets_.size() && i < form_.fields().size(); ++i) {
        const Form::Field& f = form_.fields()[i];
        QWidget* w = fieldWidgets_[i];
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->text() != qs(f.text)) {
                const QSignalBlocker quiet(edit);
                edit->setText(qs(f.text));
            }
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(qs(f.text));
        }
        w->setEnabled(f.enabled);
        w->setVisible(f.visible);
        if (fieldLabels_[i]) {
            fieldLabels_[i]->setVisible(f.visible);
            fieldLabels_[i]->setText(qs(f.label));
        }
    }
    for (std::size_t i = 0; i < checks_.size() && i < form_.checks().size(); ++i) {
        const Form::Check& c = form_.checks()[i];
        const QSignalBlocker quiet(checks_[i]);
        checks_[i]->setChecked(c.checked);
        checks_[i]->setEnabled(c.enabled);
    }
    for (std::size_t i = 0; i < radioItems_.size() && i < form_.radios().size(); ++i) {
        const Form::Radio& r = form_.radios()[i];
        for (std::size_t k = 0; k < radioItems_[i].size(); ++k) {
            const QSignalBlocker quiet(radioItems_[i][k]);
            // An exclusive group cannot show no choice; -1 clears every mark.
            radioItems_[i][k]->setAutoExclusive(false);
            radioItems_[i][k]->setChecked(static_cast<int>(k) == r.index);
            radioItems_[i][k]->setAutoExclusive(true);
        }
    }
    for (std::size_t i = 0; i < buttons_.size() && i < form_.buttons().size(); ++i)
        buttons_[i]->setEnabled(form_.buttons()[i].enabled);
}

void FormDialog::reject() {
    // Escape or the window's close button: a window is left open ("Leave"); a dialog takes
    // its cancel button, and one that stays open after it is closed as Cancel would close it.
    if (!modeless_) {
        for (Form::Button& b : form_.buttons())
            if (b.enabled && b.isCancel) {
                if (b.onClick) b.onClick();
                else form_.close();
                break;
            }
        form_.close();
    }
    QDialog::reject();
}

namespace {

bool renderform(Form& form, bool modeless) {
    // Queued answers go to the model as the console applies them; without a person the
    // console form takes its default; a form with a component of its own keeps its console
    // form for now.
    if (platform::current().answerQueued()) return false;
    if (!showDialogs || !showDialogs()) return false;
    if (!drawnfrommodel(form)) return false;
    platform::countShowing();
    const platform::FloatingPointGuard keep;
    FormDialog dialog(form, modeless, parentWidget);
    dialog.exec();
    // A handler may have shown another form inside this one and left the model open: a
    // dialog ends closed (modeless windows stay open, as "Leave" leaves them).
    if (!modeless && form.isOpen()) form.close();
    return true;
}

int renderfiledialog(const std::string& title, const std::string& defaultName, std::string& name, bool save) {
    if (platform::current().answerQueued()) return -1;
    if (!showDialogs || !showDialogs()) return -1;
    const platform::FloatingPointGuard keep;
    const QString chosen = save ? QFileDialog::getSaveFileName(parentWidget, qs(title), qs(defaultName))
                                : QFileDialog::getOpenFileName(parentWidget, qs(title), qs(defaultName));
    if (chosen.isEmpty()) return 0;
    name = chosen.toStdString();
    return 1;
}

}  // namespace

void installformrenderer(QWidget* parent, std::function<bool()> dialogsShown) {
    parentWidget = parent;
    showDialogs = std::move(dialogsShown);
    formRenderer = parent ? renderform : nullptr;
    fileDialogRenderer = parent ? renderfiledialog : nullptr;
}

}  // namespace gui
