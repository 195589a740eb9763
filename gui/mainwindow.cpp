#include "gui/mainwindow.h"

#include "gui/editorwindows.h"
#include "gui/formdialog.h"
#include "gui/graphwindows.h"
#include "gui/placement.h"
#include "gui/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include "core/printout.h"
#include "interp/commandloop.h"
#include "interp/state.h"
#include "platform/clipboard.h"
#include "platform/platform.h"
#include "platform/qt/qtext.h"
#include "forms/dialogs.h"
#include "forms/form.h"
#include "forms/mainform.h"
#include "shell/menu.h"
#include "shell/start.h"

// The resources of this library (the icon) are registered by name, outside any namespace.
static void initprogramicon() { Q_INIT_RESOURCE(jexw); }

namespace gui {

namespace {

using platform::qs;

QString withoutamp(QString s) { return s.remove(QLatin1Char('&')); }

// The tool bar's buttons by the names of the menu tree's "Toolbar" entry: what each says and
// the icon of the desktop's theme that shows it.
struct ToolButton {
    const char* name;
    const char* text;
    const char* tip;
    const char* icon;
};
const ToolButton toolButtons[] = {
    {"FileOpenBtn", "Editor", "Open Editor", "document-new"},
    {"SpeedButton3", "Folder", "Change Directory", "folder-open"},
    {"SpeedButton4", "Font", "Change Font", "preferences-desktop-font"},
    {"SpeedButton5", "Look", "Look at a Bank", "system-search"},
    {"SpeedButton6", "Graph", "Graph Settings", "preferences-system"},
    {"CmdBtn", "Box", "Command Box at the Bottom", "go-bottom"},
    {"SpeedButton1", "Reference", "Command Reference", "help-contents"},
    {"SpeedButton2", "Run", "Run Add File", "system-run"},
    {"Load", "Load", "Load an Add File into the Execute Box", "document-open"},
};

MainWindow* polled = nullptr;

void escapepoll() {
    // A cheap count first: the clock is read at every eighth poll only.
    static unsigned count = 0;
    static bool inPoll = false;
    static auto last = std::chrono::steady_clock::now();
    if ((++count & 7) != 0 || inPoll || !polled || !polled->busy()) return;
    if (QThread::currentThread() != polled->thread()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(50)) return;
    last = now;
    inPoll = true;
    const platform::FloatingPointGuard keep;
    polled->results()->flush();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    inPoll = false;
}

}  // namespace

QIcon programicon() {
    // The icon is a resource of this library: registered before it is first read.
    static const QIcon icon = [] {
        initprogramicon();
        return QIcon(":/jexw.svg");
    }();
    return icon;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Jex 7.415");
    // The program's icon for this window and every window and dialog made after it.
    QApplication::setWindowIcon(programicon());
    setWindowIcon(programicon());
    setObjectName("Main");
    // The results window lies on the window area's background, behind every window the area
    // holds (graphs, editors, grids), and fills it: activating a window never hides it behind
    // the results, and a click in the results does not bring them forward.
    area_ = new QMdiArea;
    area_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    results_ = new ResultsView(area_->viewport());
    results_->setObjectName("ResultsWindow");
    results_->lower();  // sized with the area's background by the event filter (set on the application)

    // The command box in a panel of its own above the window area, which the CmdBtn moves
    // to the bottom and back.
    commandBox_ = new QComboBox;
    commandBox_->setObjectName("CmdBox");
    commandBox_->setEditable(true);
    commandBox_->setInsertPolicy(QComboBox::NoInsert);
    commandBox_->setMaxCount(static_cast<int>(historyEntries) + 1);
    commandBox_->lineEdit()->setMaxLength(1000);
    commandBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(commandBox_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { runLine(commandBox_->lineEdit()->text()); });
    auto* panel = new QWidget;
    panel->setObjectName("Panel1");
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(2, 2, 2, 2);
    panelRow->addWidget(commandBox_);
    auto* client = new QWidget;
    column_ = new QVBoxLayout(client);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(panel);
    column_->addWidget(area_, 1);
    setCentralWidget(client);
    statusBar();

    // F1: the command reference.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::ApplicationShortcut);
    connect(f1, &QShortcut::activated, this, [this] {
        if (QAction* a = menuAction("Help/Reference")) a->trigger();
    });

    qApp->installEventFilter(this);
    buildMenus();
    refreshHistory();
    commandBox_->setFocus();
    // The commands' floating-point status starts clean.
    std::fexcept_t now;
    std::fegetexceptflag(&now, FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fegetexceptflag(&commandFlags_, FE_ALL_EXCEPT);
    std::fesetexceptflag(&now, FE_ALL_EXCEPT);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    if (polled == this) polled = nullptr;
}

void MainWindow::refreshHistory() {
    const QString typed = commandBox_->lineEdit()->text();
    commandBox_->clear();
    for (const std::string& line : Main.history) commandBox_->addItem(qs(line));
    commandBox_->setEditText(typed);
    // The switch of automatic completion: the combo box completes from its history.
    if (autoComplete) {
        if (!commandBox_->completer()) commandBox_->setCompleter(new QCompleter(commandBox_->model(), commandBox_));
        commandBox_->completer()->setCompletionMode(QCompleter::InlineCompletion);
        commandBox_->completer()->setCaseSensitivity(Qt::CaseSensitive);
    } else {
        commandBox_->setCompleter(nullptr);
    }
}

void MainWindow::runAction(const std::function<void()>& action) {
    if (busy_) return;
    busy_ = true;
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

void MainWindow::placePanel() {
    // Main.panelTop set: the panel at the bottom.
    QWidget* panel = findChild<QWidget*>("Panel1");
    if (!panel) return;
    const int want = Main.panelTop ? 1 : 0;
    if (column_->indexOf(panel) == want) return;
    column_->removeWidget(panel);
    column_->insertWidget(want, panel);
}

namespace {

// The item at a path of indices into the menu tree; null when the tree no longer has it.
MenuItem* itemat(const std::vector<int>& path) {
    std::vector<MenuItem>* level = &mainmenu();
    MenuItem* item = nullptr;
    for (int i : path) {
        if (i < 0 || i >= static_cast<int>(level->size())) return nullptr;
        item = &(*level)[static_cast<std::size_t>(i)];
        level = &item->items;
    }
    return item;
}

}  // namespace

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
    returnFocus(true, before);
}

void MainWindow::runMainAction(const std::function<void()>& action) {
    if (busy_ || ended_) return;
    QWidget* before = QApplication::focusWidget();
    keyboardKept_ = nullptr;
    runMenuAction(action);
    returnFocus(false, before);
}

namespace {

// The window of the main window's area that holds a widget; null when none does.
QMdiSubWindow* areawindowof(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
    return nullptr;
}

bool ineditor(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (dynamic_cast<EditorWindow*>(w)) return true;
    return false;
}

}  // namespace

void MainWindow::returnFocus(bool typed, QWidget* before) {
    if (ended_ || closePending_ || quitRequested || !isVisible()) return;
    // A window the Window menu brought forward keeps the keyboard.
    if (keyboardKept_ && keyboardKept_->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    QWidget* active = QApplication::activeWindow();
    // An editor the command opened or brought forward takes the next keys.
    if (focus && focus != before && ineditor(focus)) return;
    // So does a dialog that the command left up for an answer.
    if (active && active != this && active->isVisible() && qobject_cast<QDialog*>(active)) return;
    // A menu item that gave the keyboard to a window of the area (the look window of Look at
    // a Bank), or left it in one, leaves it there.
    if (!typed && focus && areawindowof(focus) && isActiveWindow()) return;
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
    // the command box, unless a window of its area has it (an editor, a grid), or the user
    // is clicking where it goes.
    if (activated && !busy_ && !ended_ && isVisible() && QGuiApplication::mouseButtons() == Qt::NoButton) {
        QWidget* focus = focusWidget();
        if (!focus || !areawindowof(focus) || !areawindowof(focus)->isVisible()) commandBox_->setFocus(Qt::ActiveWindowFocusReason);
    }
    return handled;
}

int MainWindow::resultsPointSize() const { return mainAutoFontSize ? autofontsize(width()) : 0; }

void MainWindow::applyResultsLook() { results_->applySettings(resultsPointSize()); }

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // With Auto Font Size the results' text size follows the window's width.
    if (mainAutoFontSize) applyResultsLook();
}

namespace {

// The item of the menu tree whose shortcut is the key (hidden items too: their keys work);
// the path of indices to it, empty when none has it.
bool findshortcut(const std::vector<MenuItem>& level, const QKeySequence& key, std::vector<int>& path) {
    for (std::size_t i = 0; i < level.size(); ++i) {
        path.push_back(static_cast<int>(i));
        const MenuItem& item = level[i];
        if (!item.shortcut.empty() && item.onClick &&
            QKeySequence::fromString(QString::fromStdString(item.shortcut), QKeySequence::PortableText) == key)
            return true;
        if (findshortcut(item.items, key, path)) return true;
        path.pop_back();
    }
    return false;
}

}  // namespace

void MainWindow::keyPressEvent(QKeyEvent* event) {
    std::vector<int> path;
    if (!busy_ && !ended_ && findshortcut(mainmenu(), QKeySequence(event->keyCombination()), path)) {
        event->accept();
        runMainAction([path] {
            MenuItem* it = itemat(path);
            if (it && it->isEnabled() && it->onClick) it->onClick();
        });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::runStartArgument(const std::string& name) {
    runAction([&] { runstartargument(name); });
}

void MainWindow::fillMenu(QMenu* menu, const std::vector<int>& path, bool opening) {
    MenuItem* parent = itemat(path);
    if (!parent) return;
    if (opening && parent->onOpen) parent->onOpen();
    parent = itemat(path);  // opening may rebuild the tree
    if (!parent) return;
    menu->clear();
    for (std::size_t i = 0; i < parent->items.size(); ++i) {
        const MenuItem& item = parent->items[i];
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        if (!item.isVisible()) continue;
        std::vector<int> sub = path;
        sub.push_back(static_cast<int>(i));
        if (!item.items.empty() && !item.onClick) {
            QMenu* child = menu->addMenu(qs(item.caption));
            child->setEnabled(item.isEnabled());
            connect(child, &QMenu::aboutToShow, this, [this, child, sub] { fillMenu(child, sub); });
            fillMenu(child, sub, false);
            continue;
        }
        // The shortcut key shows beside the caption (the main window takes the key itself).
        QAction* a = menu->addAction(item.shortcut.empty() ? qs(item.caption) : qs(item.caption) + "\t" + qs(item.shortcut));
        a->setEnabled(item.isEnabled());
        if (item.checked) {
            a->setCheckable(true);
            a->setChecked(item.isChecked());
        }
        const std::string caption = item.caption;
        connect(a, &QAction::triggered, this, [this, sub, caption] {
            runMainAction([&] {
                MenuItem* it = itemat(sub);
                if (!it || it->caption != caption) return;
                if (it->onClick) it->onClick();
                else notavailable(plaincaption(caption));
            });
        });
    }
}

void MainWindow::buildMenus() {
    menuBar()->clear();
    for (QToolBar* old : findChildren<QToolBar*>("SpeedBar")) delete old;
    std::vector<MenuItem>& tree = mainmenu();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const MenuItem& top = tree[i];
        const std::vector<int> path{static_cast<int>(i)};
        if (top.caption == "Toolbar") {
            auto* bar = new QToolBar("Tool bar", this);
            bar->setObjectName("SpeedBar");
            bar->setMovable(false);
            bool icons = true;
            for (const ToolButton& b : toolButtons) icons = icons && QIcon::hasThemeIcon(b.icon);
            bar->setToolButtonStyle(icons ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
            for (std::size_t k = 0; k < top.items.size(); ++k) {
                const MenuItem& item = top.items[k];
                if (!item.isVisible()) continue;
                const ToolButton* look = nullptr;
                for (const ToolButton& b : toolButtons)
                    if (item.caption == b.name) look = &b;
                if (item.caption == "ExecuteBox") {
                    auto* box = new QLineEdit(bar);
                    box->setObjectName("ExecuteBox");
                    box->setPlaceholderText("add file");
                    box->setMaximumWidth(160);
                    connect(box, &QLineEdit::textChanged, this, [](const QString& t) { Main.executeBoxText = t.toStdString(); });
                    connect(box, &QLineEdit::returnPressed, this, [this] {
                        if (QAction* a = findChild<QAction*>("SpeedButton2")) a->trigger();
                    });
                    bar->addWidget(box);
                    continue;
                }
                QAction* a = bar->addAction(look ? QString(look->text) : qs(item.caption));
                a->setObjectName(qs(item.caption));
                if (look) {
                    a->setIcon(QIcon::fromTheme(look->icon));
                    a->setToolTip(look->tip);
                }
                if (item.checked) {
                    a->setCheckable(true);
                    a->setChecked(item.isChecked());
                }
                std::vector<int> sub = path;
                sub.push_back(static_cast<int>(k));
                const std::string caption = item.caption;
                connect(a, &QAction::triggered, this, [this, a, sub, caption] {
                    runMainAction([&] {
                        MenuItem* it = itemat(sub);
                        if (it && it->caption == caption && it->onClick) it->onClick();
                    });
                    if (MenuItem* it = itemat(sub); it && it->checked) a->setChecked(it->isChecked());
                });
            }
            addToolBar(Qt::TopToolBarArea, bar);
            bar->show();  // made after the window was shown
            continue;
        }
        if (top.items.empty()) {
            // A top-level item of its own (Editor).
            QAction* a = menuBar()->addAction(qs(top.caption));
            const std::string caption = top.caption;
            connect(a, &QAction::triggered, this, [this, path, caption] {
                runMainAction([&] {
                    MenuItem* it = itemat(path);
                    if (it && it->caption == caption && it->onClick) it->onClick();
                });
            });
            continue;
        }
        QMenu* menu = menuBar()->addMenu(qs(top.caption));
        connect(menu, &QMenu::aboutToShow, this, [this, menu, path] { fillMenu(menu, path); });
        fillMenu(menu, path);
    }
}

QAction* findmenuaction(const QList<QAction*>& bar, const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    QList<QAction*> level = bar;
    QAction* found = nullptr;
    for (const QString& part : parts) {
        found = nullptr;
        for (QAction* a : level)
            if (withoutamp(a->text().section(QLatin1Char('\t'), 0, 0)).compare(part, Qt::CaseInsensitive) == 0)
                found = a;
        if (!found) return nullptr;
        if (QMenu* m = found->menu()) {
            emit m->aboutToShow();
            level = m->actions();
        }
    }
    return found;
}

QAction* MainWindow::menuAction(const QString& path) { return findmenuaction(menuBar()->actions(), path); }

void MainWindow::rememberPlacement() {
    // The outer frame, as it is given back; of a maximised window, its normal place.
    QRect g = outerframe(this);
    if (isMaximized() || isMinimized() || isFullScreen()) g = normalGeometry().marginsAdded(framemargins(this));
    Main.bounds.width = g.width();
    Main.bounds.height = g.height();
    Main.bounds.top = g.y();
    Main.bounds.left = g.x();
}

void MainWindow::restorePlacement() {
    placePanel();
    if (Main.bounds.width > 0 && Main.bounds.height > 0)
        placeframe(this, QRect(Main.bounds.left, Main.bounds.top, Main.bounds.width, Main.bounds.height));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ended_) {
        event->accept();
        return;
    }
    // Closing while a command runs is Escape; the window closes when it has stopped.
    if (busy_) {
        platform::pressEscape();
        closePending_ = true;
        event->ignore();
        return;
    }
    // The shut-down, as File, Exit runs it; an editor that stays open keeps the window.
    if (!quitRequested && shutdownHandler) {
        quitRequested = true;
        shutdownHandler();
        if (!quitRequested) {
            closePending_ = false;
            results_->flush();
            event->ignore();
            return;
        }
    }
    rememberPlacement();
    endofrun();
    results_->flush();
    ended_ = true;
    event->accept();
}

void MainWindow::setWaitingWindow(QWidget* window) {
    waitingWindow_ = window;
    if (!window) alsoWaiting_.clear();
}

void MainWindow::addWaitingWindow(QWidget* window) {
    if (waitingWindow_ && window) alsoWaiting_.append(window);
}

QMdiSubWindow* MainWindow::addWindow(QWidget* content, const QString& caption) {
    QMdiSubWindow* sub = area_->addSubWindow(content);
    sub->setWindowTitle(caption);
    sub->setWindowIcon(programicon());
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    results_->lower();
    return sub;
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
    if (!busy_ || QApplication::activeModalWidget()) return QMainWindow::eventFilter(watched, event);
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

void installescapepoll(MainWindow* window) {
    polled = window;
    platform::setEscapePoll(window ? escapepoll : nullptr);
}

}  // namespace gui
