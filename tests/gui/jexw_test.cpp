// jexw's windows driven as a person drives them, on the offscreen platform: commands typed
// into the command box, the menus, every kind of control of the dialogs, message boxes,
// Escape during a long loop, the placement kept in the settings file, and the program itself
// (its usage, its version, no display, a scripted run that quits, its pictures).
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include <cfenv>
#include <functional>

#include "gui/helpwindow.h"
#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "gui_test_support.h"
#include "gui/printing.h"
#include "gui/splash.h"
#include "graphs/canvas.h"
#include "graphs/wmf.h"
#include "gui/session.h"
#include "platform/platform.h"
#include "platform/printspool.h"
#include "platform/qt/qt_platform.h"
#include "regress/regress_state.h"
#include "series/series_state.h"
#include "shell/dialogs.h"
#include "forms/form.h"
#include "forms/mainform.h"
#include "shell/settings.h"

namespace {

using guitest::typeline;
using guitest::whendialog;

// The pages of a PDF file: its page objects (not the page tree, "/Type /Pages"); -1 when the
// file is not a PDF.
int pdfpages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("%PDF")) return -1;
    static const QRegularExpression page("/Type\\s*/Page(?!s)");
    return static_cast<int>(QString::fromLatin1(bytes).count(page));
}

// A text job of `n` numbered lines.
platform::PrintJob textjob(int n) {
    platform::PrintJob job;
    job.title = "Listing";
    job.text = true;
    for (int i = 1; i <= n; ++i) job.content += "line " + std::to_string(i) + "\n";
    return job;
}

}  // namespace

class JexwTest : public guitest::SessionTest {
    Q_OBJECT

private slots:
    void initTestCase() { guitest::startsession(dir_, oldCwd_, window_, platform_); }

    void cleanupTestCase() { guitest::endsession(window_, oldCwd_); }

    void commandShowsItsLines() {
        typeline(*window_, "text hello from the box");
        const QString shown = window_->results()->toPlainText();
        QVERIFY2(shown.contains("text hello from the box\nhello from the box"), qPrintable(shown.right(400)));
        QVERIFY(window_->commandBox()->lineEdit()->text().isEmpty());
        // On the screen soon after the command's last line: the figure is reported (the bound
        // is generous for a loaded machine and the sanitizers).
        QTRY_VERIFY_WITH_TIMEOUT(window_->results()->lastLatencyMs() >= 0, 2000);
        qInfo("results painted %.1f ms after the command's last line", window_->results()->lastLatencyMs());
        QVERIFY(window_->results()->lastLatencyMs() < 1000);
        // A loop's lines, each command echoed before its line.
        typeline(*window_, "do { text e%1 } (1-3)");
        QVERIFY2(window_->results()->toPlainText().endsWith(" text e1 \ne1 \n text e2 \ne2 \n text e3 \ne3 "),
                 qPrintable(window_->results()->toPlainText().right(400)));
    }

    void historyAfterThreeCommands() {
        typeline(*window_, "text one");
        typeline(*window_, "text two");
        typeline(*window_, "text three");
        QComboBox* box = window_->commandBox();
        QVERIFY(box->count() >= 3);
        QCOMPARE(box->itemText(0), QString("text three"));
        QCOMPARE(box->itemText(1), QString("text two"));
        QCOMPARE(box->itemText(2), QString("text one"));
        // The same line again moves to the top instead of standing twice.
        typeline(*window_, "text one");
        QCOMPARE(box->itemText(0), QString("text one"));
        QCOMPARE(box->itemText(1), QString("text three"));
        QCOMPARE(box->findText("text one"), 0);
        QCOMPARE(static_cast<std::size_t>(box->count()), Main.history.size());
    }

