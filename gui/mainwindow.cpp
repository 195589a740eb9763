#include "gui/mainwindow.h"

#include "gui/formdialog.h"
#include "gui/placement.h"
#include "gui/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QScrollBar>
#include <QVBoxLayout>

#include "interp/commandloop.h"
#include "interp/state.h"
#include "platform/platform.h"
#include "platform/qt/qtext.h"
#include "forms/dialogs.h"
#include "forms/form.h"
#include "forms/mainform.h"
#include "shell/start.h"

// The resources of this library (the icon) are registered by name, outside any namespace.
static void initprogramicon() { Q_INIT_RESOURCE(jexw); }

namespace gui {

namespace {

using platform::qs;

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
    // (Its frame in the normal state is known when it ends maximised.)
    watchframes(this);
    // The results window lies on the window area's background and fills it (the graphs,
    // editors and grids are windows of their own beside the main window).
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

void MainWindow::placePanel() {
    // Main.panelTop set: the panel at the bottom.
    QWidget* panel = findChild<QWidget*>("Panel1");
    if (!panel) return;
    const int want = Main.panelTop ? 1 : 0;
    if (column_->indexOf(panel) == want) return;
    column_->removeWidget(panel);
    column_->insertWidget(want, panel);
}

int MainWindow::resultsPointSize() const { return mainAutoFontSize ? autofontsize(width()) : 0; }

void MainWindow::applyResultsLook() { results_->applySettings(resultsPointSize()); }

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // With Auto Font Size the results' text size follows the window's width.
    if (mainAutoFontSize) applyResultsLook();
}

void MainWindow::rememberPlacement() {
    // The outer frame, as it is given back; of a maximised window, the one it had before, its
    // normal place within the frame of its normal state (not the maximised one, which has no
    // borders: counted so the window would shrink by them at each session).
    const QRect g = normalframe(this);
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
    // Closing while a command runs is Escape; the window closes when it has stopped. What
    // the command waits in ends, so that it stops: its dialogs close as their Cancel closes
    // them (the pause box with Stop, the Step dialog with Cancel), a window it waits for
    // closes, and nothing waits for an answer again until the end.
    if (busy_) {
        closePending_ = true;
        event->ignore();
        endWaits();
        return;
    }
    // The shut-down, as File, Exit runs it; an editor that stays open keeps the window (its
    // question is asked: the close is no longer pending while the shut-down runs).
    closePending_ = false;
    if (!quitRequested && shutdownHandler) {
        quitRequested = true;
        shutdownHandler();
        if (!quitRequested) {
            results_->flush();
            event->ignore();
            return;
        }
    }
    rememberPlacement();
    endofrun();
    results_->flush();
    ended_ = true;
    // A wait outside any command (the start-up's add file at its pause box) ends with the run.
    if (!waits_.empty()) endWaits();
    event->accept();
}

void installescapepoll(MainWindow* window) {
    polled = window;
    platform::setEscapePoll(window ? escapepoll : nullptr);
}

}  // namespace gui
