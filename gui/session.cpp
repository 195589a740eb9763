#include "gui/session.h"

#include <QApplication>
#include <QStatusBar>

#include <cstdio>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include "gui/editorwindows.h"
#include "gui/formdialog.h"
#include "gui/graphwindows.h"
#include "gui/gridwindows.h"
#include "gui/helpwindow.h"
#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "gui/printing.h"
#include "interp/state.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "platform/screen.h"
#include "forms/mainform.h"
#include "shell/dialogs.h"
#include "shell/settings.h"
#include "shell/start.h"

namespace gui {

namespace {

// The about box's line about this edition, and the console's, given back at the end.
const char* const windowedEdition =
    "This edition, jexw, shows the system in windows of the desktop: the command box and the "
    "results window, graphs, editors and the views of banks and data, each in a window of its own. "
    "Its README says how to build, test and use it.";
const char* consoleEdition = nullptr;

}  // namespace

bool startsession(MainWindow& window, platform::QtPlatform& plat, bool dialogs) {
    if (!consoleEdition) consoleEdition = aboutEditionLine;
    aboutEditionLine = windowedEdition;
    plat.setResults(window.results());
    plat.setDialogParent(&window);
    plat.setShowDialogs(dialogs);
    // Notices (the "::" lists, the print spool's lines) go to standard error as jex writes
    // them, and the status bar shows their first line.
    plat.onNotice = [&window](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        const QString all = QString::fromStdString(text);
        window.statusBar()->showMessage(all.section(QLatin1Char('\n'), 0, 0), 10000);
    };
    platform::install(&plat);
    installformrenderer(&window, [&plat] { return plat.showDialogs(); });
    installescapepoll(&window);
    installhelpviewer(&window);
    installprinting(&window, [&plat] { return plat.showDialogs(); });
    installgraphwindows(&window, [&plat] { return plat.showDialogs(); });
    installeditorwindows(&window);
    installgridwindows(&window);
    resetinterpstate();
    platform::loadAnswerQueueFromEnvironment();
    // The windows are placed on the screen the main window shows on, within its work area.
    usescreenof(&window);
    // The settings file keeps the places of these windows.
    settingsPlaceWindows = true;
    mainformcreate();
    // The window shows where the settings file left it, before the start-directory dialog.
    auto placed = [&window] {
        // (The window's work leaves the floating-point flags as the start sequence has them.)
        const platform::FloatingPointGuard keep;
        window.restorePlacement();
        window.applyResultsLook();
        if (!window.isVisible()) window.show();
    };
    const bool ok = startsequence(false, placed);
    if (!window.isVisible()) placed();
    window.applyResultsLook();
    window.buildMenus();
    window.refreshHistory();
    window.results()->flush();
    return ok;
}

void endsession() {
    if (consoleEdition) aboutEditionLine = consoleEdition;
    installformrenderer(nullptr, {});
    installescapepoll(nullptr);
    installhelpviewer(nullptr);
    installprinting(nullptr, {});
    installgraphwindows(nullptr, {});
    installeditorwindows(nullptr);
    installgridwindows(nullptr);
    platform::install(nullptr);
    platform::resetScreen();
    settingsPlaceWindows = false;
}

namespace {

class Snapshots : public QObject {
public:
    explicit Snapshots(QString folder) : QObject(qApp), folder_(std::move(folder)) { QDir().mkpath(folder_); }

    void take(QWidget* w) {
        if (!w || !w->isVisible()) return;
        QString name = w->windowTitle();
        if (name.isEmpty()) name = w->objectName();
        name.replace(QRegularExpression("[^A-Za-z0-9_.-]+"), "_");
        w->grab().save(folder_ + "/" + name + "-" + QString::number(++counter_) + ".png");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) {
                // After the window has been laid out and painted once.
                QPointer<QWidget> p(w);
                QTimer::singleShot(0, this, [this, p] { take(p); });
            }
        }
        return false;
    }

private:
    QString folder_;
    int counter_ = 0;
};

Snapshots* snapshots = nullptr;

}  // namespace

void installsnapshots(const QString& folder) {
    if (folder.isEmpty() || snapshots) return;
    snapshots = new Snapshots(folder);
    qApp->installEventFilter(snapshots);
}

void snapshot(QWidget* window) {
    if (snapshots) snapshots->take(window);
}

}  // namespace gui
