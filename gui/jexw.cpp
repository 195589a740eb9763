// jexw [addfile]: the windowed front end. The main window's command box runs commands as
// jex runs the lines of its input; boxes and forms are windows. With an argument the program
// runs "add <addfile>" after start-up. "jexw --help" (or -h) and "jexw --version" only print
// their text and need no display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "gui/formdialog.h"
#include "gui/mainwindow.h"
#include "gui/session.h"
#include "gui/splash.h"
#include "platform/qt/qt_platform.h"
#include "shell/start.h"
#include "forms/version.h"

namespace {

const char* const usageText =
    "Usage: jexw [addfile]\n"
    "       jexw --help | -h | --version\n"
    "\n"
    "Jex7, a workbench for econometric and input-output modelling, in a window: the command\n"
    "box, the results window, the menus and the tool bar; boxes and forms are dialogs.\n"
    "\n"
    "  addfile      an add file (a script of commands) run after start-up.\n"
    "  --help, -h   print this text and exit.\n"
    "  --version    print the version and exit.\n"
    "\n"
    "At start-up jexw reads jex.cfg in the working directory: the workspace bank, its dates\n"
    "and length, the default bank, and an add file to run.\n"
    "\n"
    "Environment:\n"
    "  JEX_HOME        the program's home, where JexReg.ini, HIST.DAT and file_history.dat\n"
    "                  are kept (else $XDG_CONFIG_HOME/jex7, else ~/.config/jex7).\n"
    "  JEX_ANSWERS     answers for the boxes and forms, taken in order, separated by commas\n"
    "                  (ok, cancel, yes, no, a choice, or a form's answer such as Edit1=text;\n"
    "                  the print dialog's: a printer, or a file name ending in .pdf).\n"
    "  JEXW_SNAPSHOTS  a folder: every window and dialog writes a PNG of itself there when it\n"
    "                  is shown or redrawn.\n"
    "\n"
    "jexw needs a display; jex runs in a terminal.\n"
    "\n"
    "Exit status: 0 when the window was closed; 1 without a display, or when the workspace\n"
    "was in use by another session.\n";

// With JEXW_REPORT_START set, the times of the splash form and the time from the program's
// start to the main window's first paint go to standard error (the start-up figure of the performance notes).
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QElapsedTimer clock) : clock_(clock) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            std::fprintf(stderr, "jexw: first paint %.1f ms after start\n",
                         static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            std::fflush(stderr);
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    QElapsedTimer clock_;
    bool reported_ = false;
};

// The program ends when its main window has gone through the end of the run and is hidden,
// whatever other windows of the program are still on the screen or waiting: they are taken
// away unasked (the shut-down has asked the editors, the only windows that may keep the
// program), and the event loop ends with every loop running inside it. (Not
// QCoreApplication::quit: that asks every window to close and gives up when one does not,
// as the look window and the grids do, which close through their models, so that a graph
// window could be left on the screen with the program idle behind it.)
class EndWithMainWindow : public QObject {
public:
    explicit EndWithMainWindow(gui::MainWindow& window) : window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Hide && window_.ended())
            QTimer::singleShot(0, qApp, [] {
                gui::abandonwaitingdialogs();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) w->hide();
                QCoreApplication::exit(0);
            });
        return false;
    }

private:
    gui::MainWindow& window_;
};

bool displayavailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    if (argc > 1) {
        const int status = answerinfoargument(argv[1], usageText);
        if (status >= 0) return status;
    }
    if (!displayavailable()) {
        std::fputs("jexw: no display. jexw needs a display (an X or Wayland desktop); jex runs in a terminal.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("jexw");
    // (No display name: the desktop would add it to every window's caption.)
    QApplication::setDesktopFileName("jexw");
    QApplication::setWindowIcon(gui::programicon());
    // Nobody answers a box on the offscreen platform: boxes and dialogs take their defaults.
    const QString where = QGuiApplication::platformName();
    const bool dialogs = where != "offscreen" && where != "minimal";
    if (const char* folder = std::getenv("JEXW_SNAPSHOTS")) gui::installsnapshots(QString::fromLocal8Bit(folder));

    // The splash form, painted before the main window is made and closed when it is.
    const bool reportStart = std::getenv("JEXW_REPORT_START") != nullptr;
    gui::SplashForm splash;
    splash.showAtOnce();
    const double splashShown = static_cast<double>(started.nsecsElapsed()) / 1e6;
    gui::MainWindow window;
    splash.close();
    if (reportStart)
        std::fprintf(stderr, "jexw: splash shown %.1f ms, closed %.1f ms after start\n", splashShown,
                     static_cast<double>(started.nsecsElapsed()) / 1e6);
    const EndWithMainWindow ending(window);
    platform::QtPlatform plat;
    int status = 0;
    FirstPaint firstPaint(started);
    if (reportStart) app.installEventFilter(&firstPaint);
    // The start sequence shows the window where the settings file left it, as soon as it has
    // read them.
    const std::string addfile = argc > 1 ? argv[1] : "";
    QTimer::singleShot(0, &window, [&] {
        if (!gui::startsession(window, plat, dialogs)) {
            status = 1;
            window.markEnded();
            window.close();
            return;
        }
        if (!addfile.empty()) window.runStartArgument(addfile);
    });
    app.exec();
    if (!window.ended()) endofrun();
    gui::endsession();
    std::fflush(stdout);
    return status;
}
