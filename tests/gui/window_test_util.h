// Helpers of the tests that drive jexw's windows on the offscreen platform: answering the
// modal dialogs a step opens, and typing a line into the command box.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "gui/mainwindow.h"

namespace windowtest {

// The test's folder as the working directory, with the program's home (its settings file)
// below it and no queued answers; false when the folder cannot be entered.
inline bool enterfolder(const QString& folder) {
    QDir(folder).mkpath("home");
    qputenv("JEX_HOME", (folder + "/home").toLocal8Bit());
    qunsetenv("JEX_ANSWERS");
    return QDir::setCurrent(folder);
}

// Runs `act` on the first modal dialog that shows while `trigger` runs (within 5 seconds).
inline bool whendialog(const std::function<void(QWidget*)>& act, const std::function<void()>& trigger) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen) return;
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
    return seen;
}

// A line typed into the command box and entered.
inline void typeline(gui::MainWindow& w, const QString& line) {
    QLineEdit* edit = w.commandBox()->lineEdit();
    QTest::keyClicks(edit, line);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace windowtest
