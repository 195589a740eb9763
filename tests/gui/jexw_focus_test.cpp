// jexw's keyboard and window places as a person meets them, on the offscreen platform (a
// screen of 1024 x 768): after each kind of command the keyboard is back in the command box
// (a graph, the look window, a grid, a box answered, the pause box answered), an editor a
// command opens keeps it, a window the person clicks into keeps it; the graph window stands
// beside the main window on the screen, the help window and the pause box inside the work
// area; the menu table's keys work from the main window and show in the menus; the results'
// text size follows the window's width; what the window's own drawing does to the processor's
// floating-point flags never reaches a command; "::" lines of an add file read as jex reads
// them; the Window menu lists the bank list while it shows.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cfenv>
#include <functional>

#include "forms/form.h"
#include "forms/mainform.h"
#include "graphs/graph_windows.h"
#include "gui/editorwindows.h"
#include "gui/formdialog.h"
#include "gui/graphwindows.h"
#include "gui/gridwindows.h"
#include "gui/helpwindow.h"
#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "interp/stepdialog.h"
#include "models/oryrun.h"
#include "models/oryrunrev.h"
#include "models/runctrl.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "shell/settings.h"
#include "tests/gui/gui_test_support.h"
#include "views/look_window.h"
#include "views/series_grid.h"

namespace {

using guitest::click;
using guitest::typeline;
using guitest::whendialog;

void writetext(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A window whose painting and mouse handler raise overflow and invalid operation, as drawing
// code and the toolkit may.
class FlagRaiser : public QWidget {
public:
    int painted = 0, pressed = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::gray);
        std::feraiseexcept(FE_OVERFLOW | FE_INVALID);
        ++painted;
    }
    void mousePressEvent(QMouseEvent*) override {
        std::feraiseexcept(FE_OVERFLOW | FE_INVALID);
        ++pressed;
    }
};

}  // namespace

class JexwFocusTest : public guitest::SessionTest {
    Q_OBJECT

private:
    QString results() const { return window_->results()->toPlainText(); }
    // A line typed where the keyboard is, and Enter.
    static void typehere(const QString& line) {
        QWidget* w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::keyClicks(w, line);
        QTest::keyClick(w, Qt::Key_Return);
    }
    // The keyboard is in the command box of the active main window.
    bool inCommandBox() const {
        return QApplication::activeWindow() == window_ && QApplication::focusWidget() == window_->commandBox();
    }
    // Any message box or modal dialog that shows is noted and closed.
    struct BoxWatch {
        QStringList seen;
        QTimer poll;
        BoxWatch() {
            poll.setInterval(5);
            QObject::connect(&poll, &QTimer::timeout, [this] {
                if (QWidget* m = QApplication::activeModalWidget()) {
                    auto* box = qobject_cast<QMessageBox*>(m);
                    seen << (box ? box->text() : m->windowTitle());
                    m->close();
                }
            });
            poll.start();
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        guitest::writeworkspaceconfig(dir_.path(), 1980, 60);
        guitest::startsession(dir_, oldCwd_, window_, platform_);
        QApplication::setActiveWindow(window_);
        QVERIFY(QTest::qWaitForWindowActive(window_));
        // A bank to look at (a) and series to draw.
        typeline(*window_, "wsb us");
        typeline(*window_, "data gdp 1990 100 102.5 105.3 107 110 ;");
        typeline(*window_, "wsb ws");
        typeline(*window_, "bank us a");
        writetext(path("us.stb"), "US bank\n  gdp ; Gross domestic product\n");
        typeline(*window_, "data a 1990 10 12 15 11 14 18 20 17 22 25 24 ;");
    }

    void cleanupTestCase() { guitest::endsession(window_, oldCwd_); }

