// How the main window runs a command: the window busy meanwhile and its input held (Escape
// stops the command, keys typed wait for its end), the Edit items' view of the command box and
// the results, what the window shows again after it, and where the keyboard goes then.
#include "gui/mainwindow.h"

#include "gui/editorwindows.h"
#include "gui/formdialog.h"
#include "gui/graphwindows.h"
#include "gui/session.h"

#include <algorithm>
#include <cfenv>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QTimer>
#include <QWindow>

#include "core/printout.h"
#include "interp/commandloop.h"
#include "interp/state.h"
#include "platform/clipboard.h"
#include "platform/platform.h"
#include "forms/mainform.h"
#include "shell/start.h"

namespace gui {

void MainWindow::runAction(const std::function<void()>& action) {
    if (busy_) return;
    busy_ = true;
    ++commands_;
    platform::clearEscape();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The floating-point flags the command finds are those the commands before it left, not
    // what the window's own work raised since (painting, layout, the toolkit's events); what
    // the command raises is kept for the next one in the same way.
    std::fesetexceptflag(&commandFlags_, FE_ALL_EXCEPT);
    action();
    std::fegetexceptflag(&commandFlags_, FE_ALL_EXCEPT);
    QApplication::restoreOverrideCursor();
    busy_ = false;
    finishCommand();
    // The keys typed meanwhile go where the keyboard is when the caller has put it back.
    if (!typedAhead_.empty()) QTimer::singleShot(0, this, [this] { replayTypedAhead(); });
}

void MainWindow::replayTypedAhead() {
    if (busy_ || typedAhead_.empty()) return;
    std::vector<std::unique_ptr<QKeyEvent>> keys;
    keys.swap(typedAhead_);
    // Not when the command ended the run, or left another window of the program in front
    // (a dialog, a window brought forward): those keys were typed for this one.
    if (ended_ || closePending_ || quitRequested || !isVisible()) return;
    QWidget* active = QApplication::activeWindow();
    if (active && active != this) return;
    QWidget* target = focusWidget();
    if (!target) return;
    // A line ended by Enter runs at once; the keys after it wait for that command as well.
    for (auto& key : keys) QCoreApplication::postEvent(target, key.release());
}

void MainWindow::runMenuAction(const std::function<void()>& action) {
    // The Edit items work on what the window shows: the command box's text and selection
    // (when it had the focus), the results window's selection, the desktop's clipboard.
    QLineEdit* edit = commandBox_->lineEdit();
    Main.cmdBox.focused = QApplication::focusWidget() == edit || QApplication::focusWidget() == commandBox_;
    Main.cmdBox.text = edit->text().toStdString();
    if (edit->hasSelectedText()) {
        Main.cmdBox.selStart = static_cast<std::size_t>(edit->selectionStart());
        Main.cmdBox.selLength = static_cast<std::size_t>(edit->selectedText().toStdString().size());
    } else {
        Main.cmdBox.selStart = static_cast<std::size_t>(edit->cursorPosition());
        Main.cmdBox.selLength = 0;
    }
    QString selected = results_->textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    Main.resultsSelection = selected.toStdString();
    const QString desktop = QGuiApplication::clipboard()->text();
    if (!desktop.isEmpty()) platform::clipboard().setText(desktop.toStdString());
    runAction(action);
    if (platform::clipboard().hasText()) {
        const QString text = QString::fromStdString(platform::clipboard().text());
        if (QGuiApplication::clipboard()->text() != text) QGuiApplication::clipboard()->setText(text);
    }
    // What the item left in the command box is its text (jex takes it ahead of the next line).
    const QString now = QString::fromStdString(Main.takeCommandBoxText());
    if (now != edit->text()) edit->setText(now);
    edit->setCursorPosition(static_cast<int>(std::min<std::size_t>(Main.cmdBox.selStart, static_cast<std::size_t>(now.size()))));
    Main.cmdBox.selStart = Main.cmdBox.selLength = 0;
}

void MainWindow::finishCommand() {
    const platform::FloatingPointGuard keep;
    // What the command left unfinished shows before the next one, as at jex's prompt.
    flushPendingLine();
    results_->flush();
    applyResultsLook();
    // The command box's panel where the CmdBtn put it.
    placePanel();
    // The forms' windows show what the command changed in them.
    syncformwindows();
    // The graph windows the command closed and did not show again go.
    settlegraphwindows();
    snapshot(this);
    if (quitRequested || closePending_) {
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void MainWindow::runLine(const QString& line) {
    if (busy_ || ended_) return;
    const std::string text = line.toStdString();
    commandBox_->lineEdit()->clear();
    QWidget* before = QApplication::focusWidget();
    keyboardKept_ = nullptr;
    typing_ = true;
    runAction([&] { runinputline(text, false); });
    typing_ = false;
    refreshHistory();
    commandBox_->lineEdit()->clear();
    returnFocus(before);
}

void MainWindow::runMainAction(const std::function<void()>& action) {
    if (busy_ || ended_) return;
    QWidget* before = QApplication::focusWidget();
    keyboardKept_ = nullptr;
    runMenuAction(action);
    returnFocus(before);
}

namespace {

bool ineditor(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (dynamic_cast<EditorWindow*>(w)) return true;
    return false;
}

}  // namespace

void MainWindow::returnFocus(QWidget* before) {
    if (ended_ || closePending_ || quitRequested || !isVisible()) return;
    // A window the Window menu brought forward keeps the keyboard.
    if (keyboardKept_ && keyboardKept_->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    QWidget* active = QApplication::activeWindow();
    // An editor the command opened or brought forward takes the next keys.
    if (focus && focus != before && ineditor(focus)) return;
    // So does a dialog that the command left up for an answer.
    if (active && active != this && active->isVisible() && qobject_cast<QDialog*>(active)) return;
    // Otherwise the next command is typed without a click: a graph, a grid or the look window
    // shown, a dialog closed, the pause box answered.
    focusCommandBox();
}

void MainWindow::focusCommandBox() {
    if (!isActiveWindow()) activateWindow();
    commandBox_->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::event(QEvent* event) {
    const bool activated = event->type() == QEvent::WindowActivate;
    const bool handled = QMainWindow::event(event);
    // The main window made active (by the user or the window system): the keyboard goes to
    // the command box, unless the user is clicking where it goes.
    if (activated && !busy_ && !ended_ && isVisible() && QGuiApplication::mouseButtons() == Qt::NoButton)
        commandBox_->setFocus(Qt::ActiveWindowFocusReason);
    return handled;
}

void MainWindow::runStartArgument(const std::string& name) {
    runAction([&] { runstartargument(name); });
}

MainWindow::Waiting::Waiting(MainWindow& main, QWidget* window)
    : main_(main), before_(main.waitingWindow_), alsoBefore_(main.alsoWaiting_) {
    main.waitingWindow_ = window;
    main.alsoWaiting_.clear();
    main.waits_.push_back(window);
}

MainWindow::Waiting::~Waiting() {
    main_.waits_.pop_back();
    main_.waitingWindow_ = before_;
    main_.alsoWaiting_ = alsoBefore_;
}

void MainWindow::endWaits() {
    platform::pressEscape();
    abandonwaitingdialogs();
    // (A copy: each closed ends its wait when its loop next runs.)
    const std::vector<QPointer<QWidget>> waits = waits_;
    for (auto it = waits.rbegin(); it != waits.rend(); ++it)
        if (QWidget* w = *it; w && w->isVisible()) w->close();
}

void MainWindow::addWaitingWindow(QWidget* window) {
    if (waitingWindow_ && window) alsoWaiting_.append(window);
}

namespace {

// Whether a key event goes to the window (to its native window first, then to its widget
// that has the keyboard).
bool typedhere(QObject* receiver, QWidget* window) {
    if (auto* w = qobject_cast<QWidget*>(receiver)) return w->window() == window;
    return receiver && receiver == static_cast<QObject*>(window->windowHandle());
}

}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_->viewport() && event->type() == QEvent::Resize)
        results_->setGeometry(area_->viewport()->rect());
    // (A dialog of the toolkit's that blocks the other windows itself takes its own input;
    // a dialog the program waits for is modal to no window of the toolkit's, and is waited
    // for here, as a grid is.)
    QWidget* modal = QApplication::activeModalWidget();
    if ((!busy_ && !waitingWindow_) || (modal && modal != waitingWindow_))
        return QMainWindow::eventFilter(watched, event);
    // The window the command waits for takes its input (its menus are its children), and
    // so do the windows it opened; their input comes to their native windows first.
    for (QObject* o = watched; waitingWindow_ && o; o = o->parent())
        if (o == waitingWindow_ || alsoWaiting_.contains(o)) return QMainWindow::eventFilter(watched, event);
    if (waitingWindow_ && watched->isWindowType()) {
        if (watched == waitingWindow_->windowHandle()) return QMainWindow::eventFilter(watched, event);
        for (const QPointer<QWidget>& w : alsoWaiting_)
            if (w && watched == w->windowHandle()) return QMainWindow::eventFilter(watched, event);
    }
    // While a command runs the windows take no input: Escape stops the command (and drops
    // what was typed ahead); other keys typed into this window wait for the command's end,
    // unless a window the command waits for is up (then the others take no keys at all).
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                if (event->type() == QEvent::KeyPress) platform::pressEscape();
                typedAhead_.clear();
            } else if (!waitingWindow_ && typedhere(watched, this)) {
                typedAhead_.push_back(std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(),
                                                                  key->text(), key->isAutoRepeat(),
                                                                  static_cast<quint16>(key->count())));
            }
            return true;
        }
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return QMainWindow::eventFilter(watched, event);
    }
}

}  // namespace gui
