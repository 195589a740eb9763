// The host of the forms shown without waiting, and the renderers the forms call: a form as a
// dialog or a window, the file dialogs, the colour dialog.
#include "gui/formdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qtext.h"
#include "forms/dialogs.h"
#include "forms/form.h"

#include "gui/formdialog_internal.h"

namespace gui {

MainWindow* mainWindow = nullptr;
WindowHost* host = nullptr;

namespace {

std::function<bool()> showDialogs;

// A dialog where its form says: in the middle of the screen's work area, or its outer frame's
// corner at the form's place (kept within the work area); else Qt's place, over its owner.
void placeasform(QDialog* d, const Form& form) {
    if (form.place == Form::Place::overOwner) return;
    const QMargins m = framemargins(d);
    QRect frame(form.left, form.top, d->width() + m.left() + m.right(), d->height() + m.top() + m.bottom());
    if (form.place == Form::Place::screenCentre) frame.moveCenter(workarea().center());
    placeframe(d, inside(frame, workarea()));
}

}  // namespace

WindowHost::~WindowHost() {
    for (auto& entry : windows_)
        if (FormDialog* d = entry.second) {
            d->detach();
            delete d;
        }
}

bool WindowHost::shown(const Form& form) const {
    FormDialog* d = find(form);
    return d && d->isVisible();
}

void WindowHost::raise(Form& form) {
    if (FormDialog* d = find(form)) bringforward(d);
}

void WindowHost::gone(Form& form) {
    drop(form);
    for (const QPointer<FormDialog>& d : modals_)
        if (d && d->form() == &form) {
            d->detach();
            d->done(QDialog::Rejected);
        }
}

FormDialog* WindowHost::find(const Form& form) const {
    const auto it = windows_.find(&form);
    return it == windows_.end() ? nullptr : it->second.data();
}

FormDialog* WindowHost::showing(const Form& form) const {
    if (FormDialog* d = find(form); d && d->form() && d->isVisible()) return d;
    for (auto it = modals_.rbegin(); it != modals_.rend(); ++it)
        if (*it && (*it)->form() == &form && (*it)->isVisible()) return *it;
    return nullptr;
}

void WindowHost::show(Form& form) {
    if (FormDialog* d = find(form)) {
        d->sync();
        bringforward(d);
        return;
    }
    // It belongs to the window it was opened from (an editor's or the look window's find
    // dialog to that window; not to another dialog), and stays in front of it.
    QWidget* owner = QApplication::activeWindow();
    if (!owner || qobject_cast<QDialog*>(owner) || !owner->isVisible()) owner = mainWindow;
    auto* d = new FormDialog(form, true, owner);
    if (form.keptOnTop) d->setWindowFlag(Qt::WindowStaysOnTopHint);
    placeasform(d, form);
    windows_[&form] = d;
    // Shown by a command that waits for a window (a grid of an add file): it takes input
    // during that wait as that window does.
    if (mainWindow && mainWindow->busy() && mainWindow->waitingWindow()) mainWindow->addWaitingWindow(d);
    bringforward(d);
}

void WindowHost::drop(Form& form) {
    const auto it = windows_.find(&form);
    if (it == windows_.end()) return;
    const QPointer<FormDialog> d = it->second;
    windows_.erase(it);
    if (!d) return;
    const platform::FloatingPointGuard keep;
    const bool active = d->isActiveWindow();
    QWidget* owner = d->parentWidget();
    d->detach();
    d->hide();
    d->deleteLater();
    if (form.commandBoxAfterClose && mainWindow) {
        mainWindow->activateWindow();
        mainWindow->commandBox()->setFocus();
    } else if (active && owner && owner != mainWindow && owner->isVisible()) {
        // The keyboard back to the window it was opened from (an editor).
        owner->activateWindow();
    }
}

void WindowHost::syncall() {
    std::vector<Form*> closed;
    for (auto& entry : windows_) {
        FormDialog* d = entry.second;
        Form* form = d ? d->form() : nullptr;
        if (form && form->isOpen()) d->sync();
        else if (form) closed.push_back(form);
    }
    for (Form* form : closed) drop(*form);
}

void WindowHost::modalclosed(FormDialog* d) {
    modals_.erase(std::remove(modals_.begin(), modals_.end(), QPointer<FormDialog>(d)), modals_.end());
}

void WindowHost::bringforward(FormDialog* d) {
    const platform::FloatingPointGuard keep;
    if (d->isMinimized()) d->showNormal();
    if (Form* f = d->form(); f && f->place == Form::Place::corner) {
        const QMargins m = framemargins(d);
        const QRect frame(f->left, f->top, d->width() + m.left() + m.right(),
                          d->height() + m.top() + m.bottom());
        placeframe(d, frame);
    }
    d->show();
    d->raise();
    d->activateWindow();
    d->focusFirstField();
}

KeyboardBack::KeyboardBack() : platform::KeyboardBack(mainWindow) {}

bool drawnfrommodel(const Form& form) {
    // A form that draws a component of its own overrides its console text; the model's own
    // text is what the base class writes. A form whose console text is its own but whose
    // controls say it all is drawn from them.
    return form.windowFromModel || form.consoleText() == form.Form::consoleText();
}

QRect dialogworkarea() { return workarea(); }

int showcolordialog(int color, int& chosen) {
    if (platform::current().answerQueued()) return -1;
    if (!showDialogs || !showDialogs()) return -1;
    const platform::FloatingPointGuard keep;
    platform::countShowing();
    QColorDialog dialog(qcolour(color), QApplication::activeWindow() ? QApplication::activeWindow() : mainWindow);
    dialog.setObjectName("ColorDialog");
    const int result = dialog.exec();
    const QColor c = dialog.currentColor().isValid() ? dialog.currentColor() : qcolour(color);
    chosen = colorof(Rgb{c.red(), c.green(), c.blue()});
    return result == QDialog::Accepted ? 1 : 0;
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
    // While the program is ending nothing waits for an answer: the form closes as its Cancel
    // closes it (the pause box stops the script).
    if (mainWindow && mainWindow->closing()) {
        form.abandon();
        return true;
    }
    // A dialog is modal to the whole program. One kept above the other windows (the pause
    // box, the Step dialog) comes to the front and takes the keyboard as it shows, and the
    // program waits for it as for a window an add file waits for (MainWindow::Waiting): no
    // other window takes input, but the main window's close box still asks for the end of
    // the program, which closes the dialog as its Cancel does; a dialog modal in the
    // toolkit's way would leave that request unanswered. It belongs to no window: a window
    // manager raises a modal dialog's owner with it, which would bring the main window in
    // front of the graph window the pause box is about.
    // A dialog of the main window's gives the keyboard and the front back to the window that
    // asked for it (a grid, the annotation editor, an editor) when it closes, unless what it
    // did sent them on. (One kept above the others belongs to no window: the window system
    // gives the keyboard back itself, or its choices say where it goes.)
    std::optional<KeyboardBack> back;
    if (!form.keptOnTop) back.emplace();
    FormDialog dialog(form, false, form.keptOnTop ? nullptr : mainWindow);
    dialog.setWindowModality(form.keptOnTop ? Qt::WindowModal : Qt::ApplicationModal);
    if (form.keptOnTop) dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    placeasform(&dialog, form);
    // What was printed before it is on the screen when it shows.
    if (mainWindow) mainWindow->results()->flush();
    host->modalshown(&dialog);
    {
        std::optional<MainWindow::Waiting> waiting;
        if (form.keptOnTop && mainWindow) waiting.emplace(*mainWindow, &dialog);
        dialog.exec();
    }
    host->modalclosed(&dialog);
    if (form.place == Form::Place::corner && dialog.form()) {
        const QRect left = outerframe(&dialog);
        form.left = left.x();
        form.top = left.y();
    }
    // A handler may have shown another form inside this one and left the model open: a
    // dialog ends closed (unless its form went while it showed).
    if (dialog.form() && form.isOpen()) form.close();
    return true;
}

int renderfiledialog(const std::string& title, const std::string& defaultName, std::string& name, bool save,
                     const std::vector<FileFilter>& filters) {
    if (platform::current().answerQueued()) return -1;
    if (!showDialogs || !showDialogs()) return -1;
    const platform::FloatingPointGuard keep;
    const KeyboardBack back;
    // The filters as the dialog takes them: "Annotations (ann) (*.ann);;..."
    QStringList listed;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const std::string& p : f.patterns) patterns << qs(p);
        listed << qs(f.description) + " (" + patterns.join(' ') + ")";
    }
    const QString filter = listed.join(";;");
    const QString chosen = save ? QFileDialog::getSaveFileName(mainWindow, qs(title), qs(defaultName), filter)
                                : QFileDialog::getOpenFileName(mainWindow, qs(title), qs(defaultName), filter);
    if (chosen.isEmpty()) return 0;
    name = chosen.toStdString();
    return 1;
}

