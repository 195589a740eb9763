// What the tests of jexw's windows share: the session they drive, answering the dialog a
// trigger shows, clicking its buttons, and a line typed into the command box.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

#include "gui/mainwindow.h"
#include "gui/session.h"
#include "platform/qt/qt_platform.h"

namespace guitest {

// The workspace's configuration (jex.cfg) in a folder: a workspace of `observations` annual
// periods from `firstYear`.
inline void writeworkspaceconfig(const QString& folder, int firstYear, int observations) {
    QFile cfg(folder + "/jex.cfg");
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QString("Name of workspace; ws\nName of workspace index; ws.ind\nName of default bank; \n"
                      "Name of default bank index; \nPath to help files; .\nReserved for future use; x\n"
                      "Default regression limits; 1990 2000 2005\nDefault base year of workspace file; %1\n"
                      "First month covered; 1\nDefault maximum number of observations per series in workspace; %2\n"
                      "Add file to run at startup; \n")
                  .arg(firstYear)
                  .arg(observations)
                  .toLatin1());
}

// A session for the tests of one file: the folder as the working directory and the program's
// home, the pictures taken when JEXW_SNAPSHOTS asks, the main window shown and started (nobody
// answers the start-up's dialogs; from then on the tests answer them). `oldCwd` keeps the
// directory to go back to at the end.
inline void startsession(const QTemporaryDir& dir, QString& oldCwd, gui::MainWindow*& window,
                         platform::QtPlatform& platform) {
    QVERIFY(dir.isValid());
    oldCwd = QDir::currentPath();
    QDir(dir.path()).mkpath("home");
    qputenv("JEX_HOME", (dir.path() + "/home").toLocal8Bit());
    qunsetenv("JEX_ANSWERS");
    QVERIFY(QDir::setCurrent(dir.path()));
    if (qEnvironmentVariableIsSet("JEXW_SNAPSHOTS")) gui::installsnapshots(qEnvironmentVariable("JEXW_SNAPSHOTS"));
    window = new gui::MainWindow;
    window->show();
    gui::startsession(*window, platform, false);
    platform.setShowDialogs(true);
}

inline void endsession(gui::MainWindow*& window, const QString& oldCwd) {
    gui::endsession();
    delete window;
    window = nullptr;
    QDir::setCurrent(oldCwd);
}

// What a test class of one file drives: its folder, the directory to go back to, the main
// window and the platform of the session (started and ended by the functions above).
class SessionTest : public QObject {
protected:
    QTemporaryDir dir_;
    QString oldCwd_;
    gui::MainWindow* window_ = nullptr;
    platform::QtPlatform platform_;

    // A file of the test's folder.
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
};

// The dialogs on the screen now.
inline QList<QPointer<QWidget>> shownwindows() {
    QList<QPointer<QWidget>> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible()) out.append(w);
    return out;
}

// A dialog on the screen that was not among `before` (a window a form shown without waiting
// left open); null when there is none.
inline QWidget* newwindow(const QList<QPointer<QWidget>>& before) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible() && !before.contains(w)) return w;
    return nullptr;
}

// Runs `act` on the first modal dialog that shows while `trigger` runs (within 5 seconds; a
// dialog still up then is closed), or else on the window that a form shown without waiting
// left open when `trigger` returned; true when one showed. With `wanted`, only on a dialog it
// says yes to (it may answer the others).
inline bool whendialog(const std::function<void(QWidget*)>& act, const std::function<void()>& trigger,
                       const std::function<bool(QWidget*)>& wanted = nullptr) {
    const QList<QPointer<QWidget>> before = shownwindows();
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen) return;
        if (wanted && !wanted(modal)) return;
        seen = true;
        poll.stop();
        act(modal);
    });
    poll.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    guard.start(5000);
    trigger();
    poll.stop();
    if (!seen)
        if (QWidget* window = newwindow(before); window && (!wanted || wanted(window))) {
            seen = true;
            act(window);
        }
    return seen;
}

// A button of a dialog clicked by its name where a person clicks it: near its left end, on
// the box of a check box or radio item.
inline void click(QWidget* dialog, const char* name) {
    auto* b = dialog->findChild<QAbstractButton*>(name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(qMin(8, b->width() / 2), b->height() / 2));
}

// A line typed into the command box and entered.
inline void typeline(gui::MainWindow& w, const QString& line) {
    QLineEdit* edit = w.commandBox()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, line);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace guitest