    // Without a settings file the main window takes the left half of the work area at full
    // height and the graph window the lower right quarter: beside it, not over its results.
    void graphWindowStandsBesideTheMainWindow() {
        QCOMPARE(gui::workarea(), QRect(0, 0, 1024, 768));
        QCOMPARE(window_->frameGeometry(), QRect(0, 0, 512, 768));
        typeline(*window_, "graph a 1990 2000");
        QWidget* graph = gui::graphwindowof(graphs::GraphForm);
        QVERIFY(graph && graph->isVisible() && graph->isWindow());
        QCOMPARE(graph->frameGeometry(), QRect(512, 384, 512, 384));
        QCOMPARE(Main.graphForm.left, 512);
        QCOMPARE(Main.graphForm.top, 384);
        QVERIFY(!graph->frameGeometry().intersects(window_->frameGeometry()));
        QTRY_VERIFY(inCommandBox());
        // A placement beyond the work area comes back inside it.
        graph->move(900, 700);
        QTRY_COMPARE(Main.graphForm.left, 900);
        typeline(*window_, "graph a 1990 2000");
        QTRY_VERIFY(gui::workarea().contains(graph->frameGeometry()));
        QTRY_VERIFY(inCommandBox());
    }

    // A frame the toolkit measured against the window manager's frame window before the window
    // manager gave that its size (openbox makes it 1 x 1 first: the right and bottom sides come
    // out negative) is none the window manager draws, so a window placed then waits for its own
    // instead of being sized by it; a frame the window manager draws is taken as it is.
    void frameMeasuredBeforeTheWindowManagerSizedItIsNone() {
        // A window of 216 x 219 put at (1, 20) in a frame window of 1 x 1.
        QVERIFY(gui::drawnframe(QMargins(1, 20, 1 - 216 - 1, 1 - 219 - 20)).isNull());
        QVERIFY(gui::drawnframe(QMargins(1, 20, 1, -1)).isNull());
        QCOMPARE(gui::drawnframe(QMargins(1, 20, 1, 5)), QMargins(1, 20, 1, 5));
        QCOMPARE(gui::drawnframe(QMargins(0, 0, 0, 0)), QMargins());
    }