// A form's help text in a box over the form's dialog, modal to that dialog alone.
bool showformhelp(Form& form, const std::string& caption, const std::string& text) {
    if (platform::current().answerQueued()) return false;
    if (!showDialogs || !showDialogs() || !host) return false;
    FormDialog* over = host->showing(form);
    if (!over) return false;
    const platform::FloatingPointGuard keep;
    platform::countShowing();
    QMessageBox box(QMessageBox::Information, qs(caption), qs(text), QMessageBox::Ok, over);
    box.setObjectName("FormHelp");
    box.setWindowFlags(platform::dialogFrame);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    return true;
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
    formHelpRenderer = window ? showformhelp : nullptr;
    colorDialogRenderer = window ? showcolordialog : nullptr;
}

void abandonwaitingdialogs() {
    // The innermost first: each closed ends the loop it waits in when the event that closed
    // it is over. A dialog that stays (none should) ends the walk.
    QWidget* last = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == last) break;
        last = modal;
        auto* dialog = qobject_cast<QDialog*>(modal);
        auto* d = dynamic_cast<FormDialog*>(modal);
        if (d && d->form()) {
            Form* form = d->form();
            form->abandon();
            if (form->isOpen()) form->close();
            d->done(QDialog::Rejected);
        } else if (dialog) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
}

FormDialog* formwindow(const Form& form) {
    FormDialog* d = host ? host->find(form) : nullptr;
    return d && d->form() ? d : nullptr;
}

void syncformwindows() {
    if (host) host->syncall();
}

}  // namespace gui