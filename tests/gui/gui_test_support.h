// What the tests of jexw's windows share: answering the dialog a trigger shows, and a line
// typed into the command box.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

#include "gui/mainwindow.h"

namespace guitest {

// Runs `act` on the first modal dialog that shows while `trigger` runs (within 5 seconds; a
// dialog still up then is closed); true when one showed.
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
    edit->clear();
    QTest::keyClicks(edit, line);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace guitest
