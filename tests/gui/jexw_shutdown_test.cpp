// jexw's end asked for while a command waits in a loop of its own, on the offscreen platform,
// each case in a session of its own: the main window's close while an add file waits at the
// pause box (which refuses every other input meanwhile), at the Step dialog, or for a grid it
// showed. The wait ends as Cancel ends it (the pause box with Stop), the add file stops there,
// the command unwinds and the shut-down runs: the window has gone through the end of the run
// and the history file is written.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "graphs/graph_windows.h"
#include "gui/editorwindows.h"
#include "gui/mainwindow.h"
#include "gui/session.h"
#include "platform/qt/qt_platform.h"
#include "tests/gui/gui_test_support.h"
#include "views/editor.h"

namespace {

using guitest::typeline;

void writetext(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QString firstline(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QString("(none)");
}

// The first visible window of the program whose caption is `caption`; null when none.
QWidget* shown(const QString& caption) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == caption) return w;
    return nullptr;
}

}  // namespace

class JexwShutdownTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString oldCwd_;
    gui::MainWindow* window_ = nullptr;
    std::unique_ptr<platform::QtPlatform> platform_;

    QString path(const QString& name) const { return QDir(dir_->path()).filePath(name); }
    QString results() const { return window_->results()->toPlainText(); }
    // A line of the results window is exactly this text (a command printed it).
    bool printed(const QString& line) const { return results().split('\n').contains(line); }

    // Runs `line` in the command box; when the window `caption` shows (the command waits for
    // it), `whileWaiting` runs and the main window is closed as its close box closes it.
    // True when the window showed and the command returned within 10 seconds of the close
    // (the wait ended by it, not by the guard that closes the window after 30).
    bool closewhilewaiting(const QString& line, const QString& caption,
                           const std::function<void(QWidget*)>& whileWaiting = nullptr) {
        QElapsedTimer closed;
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = shown(caption);
            if (!w || seen) return;
            seen = true;
            poll.stop();
            if (whileWaiting) whileWaiting(w);
            closed.start();
            window_->close();
        });
        poll.start();
        // (A wait nobody ends fails the test instead of hanging it.)
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QWidget* w = shown(caption)) w->close();
        });
        guard.start(30000);
        typeline(*window_, line);
        return seen && closed.elapsed() < 10000;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        platform_ = std::make_unique<platform::QtPlatform>();
        guitest::writeworkspaceconfig(dir_->path(), 1980, 60);
        guitest::startsession(*dir_, oldCwd_, window_, *platform_);
        QApplication::processEvents();
        typeline(*window_, "data g 1990 1 3 2 5 4 ;");
    }

    void cleanup() {
        graphs::GraphForm.close();
        guitest::endsession(window_, oldCwd_);
        platform_.reset();
        dir_.reset();
    }

    void closeWhileThePauseBoxWaitsStopsTheScriptAndEnds() {
        writetext(path("pause.add"), "graph g 1990 1994\ntext after the pause\n");
        // An editor open beside it, with text that is saved.
        typeline(*window_, "editor side.add");
        gui::EditorWindow* editor = gui::editorwindow(EditForm);
        QVERIFY(editor);
        QPointer<QWidget> box;
        QString typedInto;
        std::string editorText;
        QVERIFY(closewhilewaiting("add pause.add", "Continue Add File?", [&](QWidget* w) {
            box = w;
            // While it waits no other window takes input: a line typed into the command box,
            // keys typed into the editor's text.
            QTest::keyClicks(window_->commandBox()->lineEdit(), "text typed meanwhile");
            QTest::keyClick(window_->commandBox()->lineEdit(), Qt::Key_Return);
            typedInto = window_->commandBox()->lineEdit()->text();
            QTest::keyClicks(editor->text(), "abc");
            editorText = editor->form().Editor.bytes();
        }));
        QCOMPARE(typedInto, QString());
        QCOMPARE(editorText, std::string());
        // The box closed as Stop closes it: the add file ended there.
        QVERIFY(!box || !box->isVisible());
        QVERIFY(!results().contains("after the pause"));
        QVERIFY(!results().contains("typed meanwhile"));
        QVERIFY(printed("data g 1990 1 3 2 5 4 ;"));
        // The command returned and the shut-down ran: the end of the run, the history written.
        QTRY_VERIFY_WITH_TIMEOUT(window_->ended(), 10000);
        QVERIFY(!window_->isVisible());
        QVERIFY(!window_->busy());
        QCOMPARE(firstline(path("home/HIST.DAT")), QString("add pause.add"));
    }

    void closeWhileTheStepDialogWaitsCancelsTheScript() {
        writetext(path("steps.add"), "step\ntext first step\ntext second step\n");
        QVERIFY(closewhilewaiting("add steps.add", "Jex7 Script Control"));
        // Cancel: the command it named did not run, nor any after it.
        // (The line it stopped at was read and shows; its command printed nothing.)
        QVERIFY(results().contains("text first step"));
        QVERIFY(!printed("first step"));
        QVERIFY(!results().contains("second step"));
        QTRY_VERIFY_WITH_TIMEOUT(window_->ended(), 10000);
        QCOMPARE(firstline(path("home/HIST.DAT")), QString("add steps.add"));
    }

    void closeWhileAGridWaitsClosesItAndEnds() {
        writetext(path("grid.add"), "gridty 1990 1994 g\ntext after the grid\n");
        QPointer<QWidget> grid;
        QVERIFY(closewhilewaiting("add grid.add", "Doruvud Display", [&](QWidget* w) { grid = w; }));
        QVERIFY(!grid || !grid->isVisible());
        QVERIFY(!results().contains("after the grid"));
        QTRY_VERIFY_WITH_TIMEOUT(window_->ended(), 10000);
        QCOMPARE(firstline(path("home/HIST.DAT")), QString("add grid.add"));
    }
};

QTEST_MAIN(JexwShutdownTest)
#include "jexw_shutdown_test.moc"
