#include "gui/formdialog.h"

#include <QCheckBox>
#include <QComboBox>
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
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "gui/mainwindow.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "forms/form.h"

namespace gui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Qt marks an accelerator with '&' as the forms do.
QString caption(const std::string& s) { return qs(s); }

MainWindow* mainWindow = nullptr;
std::function<bool()> showDialogs;

// The windows of the forms shown without waiting, one per form, and the dialogs shown until
// they close (told when their form is deleted under them).
class WindowHost final : public FormWindowHost {
public:
    ~WindowHost() override {
        for (auto& entry : windows_)
            if (FormDialog* d = entry.second) {
                d->detach();
                delete d;
            }
    }

    bool shown(const Form& form) const override {
        FormDialog* d = find(form);
        return d && d->isVisible();
    }
    void raise(Form& form) override {
        if (FormDialog* d = find(form)) bringforward(d);
    }
    void closed(Form& form) override { drop(form); }
    void gone(Form& form) override {
        drop(form);
        for (const QPointer<FormDialog>& d : modals_)
            if (d && d->form() == &form) {
                d->detach();
                d->done(QDialog::Rejected);
            }
    }

    FormDialog* find(const Form& form) const {
        const auto it = windows_.find(&form);
        return it == windows_.end() ? nullptr : it->second.data();
    }
    // The window of a form shown without waiting: a new one, or the one it has, brought
    // forward and drawn again.
    void show(Form& form) {
        if (FormDialog* d = find(form)) {
            d->sync();
            bringforward(d);
            return;
        }
        auto* d = new FormDialog(form, true, mainWindow);
        if (form.keptOnTop) d->setWindowFlag(Qt::WindowStaysOnTopHint);
        windows_[&form] = d;
        // Shown by a command that waits for a window (a grid of an add file): it takes input
        // during that wait as that window does.
        if (mainWindow && mainWindow->busy() && mainWindow->waitingWindow()) mainWindow->addWaitingWindow(d);
        bringforward(d);
    }
    // The form's window goes (the form stays as it is).
    void drop(Form& form) {
        const auto it = windows_.find(&form);
        if (it == windows_.end()) return;
        const QPointer<FormDialog> d = it->second;
        windows_.erase(it);
        if (!d) return;
        const platform::FloatingPointGuard keep;
        d->detach();
        d->hide();
        d->deleteLater();
        if (form.commandBoxAfterClose && mainWindow) {
            mainWindow->activateWindow();
            mainWindow->commandBox()->setFocus();
        }
    }
    void syncall() {
        std::vector<Form*> closed;
        for (auto& entry : windows_) {
            FormDialog* d = entry.second;
            Form* form = d ? d->form() : nullptr;
            if (form && form->isOpen()) d->sync();
            else if (form) closed.push_back(form);
        }
        for (Form* form : closed) drop(*form);
    }
    void modalshown(FormDialog* d) { modals_.push_back(d); }
    void modalclosed(FormDialog* d) {
        modals_.erase(std::remove(modals_.begin(), modals_.end(), QPointer<FormDialog>(d)), modals_.end());
    }

private:
    static void bringforward(FormDialog* d) {
        const platform::FloatingPointGuard keep;
        if (d->isMinimized()) d->showNormal();
        d->show();
        d->raise();
        d->activateWindow();
    }

    std::map<const Form*, QPointer<FormDialog>> windows_;
    std::vector<QPointer<FormDialog>> modals_;
};

WindowHost* host = nullptr;

}  // namespace

bool drawnfrommodel(const Form& form) {
    // A form that draws a component of its own overrides its console text; the model's own
    // text is what the base class writes.
    return form.consoleText() == form.Form::consoleText();
}