    void keyboardBackInTheCommandBoxAfterEachKindOfCommand() {
        writetext(path("pause.add"), "graph a 1990 2000\ntext after the pause\n");
        struct Case {
            const char* what;
            const char* line;
            // The dialog the command shows and how it is answered (none: no dialog).
            std::function<void(QWidget*)> answer;
            std::function<bool()> shown;  // what the command showed is on the screen
        };
        const Case cases[] = {
            {"a command", "text plain", nullptr, [this] { return results().endsWith("plain"); }},
            {"a graph", "graph a 1990 2000", nullptr,
             [] { return gui::graphwindowof(graphs::GraphForm)->isVisible(); }},
            {"the look window", "look a", nullptr, [] { return gui::viewframe(LookForm2)->isVisible(); }},
            {"the series grid", "gridty 1990 1992 a 1", nullptr, [] { return gui::viewframe(MattyFm)->isVisible(); }},
            {"a box answered", "seed x",
             [](QWidget* d) {
                 auto* box = qobject_cast<QMessageBox*>(d);
                 QVERIFY(box);
                 QCOMPARE(box->text(), QString("Error:  in seed command."));
                 QTest::keyClick(box, Qt::Key_Return);
             },
             [this] { return results().contains("syntax for seed"); }},
            {"the pause box answered", "add pause.add",
             [](QWidget* d) {
                 QCOMPARE(d->windowTitle(), QString("Continue Add File?"));
                 QTest::keyClick(d, Qt::Key_Return);
             },
             [this] { return results().endsWith("after the pause"); }},
        };
        for (const Case& c : cases) {
            QApplication::setActiveWindow(window_);
            window_->commandBox()->setFocus();
            if (c.answer) QVERIFY2(whendialog(c.answer, [&] { typeline(*window_, c.line); }), c.what);
            else typeline(*window_, c.line);
            QVERIFY2(c.shown(), c.what);
            QTRY_VERIFY2(inCommandBox(), c.what);
            // The next command is typed without a click, where the keyboard is.
            typehere(QString("text next after %1").arg(c.what));
            QVERIFY2(results().endsWith(QString("next after %1").arg(c.what)), c.what);
        }
        // An editor the command opens takes the keyboard.
        writetext(path("notes.add"), "text a note\n");
        typeline(*window_, "editor notes.add");
        gui::EditorWindow* editor = gui::editorwindow(EditForm);
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor->text()));
        editor->form().FormClose();
        QApplication::processEvents();
    }

    void windowClickedIntoKeepsTheKeyboard() {
        QApplication::setActiveWindow(window_);
        typeline(*window_, "look a");
        QVERIFY(inCommandBox());
        // Clicked into the results: they keep it while the window stays active; coming back
        // to the main window from another window, the keyboard is in the command box.
        QWidget* graph = gui::graphwindowof(graphs::GraphForm);
        QTest::mouseClick(window_->results()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window_->results()));
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window_->results()));
        QApplication::setActiveWindow(graph);
        QApplication::setActiveWindow(window_);
        QVERIFY(inCommandBox());
        // Clicked into the look window's list (a window of its own): it keeps the keyboard,
        // also when that window is made active again after another.
        auto* list = qobject_cast<QListView*>(gui::viewtable(LookForm2));
        QVERIFY(list && list->window() != window_);
        QApplication::setActiveWindow(list->window());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QApplication::setActiveWindow(graph);
        QApplication::setActiveWindow(list->window());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        // Closed, the keyboard is back in the command box.
        LookForm2.close();
        QTRY_VERIFY(inCommandBox());
    }

    void menuKeysWorkAndShowInTheMenus() {
        // Each key shows beside its item.
        const struct {
            const char* path;
            const char* key;
        } shown[] = {{"Model/Run Macro Model", "F7"}, {"Model/Run Orb Model", "F8"}, {"Edit/Cut", "Ctrl+X"},
                     {"Edit/Copy", "Ctrl+C"},         {"Edit/Paste", "Ctrl+V"},        {"Help/Reference", "F1"}};
        for (const auto& s : shown) {
            QAction* a = window_->menuAction(s.path);
            QVERIFY2(a, s.path);
            QCOMPARE(a->text().section('\t', 1), QString(s.key));
        }
        // F7 and F8 from the command box and from the results window open their dialogs.
        QApplication::setActiveWindow(window_);
        for (QWidget* from : {static_cast<QWidget*>(window_->commandBox()), static_cast<QWidget*>(window_->results())}) {
            from->setFocus();
            QTest::keyClick(from, Qt::Key_F7);
            QVERIFY(gui::formwindow(RunForm()) && gui::formwindow(RunForm())->isVisible());
            window_->runMenuAction([] { RunForm().close(); });
            from->setFocus();
            QTest::keyClick(from, Qt::Key_F8);
            Form& orb = Main.modelInterface == 0 ? static_cast<Form&>(ORYRunRevForm()) : static_cast<Form&>(ORYRunFm());
            QVERIFY(gui::formwindow(orb) && gui::formwindow(orb)->isVisible());
            window_->runMenuAction([&orb] { orb.close(); });
        }
        // F9 (a hidden item) runs the execute box's add file; the keyboard is back in the box.
        writetext(path("f9.add"), "text from the execute box\n");
        auto* execute = window_->findChild<QLineEdit*>("ExecuteBox");
        QVERIFY(execute);
        execute->setText(path("f9.add"));
        QApplication::setActiveWindow(window_);
        window_->commandBox()->setFocus();
        QTest::keyClick(window_->commandBox(), Qt::Key_F9);
        QVERIFY(results().endsWith("from the execute box"));
        QVERIFY(inCommandBox());
        execute->clear();
        // Ctrl+C in the command box copies its text once, as the box does.
        window_->commandBox()->lineEdit()->setText("copy me");
        window_->commandBox()->lineEdit()->selectAll();
        QTest::keyClick(window_->commandBox(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("copy me"));
        window_->commandBox()->lineEdit()->clear();
    }

    void resultsTextSizeFollowsTheWidth() {
        const bool was = mainAutoFontSize;
        mainAutoFontSize = true;
        const struct {
            int width, points;
        } sizes[] = {{512, 7}, {599, 7}, {600, 8}, {700, 10}, {779, 10}, {780, 12}, {1000, 12}};
        for (const auto& s : sizes) {
            window_->resize(s.width, 700);
            QTRY_COMPARE(window_->width(), s.width);
            QCOMPARE(window_->results()->font().pointSize(), s.points);
        }
        // Switched off by its menu item: the font's own size.
        window_->menuAction("File/Auto Font Size")->trigger();
        QVERIFY(!mainAutoFontSize);
        QCOMPARE(window_->results()->font().pointSize(), mainFont.size);
        window_->resize(512, 700);
        QCOMPARE(window_->results()->font().pointSize(), mainFont.size);
        mainAutoFontSize = was;
        window_->applyResultsLook();
    }

    void windowDrawingLeavesTheCommandsFlagsAlone() {
        // Painting and a mouse handler raise overflow and invalid operation.
        FlagRaiser raiser;
        raiser.resize(120, 80);
        raiser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&raiser));
        QTRY_VERIFY(raiser.painted > 0);
        QTest::mouseClick(&raiser, Qt::LeftButton);
        QCOMPARE(raiser.pressed, 1);
        QVERIFY(platform::floatingPointFault());
        QApplication::setActiveWindow(window_);
        const std::uint64_t showings = platform::showings();
        {
            BoxWatch watch;
            typeline(*window_, "text hi");
            QVERIFY2(watch.seen.isEmpty(), qPrintable(watch.seen.join(" | ")));
        }
        QCOMPARE(platform::showings(), showings);
        QVERIFY(results().endsWith("hi"));
        QVERIFY(!platform::floatingPointFault());
        // What a command itself raises is still said before the next one.
        window_->runMenuAction([] { std::feraiseexcept(FE_OVERFLOW); });
        QString said;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                QVERIFY(box);
                said = box->text();
                QTest::keyClick(box, Qt::Key_Return);
            },
            [this] { typeline(*window_, "text after the overflow"); }));
        QCOMPARE(said, QString("Arithmetic error in last operation. Do not trust result.\n"));
    }

    // The help window and the pause box stand wholly inside the work area, on a screen too
    // small for the help window's size.
    void helpWindowAndPauseBoxInsideTheWorkArea() {
        platform::setScreen(800, 600, {0, 24, 800, 576});
        writetext(path("page.html"), "<html><head><title>Page</title></head><body>A page.</body></html>");
        gui::helpwindow()->showPage(path("page.html"));
        QWidget* help = gui::helpwindow();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QVERIFY2(QRect(0, 24, 800, 576).contains(help->frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4").arg(help->frameGeometry().x()).arg(help->frameGeometry().y())
                                .arg(help->frameGeometry().width()).arg(help->frameGeometry().height())));
        help->close();
        // The pause box left near the corner of the screen comes back inside the area.
        ContAddFileDB.left = 790;
        ContAddFileDB.top = 590;
        writetext(path("corner.add"), "graph a 1990 2000\n");
        QRect box;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                box = d->frameGeometry();
                QTest::keyClick(d, Qt::Key_Return);
            },
            [this] { typeline(*window_, "add corner.add"); }));
        QVERIFY(QRect(0, 24, 800, 576).contains(box));
        platform::setScreen(1024, 768, {0, 0, 1024, 768});
    }

    // Keys typed while a command runs are not lost: they reach the command box when it ends,
    // a line with its Enter runs then, whole. Escape stops the command and drops them.
    void keysTypedWhileACommandRunsWaitForItsEnd() {
        QApplication::setActiveWindow(window_);
        window_->commandBox()->setFocus();
        QLineEdit* box = window_->commandBox()->lineEdit();
        const QString loop = "do { do { text loop%1 } (1-1000) } (1-1000)";
        bool typedWhileBusy = false, heldWhileBusy = false;
        QTimer::singleShot(20, window_, [&] {
            typedWhileBusy = window_->busy();
            typehere("text typed ahead");
            QTest::keyClicks(QApplication::focusWidget(), "text still");
            heldWhileBusy = box->text().isEmpty();
            // The loop ends (as the Escape key would end it, without dropping the keys).
            platform::pressEscape();
        });
        typeline(*window_, loop);
        QVERIFY(typedWhileBusy);
        QVERIFY(heldWhileBusy);
        QVERIFY(!results().contains("typed ahead"));
        QTRY_VERIFY(results().endsWith("\ntyped ahead"));
        QTRY_COMPARE(box->text(), QString("text still"));
        QVERIFY(inCommandBox());
        box->clear();

        QTimer::singleShot(20, window_, [&] {
            typehere("text dropped");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        typeline(*window_, loop);
        QTest::qWait(50);
        QVERIFY(!results().contains("dropped"));
        QCOMPARE(box->text(), QString());
        QVERIFY(inCommandBox());
    }

    // A "::" line of an add file opens a comment block in jexw as in jex.
    void commentBlocksOfAnAddFileAsJexReadsThem() {
        writetext(path("blocks.add"), "text before\n::\ntext inside\n::\ntext after\n");
        writetext(path("open.add"), "text first\n::\ntext never\n");
        typeline(*window_, "text start of the blocks");
        typeline(*window_, "add blocks.add");
        typeline(*window_, "add open.add");
        typeline(*window_, "text end of the blocks");
        const QString shown = results();
        const QString windowed = shown.mid(shown.lastIndexOf("start of the blocks"));
        QVERIFY(!windowed.contains("\ninside\n") && !windowed.contains("\nnever\n"));
        QVERIFY(windowed.contains("\nafter\n"));
        // jex on the same files (in a folder of its own, with a workspace of its own): the
        // lines of each add file's run are the same.
        const QString console = path("console");
        QVERIFY(QDir().mkpath(console));
        guitest::writeworkspaceconfig(console, 1980, 60);
        for (const char* name : {"blocks.add", "open.add"}) QVERIFY(QFile::copy(path(name), console + "/" + name));
        QProcess jex;
        jex.setWorkingDirectory(console);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("JEX_HOME", dir_.path() + "/home");
        jex.setProcessEnvironment(env);
        jex.start(JEX_BINARY, {});
        QVERIFY(jex.waitForStarted());
        jex.write("add blocks.add\nadd open.add\ntext end of the blocks\n");
        jex.closeWriteChannel();
        QVERIFY(jex.waitForFinished(30000));
        const QString printed = QString::fromLocal8Bit(jex.readAllStandardOutput());
        auto run = [](const QString& text, const QString& from, const QString& to) {
            const qsizetype a = text.indexOf(from);
            const qsizetype b = text.indexOf(to, a + 1);
            return a < 0 || b < 0 ? QString() : text.mid(a, b - a).trimmed();
        };
        for (const auto& [from, to] : {std::pair<QString, QString>{"text before", "add open.add"},
                                       std::pair<QString, QString>{"text first", "text end of the blocks"}}) {
            const QString mine = run(windowed, from, to), theirs = run(printed, from, to);
            QVERIFY2(!mine.isEmpty(), qPrintable(from));
            QCOMPARE(mine, theirs);
        }
    }

    // The Window menu lists the bank list of Look at a Bank while it shows.
    void bankListingRowWhileTheBankListShows() {
        QVERIFY(!window_->menuAction("Window/Bank Listing"));
        bool listed = false;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                listed = window_->menuAction("Window/Bank Listing") != nullptr;
                click(d, "CancelBtn");
            },
            [this] { window_->menuAction("Bank/Look at a Bank")->trigger(); }));
        QVERIFY(listed);
        QVERIFY(!window_->menuAction("Window/Bank Listing"));
    }
};

QTEST_MAIN(JexwFocusTest)
#include "jexw_focus_test.moc"
