// The windows of jexw that stay up beside the command box, driven as a person drives them on
// the offscreen platform: a dialog shown without waiting stays open while a typed command runs
// and its button runs later as a command does; a form shown again comes forward; a form
// deleted or closed takes its window with it; a dialog opened by a window that an add file
// waits for takes input during that wait; the Window menu's rows follow the real windows
// and bring them forward; the add-file pause box shows where it was left and the settings file
// keeps that place; the annotation editor's file error is a window; every window of the area
// shows the program's icon.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QAbstractButton>
#include <QtTest>

#include <functional>
#include <memory>

#include "forms/form.h"
#include "forms/mainform.h"
#include "graphs/annot_editor.h"
#include "graphs/graph_windows.h"
#include "gui/editorwindows.h"
#include "gui/formdialog.h"
#include "gui/graphwindows.h"
#include "gui/gridwindows.h"
#include "gui/mainwindow.h"
#include "interp/stepdialog.h"
#include "models/fixforms.h"
#include "models/orybuild.h"
#include "models/oryrunrev.h"
#include "models/runctrl.h"
#include "models/tables.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "regress/regset_dialog.h"
#include "shell/settings.h"
#include "tests/gui/gui_test_support.h"
#include "views/editor.h"
#include "views/series_grid.h"

namespace {

using guitest::click;
using guitest::typeline;
using guitest::whendialog;

QByteArray readbytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writetext(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The text typed into a field of a dialog, replacing what it held.
void setfield(QWidget* d, const char* name, const QString& text) {
    auto* edit = d->findChild<QLineEdit*>(name);
    QVERIFY2(edit, name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Pressed where a person presses a tool button.
void press(QWidget* box, const char* name) {
    auto* b = box->findChild<QAbstractButton*>(name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// Runs `trigger`, closing with Escape every box that shows while it runs (the boxes a
// dialog's showing brings up, such as a missing file's).
void closingboxes(const std::function<void()>& trigger) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget(); box && box->isVisible())
            QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start();
    trigger();
}

}  // namespace

class JexwModelessTest : public guitest::SessionTest {
    Q_OBJECT

private:
    QString results() const { return window_->results()->toPlainText(); }
    // The window of a form shown without waiting, when it is on the screen.
    static QWidget* shownwindow(const Form& form) {
        QWidget* w = gui::formwindow(form);
        return w && w->isVisible() ? w : nullptr;
    }
    // A menu item of the main window runs as a person chooses it.
    void choose(const QString& menuPath) {
        QAction* a = window_->menuAction(menuPath);
        QVERIFY2(a, qPrintable(menuPath));
        a->trigger();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        guitest::writeworkspaceconfig(dir_.path(), 1980, 200);
        guitest::startsession(dir_, oldCwd_, window_, platform_);
        window_->resize(1000, 700);
        runControlWaitMs = 0;
        QApplication::processEvents();
    }

    void cleanupTestCase() { guitest::endsession(window_, oldCwd_); }

    void windowStaysOpenWhileACommandRunsThenItsButtonRunsAsACommand() {
        choose("Model/Run Macro Model");
        // Shown, and the item has returned: nothing modal, nothing running.
        QWidget* d = shownwindow(RunForm());
        QVERIFY(d);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!window_->busy());
        QVERIFY(RunForm().isOpen());
        QCOMPARE(d->windowTitle(), QString("Run Options"));
        setfield(d, "RunStartDate", "2001");
        setfield(d, "RunStopDate", "2010");
        setfield(d, "RunName", "results");
        setfield(d, "FixName", "base");
        QCOMPARE(RunForm().text("RunName"), std::string("results"));

        // A long loop typed into the command box: the window stays up while it runs, and its
        // button takes no click until the command is over (Escape stops the loop).
        bool upWhileRunning = false, busyWhileRunning = false;
        QTimer::singleShot(100, window_, [&] {
            busyWhileRunning = window_->busy();
            upWhileRunning = d->isVisible();
            click(d, "OKBtn");
        });
        QTimer::singleShot(300, window_, [this] { QTest::keyClick(window_->results(), Qt::Key_Escape); });
        typeline(*window_, "do { do { text m%1 } (1-1000) } (1-1000)");
        QVERIFY(busyWhileRunning);
        QVERIFY(upWhileRunning);
        QVERIFY(d->isVisible());
        QVERIFY(RunForm().isOpen());
        QVERIFY(!results().contains("About to run model."));
        QVERIFY(!QFile::exists(path("_go.bat")));

        // Now its OK runs as a command: the batch file written from the fields, the lines in
        // the results, the window closed with its form.
        const QPointer<QWidget> kept(d);
        click(d, "OKBtn");
        QVERIFY(!window_->busy());
        QVERIFY2(results().contains("About to run model.\n\nWarning:  cannot run _go.bat on this system."),
                 qPrintable(results().right(300)));
        QVERIFY(!RunForm().isOpen());
        QVERIFY(!kept || !kept->isVisible());
        QVERIFY(!gui::formwindow(RunForm()));
        QVERIFY2(readbytes(path("_go.bat")).contains("run 2001 2010 base.fix"), readbytes(path("_go.bat")).constData());

        // A handler that refuses keeps its window: a name too long is said in the results.
        choose("Model/Run Macro Model");
        d = shownwindow(RunForm());
        QVERIFY(d);
        setfield(d, "RunStartDate", "123456789012");
        click(d, "OKBtn");
        QVERIFY(results().endsWith("Error:  Start date is longer than 11 characters."));
        QVERIFY(d->isVisible() && RunForm().isOpen());
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(!RunForm().isOpen());
    }

    void formShownAgainComesForwardAndADialogTakesItsPlace() {
        choose("Regression/Settings");
        QWidget* first = shownwindow(regsetform());
        QVERIFY(first);
        setfield(first, "EndTest", "2020");
        // Another window in front, then the item again: the same window, forward, what was
        // typed into it kept.
        QApplication::setActiveWindow(window_);
        const int windows = static_cast<int>(guitest::shownwindows().size());
        choose("Regression/Settings");
        QCOMPARE(shownwindow(regsetform()), first);
        QCOMPARE(static_cast<int>(guitest::shownwindows().size()), windows);
        QTRY_COMPARE(QApplication::activeWindow(), first);
        QCOMPARE(first->findChild<QLineEdit*>("EndTest")->text(), QString("2020"));
        // The options dialog's button shows the same form until it is closed: the window gives
        // way to that dialog.
        const QPointer<QWidget> kept(first);
        QString modalTitle;
        bool windowGone = false;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                modalTitle = d->windowTitle();
                windowGone = !kept || !kept->isVisible();
                QTest::keyClick(d, Qt::Key_Escape);
            },
            [] { regsetdialog(); }));
        QCOMPARE(modalTitle, QString("Regression Settings"));
        QVERIFY(windowGone);
        QVERIFY(!regsetform().isOpen());
        QVERIFY(!gui::formwindow(regsetform()));
    }

    void formDeletedOrClosedTakesItsWindow() {
        // A form deleted while its window is up: the window goes, and nothing reaches the
        // form any more (the sanitizers' build would see it).
        auto form = std::make_unique<Form>("Passing");
        form->field("Note", "Note", "one");
        int pressed = 0;
        form->button("Count", "Count").onClick = [&] { ++pressed; };
        // Its own button deletes it.
        form->button("Gone", "Gone").onClick = [&] { form.reset(); };
        window_->runMenuAction([&] { form->showModal(true); });
        QPointer<QWidget> d = shownwindow(*form);
        QVERIFY(d);
        click(d, "Count");
        QCOMPARE(pressed, 1);
        click(d, "Gone");
        QVERIFY(!form);
        QVERIFY(!d || !d->isVisible());
        QTRY_VERIFY(!d);

        // Deleted from outside, as an editor goes with its find dialog.
        writetext(path("found.add"), "gdp and cons\n");
        typeline(*window_, "editor found.add");
        gui::EditorWindow* editor = gui::editorwindow(EditForm);
        QVERIFY(editor);
        QApplication::setActiveWindow(editor);
        editor->menuAction("Find")->trigger();
        const QList<QPointer<QWidget>> shown = guitest::shownwindows();
        QPointer<QWidget> find;
        for (const QPointer<QWidget>& w : shown)
            if (w && w->windowTitle() == "Find") find = w;
        QVERIFY(find);
        // At (100, 110) of the screen, in front of its editor, its field taking the keys.
        QCOMPARE(find->frameGeometry().topLeft(), QPoint(100, 110));
        QCOMPARE(find->parentWidget(), static_cast<QWidget*>(editor));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(find->findChild<QLineEdit*>("FindText")));
        setfield(find, "FindText", "cons");
        click(find, "FindNext");
        QCOMPARE(editor->form().Editor.selectedText(), std::string("cons"));
        QVERIFY(find->isVisible());
        editor->menuAction("File/Close")->trigger();
        QTRY_VERIFY(!find);

        // Closed by the model (Close All Other), and by its close box.
        choose("Model/Tables - Configure and Run");
        QPointer<QWidget> tables = shownwindow(TablesFm());
        QVERIFY(tables);
        TablesFm().close();
        QVERIFY(!tables || !tables->isVisible());
        QVERIFY(!TablesFm().windowShown());
        choose("Model/Tables - Configure and Run");
        tables = shownwindow(TablesFm());
        QVERIFY(tables);
        tables->close();
        QVERIFY(!TablesFm().isOpen());
        QVERIFY(!TablesFm().windowShown());
    }

    void dialogOfAWindowThatACommandWaitsForTakesInput() {
        // The series grid of an add file: the add file waits until it is closed. The dates
        // dialog it opens meanwhile takes input as the grid does; the command box does not.
        typeline(*window_, "data g 1990 1 2 3 ;");
        writetext(path("wait.add"), "gridty 1990 1992 g\ntext after the wait\n");
        bool waiting = false, shown = false, typed = false, held = false;
        QTimer::singleShot(300, window_, [&] {
            waiting = window_->busy() && MattyFm.visible();
            QWidget* grid = gui::viewframe(MattyFm);
            QAction* dates = grid ? grid->findChild<QAction*>("Dates/Tdates") : nullptr;
            if (dates) {
                const QList<QPointer<QWidget>> before = guitest::shownwindows();
                dates->trigger();
                if (QWidget* d = guitest::newwindow(before)) {
                    shown = d->windowTitle() == "DateConfig1" && !QApplication::activeModalWidget();
                    auto* edit = d->findChild<QLineEdit*>("Date1");
                    if (edit) {
                        edit->selectAll();
                        QTest::keyClicks(edit, "1995");
                        typed = edit->text() == "1995";
                    }
                    d->close();
                }
            }
            QLineEdit* box = window_->commandBox()->lineEdit();
            QTest::keyClicks(box, "xyz");
            held = box->text().isEmpty();
            // Whatever went wrong, the add file goes on.
            MattyFm.close();
        });
        typeline(*window_, "add wait.add");
        QVERIFY(waiting);
        QVERIFY(shown);
        QVERIFY(typed);
        QVERIFY(held);
        QVERIFY(results().endsWith("after the wait"));
    }

    void windowMenuRowsFollowTheRealWindows() {
        typeline(*window_, "data a 1990 10 12 15 11 14 18 20 17 22 25 24 ;");
        // Each row: its path in the Window menu, how its window is opened, the real window.
        struct Row {
            const char* path;
            std::function<void()> open;
            std::function<QWidget*()> window;
        };
        auto graph = [](const graphs::GraphWindow& w) { return static_cast<QWidget*>(gui::graphwindowof(w)); };
        auto formrow = [this](const char* rowPath, const char* menuPath, Form& (*form)()) {
            return Row{rowPath, [this, menuPath] { choose(menuPath); },
                       [form] { return static_cast<QWidget*>(gui::formwindow(form())); }};
        };
        QPointer<QWidget> settingsWindow;
        const Row rows[] = {
            {"Window/Jex Graph", [this] { typeline(*window_, "graph a 1990 2000"); },
             [graph] { return graph(graphs::GraphForm); }},
            {"Window/Graph 1", [this] { choose("Graph/Shift1"); }, [graph] { return graph(graphs::GrForm1); }},
            {"Window/Graph 2",
             [this] {
                 typeline(*window_, "graph a 1990 2000");
                 choose("Graph/Shift2");
             },
             [graph] { return graph(graphs::GrForm2); }},
            {"Window/Graph Browser", [this] { choose("Graph/Graph Browser"); },
             [graph] { return graph(graphs::BrowseGraph); }},
            {"Window/Graph Annotate", [this] { choose("Graph/Annotations"); },
             [] { return static_cast<QWidget*>(gui::annotationwindow()); }},
            {"Window/Jex Graph Settings",
             [this, &settingsWindow] {
                 const QList<QPointer<QWidget>> before = guitest::shownwindows();
                 choose("Graph/Settings");
                 settingsWindow = guitest::newwindow(before);
             },
             [&settingsWindow] { return settingsWindow.data(); }},
            formrow("Window/Run ", "Model/Run Macro Model", []() -> Form& { return RunForm(); }),
            formrow("Window/Run Orb", "Model/Run Orb Model", []() -> Form& { return ORYRunRevForm(); }),
            formrow("Window/Tables", "Model/Tables - Configure and Run", []() -> Form& { return TablesFm(); }),
            formrow("Window/Regression Setting", "Regression/Settings", regsetform),
            // (Their showing first says that their configuration file is missing.)
            {"Window/OryBuild", [this] { closingboxes([this] { choose("Model/Run OryBuild and compile model"); }); },
             [] { return static_cast<QWidget*>(gui::formwindow(OryBldForm())); }},
            {"Window/Mac Mender",
             [this] { closingboxes([this] { window_->runMenuAction([] { MacFixFm().showModal(true); }); }); },
             [] { return static_cast<QWidget*>(gui::formwindow(MacFixFm())); }},
            {"Window/Vec Mender",
             [this] { closingboxes([this] { window_->runMenuAction([] { VecFixFm().showModal(true); }); }); },
             [] { return static_cast<QWidget*>(gui::formwindow(VecFixFm())); }},
        };
        QStringList opened;
        for (const Row& row : rows) {
            QVERIFY2(!window_->menuAction(row.path), row.path);
            row.open();
            QWidget* real = row.window();
            QVERIFY2(real && real->isVisible(), row.path);
            opened << row.path;
            // Every row opened so far is listed.
            for (const QString& p : opened) QVERIFY2(window_->menuAction(p), qPrintable(p));
        }
        // Each row brings its window forward: the other windows first, then the row.
        for (int i = 0; i < opened.size(); ++i) {
            const Row& row = rows[i];
            QWidget* real = row.window();
            QApplication::setActiveWindow(window_);
            QTRY_VERIFY(QApplication::activeWindow() != real);
            QAction* a = window_->menuAction(opened[i]);
            QVERIFY2(a, qPrintable(opened[i]));
            if (!a->menu()) a->trigger();
            QTRY_COMPARE(QApplication::activeWindow(), real);
        }
        // Close All Other closes the real windows; the rows go with them.
        QVERIFY(window_->menuAction("Window/Close All Other")->isEnabled());
        QList<QPointer<QWidget>> windows;
        for (const Row& row : rows) windows << row.window();
        choose("Window/Close All Other");
        for (int i = 0; i < windows.size(); ++i) {
            QVERIFY2(!windows[i] || !windows[i]->isVisible(), qPrintable(opened[i]));
            QVERIFY2(!window_->menuAction(opened[i]), qPrintable(opened[i]));
        }
        QVERIFY(!window_->menuAction("Window/Close All Other")->isEnabled());
        QVERIFY(!RunForm().isOpen() && !TablesFm().isOpen() && !regsetform().isOpen());
    }

    void pauseBoxShowsWhereItWasLeftAndTheSettingsKeepIt() {
        // The place the settings file gives.
        writetext(path("home/JexReg.ini"), "[Graph Placement]\nWidth=300\nHeight=200\nTop=100\nLeft=300\n"
                                           "CATop=90\nCALeft=120\n");
        loadsettings();
        QCOMPARE(ContAddFileDB.top, 90);
        QCOMPARE(ContAddFileDB.left, 120);
        writetext(path("pause.add"), "data p 1990 1 3 2 5 4 ;\ngraph p 1990 1994\ntext after the graph\n"
                                     "graph p 1990 1994\ntext after the second\n");
        int shown = 0;
        QPoint at[3];
        bool onTop = false, closeBox = true, focusKept = false;
        QStringList titles;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->isVisible() || box->windowTitle() != "Continue Add File?" || shown >= 3) return;
            if (box->property("seen").toBool()) return;
            box->setProperty("seen", true);
            at[shown] = box->pos();
            titles << box->windowTitle();
            if (shown == 0) {
                onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
                closeBox = box->windowFlags() & Qt::WindowCloseButtonHint;
                // The main window activated and a press on the graph window in it: the box takes
                // the focus back.
                QWidget* view = gui::graphview(graphs::GraphForm);
                QApplication::setActiveWindow(window_);
                if (view) QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
                focusKept = view && QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 2000);
                // Moved, then Max: the graph window maximised, the box shown again where it
                // was left.
                box->move(200, 150);
                QTimer::singleShot(0, box, [box] { press(box, "MaxBtn"); });
            } else if (shown == 1) {
                QTimer::singleShot(0, box, [box] { press(box, "OKBtn"); });
            } else {
                QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_Return); });
            }
            ++shown;
        });
        poll.start();
        typeline(*window_, "add pause.add");
        poll.stop();
        QCOMPARE(shown, 3);
        QCOMPARE(titles.first(), QString("Continue Add File?"));
        QVERIFY(onTop);
        QVERIFY(!closeBox);
        QVERIFY(focusKept);
        QCOMPARE(at[0], QPoint(120, 90));
        QCOMPARE(at[1], QPoint(200, 150));
        QCOMPARE(at[2], QPoint(200, 150));
        QVERIFY(results().contains("after the graph\n"));
        QVERIFY(results().endsWith("after the second"));
        QCOMPARE(Main.graphFormState, WindowState::maximized);
        graphs::GraphForm.setState(WindowState::normal);
        // Remembered, written, read back.
        QCOMPARE(Main.caLeft, 200);
        QCOMPARE(Main.caTop, 150);
        savesettings();
        const QString ini = QString::fromLatin1(readbytes(path("home/JexReg.ini")));
        QVERIFY2(ini.contains(QRegularExpression("CATop=150\\s")) && ini.contains(QRegularExpression("CALeft=200\\s")),
                 qPrintable(ini));
        ContAddFileDB.top = ContAddFileDB.left = 0;
        loadsettings();
        QCOMPARE(ContAddFileDB.top, 150);
        QCOMPARE(ContAddFileDB.left, 200);
        // Stop ends the add file.
        const qsizetype afterBefore = results().count("after the graph");
        QPoint next;
        QVERIFY(whendialog(
            [&](QWidget* box) {
                next = box->pos();
                QTest::keyClick(box, Qt::Key_Escape);
            },
            [this] { typeline(*window_, "add pause.add"); }));
        QCOMPARE(next, QPoint(200, 150));
        QCOMPARE(results().count("after the graph"), afterBefore);
        graphs::GraphForm.close();
    }

    void fileErrorOfTheAnnotationEditorIsAWindow() {
        choose("Graph/Annotations");
        QWidget* editor = gui::annotationwindow();
        QVERIFY(editor);
        auto* open = editor->findChild<QAction*>("Open/Annotation");
        QVERIFY(open);
        platform::answerQueue().push_back(path("missing.ann").toStdString());
        open->trigger();
        QVERIFY(platform::answerQueue().empty());
        QWidget* d = shownwindow(graphs::FileErrorDlg);
        QVERIFY(d);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(d->windowTitle(), QString("File Error"));
        QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(d->findChild<QLabel*>("Label1")->text(), "Cannot open file " + path("missing.ann") + ".");
        QCOMPARE(d->findChild<QLabel*>("SvorOp")->text(), QString("Operation cancelled."));
        // Its OK closes it and gives the command box the focus.
        click(d, "OKBtn");
        QVERIFY(!d->isVisible());
        QVERIFY(!graphs::FileErrorDlg.visible);
        QTRY_VERIFY(QApplication::focusWidget() == window_->commandBox() ||
                    QApplication::focusWidget() == window_->commandBox()->lineEdit());
        graphs::AnnGraphFm.Exit1Click();
    }

    void everyWindowShowsTheIcon() {
        const QIcon icon = gui::programicon();
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(32, 32).isNull());
        typeline(*window_, "graph a 1990 2000");
        writetext(path("icon.add"), "text one\n");
        typeline(*window_, "editor icon.add");
        typeline(*window_, "gridty 1990 1992 a");
        QCOMPARE(window_->windowIcon().cacheKey(), icon.cacheKey());
        // The editor and the grid, windows of their own.
        gui::EditorWindow* editor = gui::editorwindow(EditForm);
        QWidget* grid = gui::viewframe(MattyFm);
        for (QWidget* own : {static_cast<QWidget*>(editor), grid}) {
            QVERIFY(own && own->isWindow());
            QCOMPARE(own->windowIcon().cacheKey(), icon.cacheKey());
        }
        // The dialogs too (the program's icon is the application's).
        QCOMPARE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
        // The picture of the area with its windows and a dialog shown without waiting beside
        // them, when pictures are asked for.
        if (qEnvironmentVariableIsSet("JEXW_SNAPSHOTS")) {
            choose("Model/Run Macro Model");
            QWidget* run = shownwindow(RunForm());
            QVERIFY(run);
            run->move(window_->mapToGlobal(QPoint(30, 360)));
            QApplication::processEvents();
            QImage picture = window_->grab().toImage();
            QPainter painter(&picture);
            // (The offscreen platform draws no frames: a caption bar is drawn over the dialog.)
            const QPoint at = window_->mapFromGlobal(run->pos());
            const QRect bar(at.x(), at.y() - 22, run->width(), 22);
            painter.fillRect(bar, run->palette().color(QPalette::Highlight));
            painter.setPen(run->palette().color(QPalette::HighlightedText));
            painter.drawText(bar.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, run->windowTitle());
            painter.drawPixmap(at, run->grab());
            painter.setPen(Qt::black);
            painter.drawRect(bar.united(QRect(at, run->size())).adjusted(0, 0, -1, -1));
            painter.end();
            picture.save(qEnvironmentVariable("JEXW_SNAPSHOTS") + "/jexw-windows.png");
            RunForm().close();
        }
        MattyFm.close();
        window_->menuAction("Window/Close All Editors")->trigger();
        graphs::GraphForm.close();
    }
};

QTEST_MAIN(JexwModelessTest)
#include "jexw_modeless_test.moc"