    void menuDialogs_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("which");
        QTest::newRow("font: edit fields") << "File/Change Font" << 0;
        QTest::newRow("colour: the desktop's colour dialog") << "File/Set Background Color" << 1;
        QTest::newRow("printer: a radio group") << "Graph/Printer setup" << 2;
        QTest::newRow("options: a check box, a closing button") << "Edit/Options" << 3;
        QTest::newRow("folder: a field whose handler acts") << "File/Change Directory" << 4;
        QTest::newRow("regression settings: fields, boxes and a group in one dialog") << "Regression/Settings" << 5;
    }

    void menuDialogs() {
        QFETCH(QString, path);
        QFETCH(int, which);
        QAction* action = window_->menuAction(path);
        QVERIFY2(action, qPrintable(path));
        const WindowFont fontBefore = mainFont;
        const int colorBefore = mainColor;
        const bool completeBefore = autoComplete;
        const int showTBefore = showT;
        const QString sub = QDir(dir_.path()).filePath("elsewhere");
        QDir().mkpath(sub);
        auto setfield = [](QWidget* d, const char* name, const QString& text) {
            auto* edit = d->findChild<QLineEdit*>(name);
            QVERIFY2(edit, name);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        auto click = [](QWidget* d, const char* name) {
            auto* b = d->findChild<QAbstractButton*>(name);
            QVERIFY2(b, name);
            // Where a person clicks: near the left end, on the box of a check box or radio
            // item (a check box only takes clicks on its box and its caption).
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(qMin(8, b->width() / 2), b->height() / 2));
        };
        const bool seen = whendialog(
            [&](QWidget* d) {
                switch (which) {
                    case 0:
                        setfield(d, "FontName", "DejaVu Sans Mono");
                        setfield(d, "FontSize", "11");
                        click(d, "Bold");
                        click(d, "OKBtn");
                        break;
                    case 1: {
                        auto* colours = qobject_cast<QColorDialog*>(d);
                        QVERIFY(colours);
                        colours->setCurrentColor(QColor(255, 0, 0));
                        colours->accept();
                        break;
                    }
                    case 2:
                        click(d, "Orientation_1");
                        click(d, "OKBtn");
                        break;
                    case 3:
                        click(d, "AutoCompleteBox");
                        click(d, "DoneBtn");
                        break;
                    case 4:
                        setfield(d, "ChDirEditBox", sub);
                        click(d, "ChDirOKBtn");
                        break;
                    case 5:
                        setfield(d, "EndTest", "2012");
                        click(d, "cbShowT");
                        click(d, "RadioGroup1_1");
                        click(d, "OKBtn");
                        break;
                }
            },
            [&] { action->trigger(); });
        QVERIFY2(seen, "no dialog");
        QVERIFY(!QApplication::activeModalWidget());
        switch (which) {
            case 0:
                QCOMPARE(QString::fromStdString(mainFont.name), QString("DejaVu Sans Mono"));
                QCOMPARE(mainFont.size, 11);
                QVERIFY(mainFont.bold);
                mainFont = fontBefore;
                break;
            case 1:
                QCOMPARE(mainColor, 255);
                mainColor = colorBefore;
                break;
            case 2:
                QVERIFY(printerOrientation == Orientation::landscape);
                printerOrientation = Orientation::portrait;
                break;
            case 3:
                QCOMPARE(autoComplete, !completeBefore);
                autoComplete = completeBefore;
                break;
            case 4:
                QCOMPARE(QDir::currentPath(), QDir(sub).canonicalPath());
                QVERIFY(window_->results()->toPlainText().contains("elsewhere"));
                QDir::setCurrent(dir_.path());
                break;
            case 5:
                QCOMPARE(testEnd, 2012.0f);
                QCOMPARE(showT, showTBefore ? 0 : 1);
                QCOMPARE(normalityTest, 'y');
                showT = showTBefore;
                normalityTest = 'n';
                break;
        }
        window_->results()->applySettings();
    }

    void toolBarButtons() {
        // Every button of the tool bar's row of the menu tree is there; the CmdBtn moves the
        // command box below the window area and back.
        auto* bar = window_->findChild<QToolBar*>("SpeedBar");
        QVERIFY(bar && bar->isVisible());
        QAction* cmd = window_->findChild<QAction*>("CmdBtn");
        QVERIFY(cmd && cmd->isCheckable() && !cmd->isChecked());
        QWidget* panel = window_->findChild<QWidget*>("Panel1");
        QVERIFY(panel->y() < window_->results()->mapTo(window_, QPoint(0, 0)).y());
        for (const char* name : {"FileOpenBtn", "SpeedButton3", "SpeedButton4", "SpeedButton5", "SpeedButton6",
                                 "SpeedButton1", "SpeedButton2", "Load"})
            QVERIFY2(window_->findChild<QAction*>(name), name);
        cmd->trigger();
        QVERIFY(Main.panelTop && cmd->isChecked());
        QApplication::processEvents();
        QVERIFY(panel->y() > window_->results()->mapTo(window_, QPoint(0, 0)).y());
        cmd->trigger();
        QVERIFY(!Main.panelTop);
    }

    void editItemsAndTheDesktopClipboard() {
        QLineEdit* edit = window_->commandBox()->lineEdit();
        edit->setFocus();
        QApplication::setActiveWindow(window_);
        QTest::keyClicks(edit, "text copied");
        edit->setSelection(5, 6);  // "copied"
        QVERIFY(edit->hasFocus());
        window_->menuAction("Edit/Copy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("copied"));
        edit->setText("text ");
        edit->setCursorPosition(5);
        QGuiApplication::clipboard()->setText("pasted from the desktop");
        window_->menuAction("Edit/Paste")->trigger();
        QCOMPARE(edit->text(), QString("text pasted from the desktop"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(window_->results()->toPlainText().endsWith("text pasted from the desktop\npasted from the desktop"));
        // The results window's selection, when it has the focus.
        window_->results()->setFocus();
        window_->results()->selectAll();
        window_->menuAction("Edit/Copy")->trigger();
        const QString all = window_->results()->toPlainText();
        QCOMPARE(QGuiApplication::clipboard()->text(), all.left(16383));
        edit->setFocus();
    }

    void fileDialogsAreFileDialogs() {
        std::string name;
        bool chosen = false;
        QVERIFY(whendialog(
            [](QWidget* d) {
                auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(edit);
                edit->setText("saved.add");
                QTest::keyClick(edit, Qt::Key_Return);
            },
            [&] { chosen = filedialog("Save Graph", "graph.svg", name, FileDialogKind::save); }));
        QVERIFY(chosen);
        QCOMPARE(QFileInfo(QString::fromStdString(name)).fileName(), QString("saved.add"));
        // Cancel: no name.
        name.clear();
        QVERIFY(whendialog([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); },
                           [&] { chosen = filedialog("Open", "", name); }));
        QVERIFY(!chosen);
        QVERIFY(name.empty());
    }

    void everyMenuDialogOpensAndCloses_data() {
        QTest::addColumn<QString>("path");
        for (const char* path : {"Bank/Assign Data Banks", "Graph/Settings", "Graph/Font", "Regression/Settings",
                                 "Model/Run Macro Model", "Model/Run OryBuild and compile model",
                                 "Model/Tables - Configure and Run", "Help/About", "File/Change Font"})
            QTest::newRow(path) << QString(path);
    }

    void everyMenuDialogOpensAndCloses() {
        // Each dialog drawn (from its model, or its console form for one with a component of
        // its own), shown with a caption, and closed by Escape as Cancel or Leave: a modal
        // one until the item's handler has returned, a window shown without waiting after.
        QFETCH(QString, path);
        const QList<QPointer<QWidget>> before = guitest::shownwindows();
        QAction* action = window_->menuAction(path);
        QVERIFY2(action, qPrintable(path));
        QStringList titles;
        int controls = 0;
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d || !d->isVisible()) return;
            if (titles.isEmpty()) controls = static_cast<int>(d->findChildren<QWidget*>().size());
            titles << d->windowTitle();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        closer.start();
        action->trigger();
        closer.stop();
        if (QWidget* d = guitest::newwindow(before)) {
            // (After the boxes its showing brought up, such as a missing file's.)
            if (titles.isEmpty()) controls = static_cast<int>(d->findChildren<QWidget*>().size());
            titles << d->windowTitle();
            QTest::keyClick(d, Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        }
        QVERIFY2(!titles.isEmpty(), qPrintable(path));
        QVERIFY(!titles.first().isEmpty());
        QVERIFY(controls > 1);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!window_->busy());
    }

    void cancelLeavesTheModel() {
        const int before = mainColor;
        QVERIFY(whendialog(
            [](QWidget* d) {
                auto* colours = qobject_cast<QColorDialog*>(d);
                QVERIFY(colours);
                colours->setCurrentColor(QColor(1, 2, 3));
                QTest::keyClick(d, Qt::Key_Escape);
            },
            [&] { window_->menuAction("File/Set Background Color")->trigger(); }));
        QCOMPARE(mainColor, before);
    }

    void queuedAnswersGoToTheModel() {
        // As jex takes them: the form's answers applied to its model, no window shown.
        const int before = mainColor;
        platform::answerQueue() = {"Color=4660", "OK"};
        bool shown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || QApplication::activeModalWidget(); });
        watch.start(1);
        window_->menuAction("File/Set Background Color")->trigger();
        QVERIFY(!shown);
        QCOMPARE(mainColor, 4660);
        QVERIFY(platform::answerQueue().empty());
        mainColor = before;
        // Boxes: a queued word, and a word that fits no button, which takes the default.
        platform::answerQueue() = {"cancel", "maybe", "no"};
        QVERIFY(platform_.messageBox("Go on?", "Jex Message", platform::Buttons::OkCancel) == platform::Answer::Cancel);
        QVERIFY(platform_.messageBox("Go on?", "Jex Message", platform::Buttons::OkCancel) == platform::Answer::Ok);
        QVERIFY(platform_.messageBox("Store?", "Jex Message", platform::Buttons::YesNoCancel) == platform::Answer::No);
        platform::answerQueue() = {"2"};
        QCOMPARE(platform_.choose("Next?", "Step", {"Step", "Continue", "Cancel"}, 0), 1);
        // Nobody to answer: the defaults.
        platform_.setShowDialogs(false);
        QVERIFY(platform_.messageBox("Store?", "Jex Message", platform::Buttons::YesNo) == platform::Answer::Yes);
        QCOMPARE(platform_.choose("Next?", "Step", {"Step", "Continue", "Cancel"}, 2), 2);
        std::string text;
        QVERIFY(!platform_.askText("Name", "Jex", text));
        platform_.setShowDialogs(true);
    }

    void messageBoxAnswered() {
        platform::Answer got = platform::Answer::Ok;
        QString title, text;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                QVERIFY(box);
                title = box->windowTitle();
                text = box->text();
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            },
            [&] { got = platform_.messageBox("Replace the bank?", "Jex Warning", platform::Buttons::YesNoCancel); }));
        QCOMPARE(title, QString("Jex Warning"));
        QCOMPARE(text, QString("Replace the bank?"));
        QVERIFY(got == platform::Answer::No);
        // Choices as buttons.
        int chosen = -1;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == "Continue") QTest::mouseClick(b, Qt::LeftButton);
            },
            [&] { chosen = platform_.choose("Next?", "Step", {"Step", "Continue", "Cancel"}, 0); }));
        QCOMPARE(chosen, 1);
    }

    void escapeStopsALongLoop() {
        // A million commands, two lines each: far longer than the test waits.
        const int total = 1000000;
        QElapsedTimer clock;
        QTimer::singleShot(300, window_, [this] { QTest::keyClick(window_->results(), Qt::Key_Escape); });
        // The window's own code may raise the processor's floating-point flags while the
        // command runs (as painting does): the command must not take them for its own.
        QTimer::singleShot(100, window_, [] { std::feraiseexcept(FE_DIVBYZERO | FE_INVALID); });
        // Lines show while the loop runs: the results window holds some before Escape.
        int seenWhileRunning = 0;
        QTimer::singleShot(250, window_, [&] { seenWhileRunning = window_->results()->blockCount(); });
        const int before = window_->results()->blockCount();
        clock.start();
        typeline(*window_, "do { do { text e%1 } (1-1000) } (1-1000)");
        const qint64 ms = clock.elapsed();
        const int lines = window_->results()->blockCount() - before;
        QVERIFY2(seenWhileRunning > before, qPrintable(QString::number(seenWhileRunning)));
        QVERIFY2(lines < total, qPrintable(QString("%1 lines").arg(lines)));
        QVERIFY2(ms < 20000, qPrintable(QString("%1 ms").arg(ms)));
        QVERIFY(!window_->busy());
        qInfo("Escape stopped the loop after %d lines, %lld ms", lines, static_cast<long long>(ms));
        QVERIFY(!window_->results()->toPlainText().contains("Arithmetic error"));
        // The window takes commands again.
        typeline(*window_, "text after the loop");
        QVERIFY(window_->results()->toPlainText().endsWith("after the loop"));
    }

    void placementSavedAndRestored() {
        // The work area is the screen's.
        QCOMPARE(gui::workarea(), QGuiApplication::primaryScreen()->availableGeometry());
        // The outer frame is kept and comes back exactly, session after session.
        window_->showNormal();
        window_->move(37, 41);
        window_->resize(611, 433);
        const QRect frame = window_->frameGeometry();
        QVERIFY(frame.size() != window_->size());
        for (int session = 0; session < 3; ++session) {
            window_->rememberPlacement();
            savesettings();
            QFile ini(dir_.path() + "/home/JexReg.ini");
            QVERIFY(ini.open(QIODevice::ReadOnly));
            const QString text = QString::fromLatin1(ini.readAll());
            const QString placement = text.mid(text.indexOf("[Placement]"), 60);
            QVERIFY2(placement.startsWith(QString("[Placement]\nWidth=%1\nHeight=%2\nTop=%3\nLeft=%4\n")
                                              .arg(frame.width())
                                              .arg(frame.height())
                                              .arg(frame.y())
                                              .arg(frame.x())),
                     qPrintable(placement));
            Main.bounds = Bounds{};
            loadsettings();
            gui::MainWindow other;
            other.restorePlacement();
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            QCOMPARE(other.frameGeometry(), frame);
            other.rememberPlacement();
            QCOMPARE(QRect(Main.bounds.left, Main.bounds.top, Main.bounds.width, Main.bounds.height), frame);
        }
    }

    void resultsInBlocks() {
        // 100,000 lines appended and shown: the figure is reported; the bound is generous for
        // a loaded machine and the sanitizers.
        gui::ResultsView view;
        view.resize(600, 400);
        view.show();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 100000; ++i) view.append("line " + std::to_string(i) + " of the results, with some width");
        view.flush();
        view.repaint();
        const qint64 ms = clock.elapsed();
        qInfo("100000 lines appended and painted in %lld ms", static_cast<long long>(ms));
        QCOMPARE(view.blockCount(), 100000);
        QCOMPARE(view.document()->lastBlock().text(), QString("line 99999 of the results, with some width"));
        QVERIFY(ms < 10000);
    }

    void helpWindowShowsThePages() {
        Main.helpFilePath = JEX_HELP_DIR "/index.html";
        window_->menuAction("Help/Contents")->trigger();
        gui::HelpWindow* help = gui::helpwindow();
        QVERIFY(help->isVisible());
        QVERIFY(help->browser()->source().toLocalFile().endsWith("/index.html"));
        QVERIFY(!help->browser()->toPlainText().trimmed().isEmpty());
        // F1 is the command reference.
        // F1 in the main window, as a person presses it there.
        QApplication::setActiveWindow(window_);
        QTest::keyClick(window_->commandBox()->lineEdit(), Qt::Key_F1);
        QVERIFY2(help->browser()->source().toLocalFile().endsWith("source/referencemanual.html"),
                 qPrintable(help->browser()->source().toString()));
        help->close();
    }

    void programWithoutDisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        auto run = [&](const QString& program, const QStringList& args, int& code) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, args);
            if (!p.waitForFinished(30000)) return QString("(no end)");
            code = p.exitCode();
            return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        };
        int code = -1;
        const QString none = run(JEXW_BINARY, {}, code);
        QCOMPARE(code, 1);
        QVERIFY2(none.contains("needs a display") && none.contains("jex runs in a terminal"), qPrintable(none));
        int jexCode = -1;
        const QString version = run(JEXW_BINARY, {"--version"}, code);
        QCOMPARE(code, 0);
        QCOMPARE(version, run(JEX_BINARY, {"--version"}, jexCode));
        const QString usage = run(JEXW_BINARY, {"--help"}, code);
        QCOMPARE(code, 0);
        QVERIFY(usage.startsWith("Usage: jexw [addfile]"));
    }

    void scriptedRunQuitsAndDrawsPictures() {
        QTemporaryDir run;
        QVERIFY(run.isValid());
        QDir(run.path()).mkpath("home");
        QFile add(run.path() + "/run.add");
        QVERIFY(add.open(QIODevice::WriteOnly));
        add.write("text scripted run\nquit\n");
        add.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("JEX_HOME", run.path() + "/home");
        env.insert("JEXW_SNAPSHOTS", run.path() + "/shots");
        env.insert("JEXW_REPORT_START", "1");
        env.remove("JEX_ANSWERS");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(run.path());
        QElapsedTimer clock;
        clock.start();
        p.start(JEXW_BINARY, {"run.add"});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 0);
        qInfo("jexw ran the add file and quit in %lld ms; %s", static_cast<long long>(clock.elapsed()),
              qPrintable(err.trimmed()));
        QVERIFY2(err.contains("first paint"), qPrintable(err));
        // The splash form was painted at start and closed before the main window's first paint.
        QVERIFY2(err.contains("splash shown") && err.indexOf("splash shown") < err.indexOf("first paint"),
                 qPrintable(err));
        QVERIFY(!QDir(run.path() + "/shots").entryList({"SplashForm-*.png"}).isEmpty());
        // The end of the run wrote the settings file; the window drew itself.
        QVERIFY(QFile::exists(run.path() + "/home/JexReg.ini"));
        const QStringList shots = QDir(run.path() + "/shots").entryList({"Jex_7.415-*.png"});
        QVERIFY2(!shots.isEmpty(), qPrintable(QDir(run.path() + "/shots").entryList().join(",")));
        QImage picture(run.path() + "/shots/" + shots.last());
        QVERIFY(picture.width() > 100 && picture.height() > 100);
    }

    void printJobsGoThroughThePrintDialog() {
        // The lines a page holds, on the printer the dialog sets up by default: an A4 or Letter
        // page in 10-point type holds between 40 and 120 of them.
        QPrinter probe(QPrinter::HighResolution);
        probe.setOutputFormat(QPrinter::PdfFormat);
        const int perPage = gui::linesperpage(probe);
        QVERIFY2(perPage >= 40 && perPage <= 120, qPrintable(QString::number(perPage)));
        // A job painted into a PDF file: its pages.
        auto printed = [&](const platform::PrintJob& job, const QString& file) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path(file));
            printer.setPageOrientation(job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            return gui::paintjob(printer, job) ? pdfpages(path(file)) : -1;
        };
        platform::PrintJob feeds;
        feeds.title = "Pages";
        feeds.text = true;
        feeds.content = "first\fsecond\f\ffourth\f";
        QCOMPARE(printed(textjob(perPage), "one.pdf"), 1);
        QCOMPARE(printed(textjob(perPage + 1), "two.pdf"), 2);
        QCOMPARE(printed(textjob(2 * perPage + 1), "three.pdf"), 3);
        QCOMPARE(printed(feeds, "feeds.pdf"), 4);

        // A graph: a metafile drawn on one page; an empty picture makes a smaller file.
        graphs::Canvas canvas(1500, 1125);
        canvas.setPen(0x0000FF, 3, 0);
        canvas.rectangle(100, 100, 1400, 1000);
        for (int x = 100; x < 1400; x += 20) {
            canvas.moveTo(x, 1000);
            canvas.lineTo(x + 10, 1000 - (x * 7) % 900);
        }
        canvas.textOut(200, 50, "Output and prices");
        graphs::Metafile picture{1500, 1125, canvas.takeRecords()};
        const std::vector<std::uint8_t> wmf = graphs::writewmf(picture);
        platform::PrintJob graph;
        graph.title = "Untitled Graph";
        graph.pageWidth = 1500;
        graph.pageHeight = 1125;
        graph.landscape = true;
        graph.content.assign(wmf.begin(), wmf.end());
        QCOMPARE(printed(graph, "graph.pdf"), 1);
        platform::PrintJob blankGraph = graph;
        const std::vector<std::uint8_t> blank = graphs::writewmf(graphs::Metafile{1500, 1125, {}});
        blankGraph.content.assign(blank.begin(), blank.end());
        QCOMPARE(printed(blankGraph, "blank.pdf"), 1);
        QVERIFY(QFileInfo(path("graph.pdf")).size() > QFileInfo(path("blank.pdf")).size() + 500);

        // Through the print dialog: printed to a PDF file chosen there.
        std::string where;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* printers = d->findChild<QComboBox*>("printers");
                auto* file = d->findChild<QLineEdit*>("filename");
                QVERIFY(printers && file);
                printers->setCurrentIndex(printers->count() - 1);  // Print to File (PDF)
                file->setText(path("dialog.pdf"));
                QMetaObject::invokeMethod(d, "accept");
            },
            [&] { where = platform::spoolPrintJob(textjob(perPage + 1)); }));
        QCOMPARE(QString::fromStdString(where), QFileInfo(path("dialog.pdf")).absoluteFilePath());
        QCOMPARE(pdfpages(path("dialog.pdf")), 2);
        QVERIFY(window_->statusBar()->currentMessage().startsWith("[Print: Listing] "));

        // Cancelled: nothing printed, nothing spooled; the dialog (the main window's) gives
        // the keyboard back to the window that had it, as an editor's Print needs.
        QLineEdit asker;
        asker.show();
        QApplication::setActiveWindow(&asker);
        asker.setFocus();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&asker));
        const QStringList before = QDir(dir_.path()).entryList({"jexprint*"});
        QVERIFY(whendialog([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); },
                           [&] { where = platform::spoolPrintJob(textjob(3)); }));
        QCOMPARE(where, std::string("-"));
        QCOMPARE(QDir(dir_.path()).entryList({"jexprint*"}), before);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&asker));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&asker));
        asker.close();

        // While answers are queued the print takes none of them (as jex's takes none): the
        // spool keeps the job, and the next answer is left for what asks next.
        platform::answerQueue() = {"next.pdf"};
        const std::string kept = platform::spoolPrintJob(graph);
        QVERIFY2(QString::fromStdString(kept).startsWith("jexprint"), kept.c_str());
        QVERIFY(QFile::exists(path(QString::fromStdString(kept))));
        QCOMPARE(platform::answerQueue().size(), std::size_t(1));
        platform::answerQueue().clear();

        // A metafile our reader refuses is kept by the spool.
        graph.content = "not a metafile";
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* printers = d->findChild<QComboBox*>("printers");
                printers->setCurrentIndex(printers->count() - 1);
                d->findChild<QLineEdit*>("filename")->setText(path("bad.pdf"));
                QMetaObject::invokeMethod(d, "accept");
            },
            [&] { where = platform::spoolPrintJob(graph); }));
        QVERIFY2(QString::fromStdString(where).startsWith("jexprint"), where.c_str());
    }

    void splashFormClosesOnAKeyOrAPressOnThePicture() {
        gui::SplashForm splash(JEXW_PICTURE);
        splash.showAtOnce();
        QVERIFY(splash.isVisible());
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        // Centred on the screen, white, the picture drawn above the line about the maker.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY((splash.geometry().center() - centre).manhattanLength() <= 2);
        const QImage shot = splash.grab().toImage();
        QCOMPARE(shot.pixelColor(1, 1), QColor(Qt::white));
        const QRect image = splash.image()->geometry();
        int drawn = 0;
        for (int y = image.top(); y <= image.bottom(); ++y)
            for (int x = image.left(); x <= image.right(); ++x)
                if (shot.pixelColor(x, y) != QColor(Qt::white)) ++drawn;
        QVERIFY2(drawn > 1000, qPrintable(QString::number(drawn)));
        QVERIFY(splash.label()->geometry().top() >= image.bottom());
        QVERIFY(!splash.label()->text().isEmpty());
        QTest::keyClick(&splash, Qt::Key_A);
        QVERIFY(!splash.isVisible());
        // A press on the line leaves it; one on the picture closes it.
        splash.showAtOnce();
        QTest::mouseClick(splash.label(), Qt::LeftButton);
        QVERIFY(splash.isVisible());
        QTest::mouseClick(splash.image(), Qt::LeftButton);
        QVERIFY(!splash.isVisible());
    }

    // Last: it ends the session.
    void closingWhileACommandRunsActsAsEscapeThenShutsDown() {
        QTimer::singleShot(300, window_, [this] { window_->close(); });
        const int before = window_->results()->blockCount();
        QElapsedTimer clock;
        clock.start();
        typeline(*window_, "do { do { text c%1 } (1-1000) } (1-1000)");
        QVERIFY(window_->results()->blockCount() - before < 2000000);
        QVERIFY(clock.elapsed() < 20000);
        // The window closes when the command has stopped, through the shut-down: the history
        // file holds the line, newest first.
        QTRY_VERIFY_WITH_TIMEOUT(window_->ended(), 5000);
        QVERIFY(!window_->isVisible());
        QFile hist(dir_.path() + "/home/HIST.DAT");
        QVERIFY(hist.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(hist.readLine()).trimmed(), QString("do { do { text c%1 } (1-1000) } (1-1000)"));
    }
};

QTEST_MAIN(JexwTest)
#include "jexw_test.moc"