FormDialog::FormDialog(Form& form, bool modeless, QWidget* parent)
    : QDialog(parent), form_(&form), modeless_(modeless) {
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
                if (!form_) return;
                Form::Field& field = form_->fields()[i];
                form_->setText(field.name, text.toStdString());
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
            if (!form_) return;
            Form::Check& c = form_->checks()[i];
            c.checked = on;
            run(c.onClick);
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
                if (!form_) return;
                Form::Radio& radio = form_->radios()[i];
                radio.index = static_cast<int>(k);
                run(radio.onClick);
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
            if (!form_) return;
            Form::Button& pressed = form_->buttons()[i];
            if (!pressed.enabled) return;
            Form* f = form_;
            // A copy: the handler may delete the form that holds it.
            const std::function<void()> click = pressed.onClick;
            run([f, click] {
                if (click) click();
                else f->close();
            });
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

bool FormDialog::formClosed() const { return !form_ || !form_->isOpen(); }

void FormDialog::run(const std::function<void()>& handler) {
    const QPointer<FormDialog> self(this);
    if (handler) {
        // (A copy: the form that holds the handler may go while it runs.)
        const std::function<void()> act = handler;
        if (!modeless_ || !mainWindow || mainWindow->busy()) act();
        else mainWindow->runMenuAction(act);
    }
    if (self) self->afterHandler();
}

void FormDialog::afterHandler() {
    if (formClosed()) {
        if (!modeless_) accept();
        else if (form_ && host) host->drop(*form_);
        else hide();
        return;
    }
    sync();
}

void FormDialog::sync() {
    if (!form_) return;
    Form& form = *form_;
    for (std::size_t i = 0; i < fieldWidgets_.size() && i < form.fields().size(); ++i) {
        const Form::Field& f = form.fields()[i];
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
    for (std::size_t i = 0; i < checks_.size() && i < form.checks().size(); ++i) {
        const Form::Check& c = form.checks()[i];
        const QSignalBlocker quiet(checks_[i]);
        checks_[i]->setChecked(c.checked);
        checks_[i]->setEnabled(c.enabled);
    }
    for (std::size_t i = 0; i < radioItems_.size() && i < form.radios().size(); ++i) {
        const Form::Radio& r = form.radios()[i];
        for (std::size_t k = 0; k < radioItems_[i].size(); ++k) {
            const QSignalBlocker quiet(radioItems_[i][k]);
            // An exclusive group cannot show no choice; -1 clears every mark.
            radioItems_[i][k]->setAutoExclusive(false);
            radioItems_[i][k]->setChecked(static_cast<int>(k) == r.index);
            radioItems_[i][k]->setAutoExclusive(true);
        }
    }
    for (std::size_t i = 0; i < buttons_.size() && i < form.buttons().size(); ++i)
        buttons_[i]->setEnabled(form.buttons()[i].enabled);
}

void FormDialog::reject() {
    // Escape or the close box: the cancel button, as the dialog takes it; a form that stays
    // open after it is closed as Cancel would close it (a window shown without waiting goes).
    if (Form* f = form_) {
        for (Form::Button& b : f->buttons())
            if (b.enabled && b.isCancel) {
                const std::function<void()> click = b.onClick;
                run([f, click] {
                    if (click) click();
                    else f->close();
                });
                break;
            }
    }
    if (form_ && form_->isOpen()) form_->close();
    if (!modeless_) QDialog::reject();
    else hide();
}

namespace {

bool renderform(Form& form, bool modeless) {
    // Queued answers go to the model as the console applies them; without a person the
    // console form takes its default; a form with a component of its own keeps its console
    // form for now.
    if (platform::current().answerQueued()) return false;
    if (!showDialogs || !showDialogs() || !host) return false;
    if (!drawnfrommodel(form)) return false;
    platform::countShowing();
    const platform::FloatingPointGuard keep;
    if (modeless) {
        host->show(form);
        return true;
    }
    // A window of the form shown without waiting gives way to the dialog.
    host->drop(form);
    FormDialog dialog(form, false, mainWindow);
    host->modalshown(&dialog);
    dialog.exec();
    host->modalclosed(&dialog);
    // A handler may have shown another form inside this one and left the model open: a
    // dialog ends closed (unless its form went while it showed).
    if (dialog.form() && form.isOpen()) form.close();
    return true;
}

int renderfiledialog(const std::string& title, const std::string& defaultName, std::string& name, bool save) {
    if (platform::current().answerQueued()) return -1;
    if (!showDialogs || !showDialogs()) return -1;
    const platform::FloatingPointGuard keep;
    const QString chosen = save ? QFileDialog::getSaveFileName(mainWindow, qs(title), qs(defaultName))
                                : QFileDialog::getOpenFileName(mainWindow, qs(title), qs(defaultName));
    if (chosen.isEmpty()) return 0;
    name = chosen.toStdString();
    return 1;
}

}  // namespace

void installformrenderer(MainWindow* window, std::function<bool()> dialogsShown) {
    formWindowHost = nullptr;
    delete host;
    host = window ? new WindowHost : nullptr;
    formWindowHost = host;
    mainWindow = window;
    showDialogs = std::move(dialogsShown);
    formRenderer = window ? renderform : nullptr;
    fileDialogRenderer = window ? renderfiledialog : nullptr;
}

FormDialog* formwindow(const Form& form) {
    FormDialog* d = host ? host->find(form) : nullptr;
    return d && d->form() ? d : nullptr;
}

void syncformwindows() {
    if (host) host->syncall();
}

}  // namespace gui
