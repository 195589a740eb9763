// jexw's editor windows driven as a person drives them, on the offscreen platform: a file
// opened by the editor command, lines typed into its window and run with F9, F10 and F11
// through the command road, the save question answered three ways with the file's bytes
// checked, the Window menu listing the editors, find and replace through their dialogs, the
// editor's own handlers showing in the window, the bytes of every kind of file kept, the
// reload of a file changed outside, the placement kept in the settings file, and the time a
// file of 100,000 lines takes to open and a keystroke to show.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <QApplication>
#include <QColorDialog>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/editorwindows.h"
#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "gui_test_support.h"
#include "gui/session.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "forms/mainform.h"
#include "forms/recentfiles.h"
#include "graphs/graph_windows.h"
#include "shell/settings.h"
#include "views/editor.h"

namespace {

using guitest::typeline;
using guitest::whendialog;

QByteArray filebytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "(none)";
    return f.readAll();
}

void writefile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

using guitest::click;

void setfield(QWidget* dialog, const char* name, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(name);
    QVERIFY2(edit, name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

std::string bytesof(const TEditForm& form) { return form.Editor.bytes(); }

}  // namespace

class EditorWindowsTest : public guitest::SessionTest {
    Q_OBJECT

private:
    // The editor command typed into the command box; the window it opened or brought forward.
    gui::EditorWindow* openeditor(const QString& name) {
        typecommand("editor " + name);
        gui::EditorWindow* w = gui::editorwindow(EditForm);
        if (w) focus(w);
        return w;
    }

    // The person clicks into the editor's window: it is the active window, its text has the
    // keyboard.
    static void focus(gui::EditorWindow* w) {
        QApplication::setActiveWindow(w);
        w->text()->setFocus();
    }
    // The editor windows on the screen.
    static int editorsshown() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<gui::EditorWindow*>(w) && w->isVisible()) ++n;
        return n;
    }

    // The selection placed as a person places it: a click at one end, a click with Shift
    // at the other (positions are the text's bytes).
    static void place(gui::EditorWindow* w, std::size_t anchor, std::size_t caret) {
        gui::EditorText* t = w->text();
        t->scrollTo(anchor);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->pointOf(anchor));
        t->scrollTo(caret);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ShiftModifier, t->pointOf(caret));
    }

    QString results() const { return window_->results()->toPlainText(); }
    // A line typed into the command box, the main window made active first (as the click into
    // it does).
    void typecommand(const QString& line) {
        QApplication::setActiveWindow(window_);
        typeline(*window_, line);
    }

private slots:
    void initTestCase() {
        guitest::startsession(dir_, oldCwd_, window_, platform_);
        // The main window where the settings put it without a file: the left half of the work
        // area at full height.
        const QRect area = gui::workarea();
        window_->setGeometry(area.left(), area.top(), area.width() / 2, area.height());
        QApplication::setActiveWindow(window_);
        QApplication::processEvents();
    }

    void cleanup() {
        // Each test leaves no editor open (unsaved text dropped unasked).
        discardeditors();
        QApplication::processEvents();
    }

    void cleanupTestCase() { guitest::endsession(window_, oldCwd_); }

    void typedLineRunsWithF9() {
        gui::EditorWindow* w = openeditor("run1.add");
        QVERIFY(w);
        // A window of the desktop of its own, beside the main window (no window holds it),
        // where the editors' placement says: without settings, the right half of the work area
        // at full height.
        QVERIFY(w->isVisible());
        QVERIFY(w->isWindow());
        QCOMPARE(w->parentWidget(), nullptr);
        QCOMPARE(w->windowTitle(), QFileInfo(path("run1.add")).absoluteFilePath());
        const QRect area = gui::workarea();
        QCOMPARE(w->frameGeometry(), QRect(area.left() + area.width() / 2, area.top(), area.width() - area.width() / 2,
                                           area.height()));
        QTest::keyClicks(w->text(), "text hello from the editor");
        QCOMPARE(bytesof(w->form()), std::string("text hello from the editor"));
        QVERIFY(w->form().Editor.modified());
        QVERIFY(w->form().runEnabled);
        QTest::keyClick(w->text(), Qt::Key_F9);
        // Saved without a question (the file has a name), then run as the add command typed
        // into the command box: echoed, kept in the history, its lines in the results.
        QCOMPARE(filebytes(path("run1.add")), QByteArray("text hello from the editor"));
        QVERIFY(!w->form().Editor.modified());
        const QString full = QFileInfo(path("run1.add")).absoluteFilePath();
        const QString line = window_->commandBox()->itemText(0);
        QVERIFY2(line.startsWith("add ") && line.contains(full), qPrintable(line));
        QVERIFY2(results().contains(line + "\n"), qPrintable(results().right(300)));
        QVERIFY(results().endsWith("hello from the editor"));
        QVERIFY(!window_->busy());
        // The caret where it was, the focus back in the text.
        QCOMPARE(w->form().Editor.selStart(), w->form().Editor.size());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->text()));
    }

    void untitledWindowAsksForAName() {
        // The main window's Editor item: an untitled window; F9 asks for a name first, and a
        // cancelled dialog runs nothing.
        const int before = editorsshown();
        window_->menuAction("Editor")->trigger();
        gui::EditorWindow* w = gui::editorwindow(EditForm);
        QVERIFY(w);
        QCOMPARE(editorsshown(), before + 1);
        QCOMPARE(w->form().PathName, std::string("Untitled"));
        focus(w);
        QTest::keyClicks(w->text(), "text named at last");
        const QString shown = results();
        QVERIFY(whendialog([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); },
                           [&] { QTest::keyClick(w->text(), Qt::Key_F9); }));
        QCOMPARE(results(), shown);
        QVERIFY(w->form().Editor.modified());
        focus(w);
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(edit);
                edit->setText(path("named.add"));
                QTest::keyClick(edit, Qt::Key_Return);
            },
            [&] { QTest::keyClick(w->text(), Qt::Key_F9); }));
        QCOMPARE(filebytes(path("named.add")), QByteArray("text named at last"));
        QVERIFY(results().endsWith("named at last"));
        QCOMPARE(w->windowTitle(), QFileInfo(path("named.add")).absoluteFilePath());
    }

    void selectionAndCursorRuns_data() {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("caret");
        // "text one\ntext two\ntext three\n": line 2 starts at 9, line 3 at 18.
        QTest::newRow("F10: the second line") << 9 << 18 << int(Qt::Key_F10) << "two" << 9;
        QTest::newRow("F10: a part of a line without its break") << 18 << 25 << int(Qt::Key_F10) << "th" << 18;
        QTest::newRow("F10: nothing selected runs nothing") << 5 << 5 << int(Qt::Key_F10) << "" << 5;
        // Run to Cursor leaves the caret where its selection began: the start of the text.
        QTest::newRow("F11: the lines above and the caret's line up to it")
            << 25 << 25 << int(Qt::Key_F11) << "one\ntwo\nth" << 0;
        QTest::newRow("F11: at the start runs nothing") << 0 << 0 << int(Qt::Key_F11) << "" << 0;
    }

    void selectionAndCursorRuns() {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(int, key);
        const auto from = static_cast<std::size_t>(anchor), to = static_cast<std::size_t>(position);
        QFETCH(QString, shown);
        QFETCH(int, caret);
        writefile(path("lines.add"), "text one\ntext two\ntext three\n");
        gui::EditorWindow* w = openeditor("lines.add");
        QVERIFY(w);
        place(w, from, to);
        QCOMPARE(w->form().Editor.selStart(), std::min(from, to));
        QCOMPARE(w->form().Editor.selLength(), static_cast<std::size_t>(std::abs(position - anchor)));
        typecommand("text marker");
        // The command box has the keyboard after its command: the person goes back to the editor.
        QCOMPARE(QApplication::focusWidget(), window_->commandBox());
        focus(w);
        QTest::keyClick(w->text(), static_cast<Qt::Key>(key));
        // The lines ran without being echoed; the caret is back where the selection began,
        // in the text and in the window.
        const QString after = results().mid(results().lastIndexOf("marker") + 6);
        QCOMPARE(after.trimmed(), shown);
        QVERIFY(!after.contains("text "));
        QCOMPARE(w->form().Editor.selStart(), static_cast<std::size_t>(caret));
        QCOMPARE(w->form().Editor.selLength(), std::size_t(0));
        QCOMPARE(w->text()->caret(), static_cast<std::size_t>(caret));
        QCOMPARE(w->text()->anchor(), w->text()->caret());
        // The command box reads a typed line as before.
        typeline(*window_, "text again");
        QVERIFY(results().endsWith("text again\nagain"));
    }

    void keysMoveAndEditAsTheFileIsMade_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("a CR LF break is one step right") << QByteArray("ab\r\ncd") << 2 << "Right" << QByteArray("ab\r\ncd") << 4;
        QTest::newRow("and one step left") << QByteArray("ab\r\ncd") << 4 << "Left" << QByteArray("ab\r\ncd") << 2;
        QTest::newRow("Backspace at a line's start takes the whole break")
            << QByteArray("ab\r\ncd") << 4 << "Backspace" << QByteArray("abcd") << 2;
        QTest::newRow("Delete at a line's end takes the whole break")
            << QByteArray("ab\r\ncd") << 2 << "Delete" << QByteArray("abcd") << 2;
        QTest::newRow("Enter breaks a line the file's way")
            << QByteArray("ab\r\ncd") << 1 << "Return" << QByteArray("a\r\nb\r\ncd") << 3;
        QTest::newRow("a lone CR ends a line") << QByteArray("ab\rcd") << 1 << "Down" << QByteArray("ab\rcd") << 4;
        QTest::newRow("Up and Down keep the column") << QByteArray("abcd\nx\nabcd") << 3 << "Down,Down"
                                                     << QByteArray("abcd\nx\nabcd") << 10;
        QTest::newRow("a UTF-8 character is one step") << QByteArray("\xc3\xa9t\xc3\xa9") << 0 << "Right,Right"
                                                       << QByteArray("\xc3\xa9t\xc3\xa9") << 3;
        QTest::newRow("Backspace takes a whole UTF-8 character")
            << QByteArray("\xc3\xa9t\xc3\xa9") << 5 << "Backspace" << QByteArray("\xc3\xa9t") << 3;
        QTest::newRow("Latin-1 bytes one by one") << QByteArray("\xe9t\xe9") << 3 << "Backspace,Left"
                                                  << QByteArray("\xe9t") << 1;
        QTest::newRow("End and Home") << QByteArray("  abc\nx") << 3 << "End" << QByteArray("  abc\nx") << 5;
        QTest::newRow("Home") << QByteArray("  abc\nx") << 3 << "Home" << QByteArray("  abc\nx") << 0;
        QTest::newRow("Shift selects, typing replaces") << QByteArray("abc") << 0 << "Shift+Right,Shift+Right,X"
                                                        << QByteArray("Xc") << 1;
        QTest::newRow("Ctrl+Right to the next word") << QByteArray("gdp = 1.5\n") << 0 << "Ctrl+Right"
                                                     << QByteArray("gdp = 1.5\n") << 6;
        QTest::newRow("Tab types a tab") << QByteArray("ab") << 1 << "Tab" << QByteArray("a\tb") << 2;
        QTest::newRow("Ctrl+End") << QByteArray("a\nb\nc") << 0 << "Ctrl+End" << QByteArray("a\nb\nc") << 5;
        QTest::newRow("typed letters beyond ASCII in a Latin-1 file")
            << QByteArray("\xe9") << 1 << QString::fromUtf8("\xc3\xa8") << QByteArray("\xe9\xe8") << 2;
    }

    void keysMoveAndEditAsTheFileIsMade() {
        QFETCH(QByteArray, file);
        QFETCH(int, caret);
        QFETCH(QString, keys);
        QFETCH(QByteArray, after);
        QFETCH(int, caretAfter);
        writefile(path("keys.add"), file);
        gui::EditorWindow* w = openeditor("keys.add");
        QVERIFY(w);
        w->text()->setSelection(static_cast<std::size_t>(caret), static_cast<std::size_t>(caret));
        const struct {
            const char* name;
            Qt::Key key;
        } named[] = {{"Right", Qt::Key_Right},         {"Left", Qt::Key_Left},     {"Up", Qt::Key_Up},
                     {"Down", Qt::Key_Down},           {"Home", Qt::Key_Home},     {"End", Qt::Key_End},
                     {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete}, {"Return", Qt::Key_Return},
                     {"Tab", Qt::Key_Tab}};
        for (QString k : keys.split(QLatin1Char(','))) {
            Qt::KeyboardModifiers mods;
            if (k.startsWith("Shift+")) mods |= Qt::ShiftModifier, k = k.mid(6);
            if (k.startsWith("Ctrl+")) mods |= Qt::ControlModifier, k = k.mid(5);
            bool found = false;
            for (const auto& n : named)
                if (k == n.name) {
                    QTest::keyClick(w->text(), n.key, mods);
                    found = true;
                }
            // A letter beyond ASCII as a keyboard sends it: a key event with its text.
            if (!found) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, k);
                QApplication::sendEvent(w->text(), &press);
            }
        }
        QCOMPARE(QByteArray::fromStdString(bytesof(w->form())), after);
        QCOMPARE(w->text()->caret(), static_cast<std::size_t>(caretAfter));
        QCOMPARE(w->form().Editor.selEnd(), static_cast<std::size_t>(caretAfter));
    }

    void fontAndBackgroundOfTheSettings() {
        // The editors' font and colours of the settings, and the window's own Font and
        // Background items, which set them for the editors opened later.
        const WindowFont fontBefore = editorFont;
        const int colorBefore = editorColor;
        editorFont = WindowFont{"DejaVu Sans Mono", 12, 0x0000ff, 0};  // red letters
        editorColor = 0x00ff00;                                          // on green
        writefile(path("look.add"), "MMMMMMMM\nMMMMMMMM\n");
        gui::EditorWindow* w = openeditor("look.add");
        QVERIFY(w);
        auto count = [&](const QColor& c) {
            const QImage shot = w->text()->viewport()->grab().toImage();
            int n = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixelColor(x, y) == c) ++n;
            return n;
        };
        const QImage shot = w->text()->viewport()->grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() - 3, shot.height() - 3), QColor(0, 255, 0));
        QVERIFY2(count(QColor(255, 0, 0)) > 20, "no letters in red");
        const int lineHeight = w->text()->pointOf(w->form().Editor.lineStart(1)).y() - w->text()->pointOf(0).y();
        QVERIFY(whendialog(
            [](QWidget* d) {
                // The desktop's colour dialog.
                auto* colours = qobject_cast<QColorDialog*>(d);
                QVERIFY(colours);
                colours->setCurrentColor(QColor(0, 0, 255));
                colours->accept();
            },
            [&] { w->menuAction("File/Background")->trigger(); }));
        QCOMPARE(editorColor, 0xff0000);
        QVERIFY(count(QColor(0, 0, 255)) > shot.width() * shot.height() / 2);
        QVERIFY(whendialog(
            [](QWidget* d) {
                setfield(d, "FontSize", "24");
                click(d, "OKBtn");
            },
            [&] { w->menuAction("File/Font")->trigger(); }));
        QCOMPARE(editorFont.size, 24);
        QVERIFY(w->text()->pointOf(w->form().Editor.lineStart(1)).y() - w->text()->pointOf(0).y() > lineHeight);
        QVERIFY(!w->form().Editor.modified());
        editorFont = fontBefore;
        editorColor = colorBefore;
    }

    void escapeStopsAnEditorRun() {
        // A selection that would print two million lines, run with F10: the window is busy
        // while it runs, shows lines as they come, and Escape stops it.
        writefile(path("long.add"), "do { do { text e%1 } (1-1000) } (1-1000)\n");
        gui::EditorWindow* w = openeditor("long.add");
        QVERIFY(w);
        place(w, 0, w->form().Editor.size());
        bool busyWhileRunning = false;
        int shownWhileRunning = 0;
        const int before = window_->results()->blockCount();
        QTimer::singleShot(250, window_, [&] {
            busyWhileRunning = window_->busy();
            shownWhileRunning = window_->results()->blockCount();
        });
        QTimer::singleShot(300, window_, [this] { QTest::keyClick(window_->results(), Qt::Key_Escape); });
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(w->text(), Qt::Key_F10);
        QVERIFY(busyWhileRunning);
        QVERIFY(shownWhileRunning > before);
        QVERIFY(window_->results()->blockCount() - before < 1000000);
        QVERIFY(clock.elapsed() < 20000);
        QVERIFY(!window_->busy());
        // The window takes keys again, the caret back at the selection's start.
        QCOMPARE(w->form().Editor.selStart(), std::size_t(0));
        QTest::keyClicks(w->text(), "x");
        QCOMPARE(bytesof(w->form()).substr(0, 5), std::string("xdo {"));
    }

    void runsThatStopAtThePauseBoxGiveTheKeyboardBackToTheText_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("F9 runs the file") << int(Qt::Key_F9);
        QTest::newRow("F10 runs the selection") << int(Qt::Key_F10);
        QTest::newRow("F11 runs the lines up to the caret") << int(Qt::Key_F11);
    }

    void runsThatStopAtThePauseBoxGiveTheKeyboardBackToTheText() {
        // A graph drawn by the run stops it at the pause box, which takes the keyboard (the
        // graph command gives it to the command box when it ends); answered, the run goes on,
        // and at its end the text has the keyboard again, in the active window, with the caret
        // where it was.
        QFETCH(int, key);
        const QByteArray file = "wsb grws\ndata g 1990 1 3 2 5 4 ;\ngraph g 1990 1994\ntext after the graph\n";
        writefile(path("graph.add"), file);
        gui::EditorWindow* w = openeditor("graph.add");
        QVERIFY(w);
        const std::size_t caret = static_cast<std::size_t>(file.size());
        if (key == Qt::Key_F10) place(w, 0, caret);
        else place(w, caret, caret);
        QString paused;
        bool boxActive = false;
        QVERIFY(whendialog(
            [&](QWidget* box) {
                paused = box->windowTitle();
                boxActive = QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 5000);
                QTest::keyClick(box, Qt::Key_Return);
            },
            [&] { QTest::keyClick(w->text(), static_cast<Qt::Key>(key)); }));
        QCOMPARE(paused, QString("Continue Add File?"));
        QVERIFY(boxActive);
        QVERIFY2(results().endsWith("after the graph"), qPrintable(results().right(400)));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->text()));
        // (Where the run put it back: the selection's start for F10 and F11.)
        QCOMPARE(w->form().Editor.selStart(), key == Qt::Key_F9 ? caret : std::size_t(0));
        // What is typed next goes into the text.
        QTest::keyClicks(QApplication::focusWidget(), "x");
        QCOMPARE(bytesof(w->form()).size(), static_cast<std::size_t>(file.size()) + 1);
        graphs::GraphForm.close();
    }

    void saveQuestionOnClose_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<bool>("ctrlW");
        QTest::newRow("Yes saves and closes") << "YesBtn" << QByteArray("new old\n") << false << false;
        QTest::newRow("No closes without saving") << "NoBtn" << QByteArray("old\n") << false << false;
        QTest::newRow("Cancel keeps the window and the text") << "CancelBtn" << QByteArray("old\n") << true << false;
        QTest::newRow("Ctrl+W asks the same, Yes saves") << "YesBtn" << QByteArray("new old\n") << false << true;
        QTest::newRow("Ctrl+W asks the same, Cancel keeps") << "CancelBtn" << QByteArray("old\n") << true << true;
    }

    void saveQuestionOnClose() {
        QFETCH(QString, button);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, stays);
        QFETCH(bool, ctrlW);
        writefile(path("q.add"), "old\n");
        gui::EditorWindow* w = openeditor("q.add");
        QVERIFY(w);
        TEditForm* form = &w->form();
        QTest::keyClicks(w->text(), "new ");
        QPointer<gui::EditorWindow> sub = w;
        QString caption, question;
        // The window's close button asks, and so does its Ctrl+W (Close).
        QVERIFY(whendialog(
            [&](QWidget* d) {
                caption = d->windowTitle();
                if (auto* label = d->findChild<QLabel*>("Label1")) question = label->text();
                click(d, button.toLatin1().constData());
            },
            [&] {
                if (ctrlW) QTest::keyClick(sub->text(), Qt::Key_W, Qt::ControlModifier);
                else sub->close();
            }));
        QCOMPARE(caption, QString("Save Query"));
        QCOMPARE(question, QString("Save the current contents of the editor?"));
        QCOMPARE(filebytes(path("q.add")), bytes);
        const std::vector<TEditForm*> open = registeredEditors();
        const bool registered = std::find(open.begin(), open.end(), form) != open.end();
        QCOMPARE(registered, stays);
        QApplication::processEvents();
        if (stays) {
            QVERIFY(sub && sub->isVisible());
            QCOMPARE(QString::fromStdString(bytesof(*form)), QString("new old\n"));
            QVERIFY(form->Editor.modified());
        } else {
            QTRY_VERIFY(!sub);  // the window went
            QCOMPARE(gui::editorwindow(form), nullptr);
        }
    }

    void windowMenuListsTheEditors() {
        gui::EditorWindow* a = openeditor("first.add");
        gui::EditorWindow* b = openeditor("second.add");
        QVERIFY(a && b && a != b);
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(b));
        QAction* menu = window_->menuAction("Window");
        QVERIFY(menu && menu->menu());
        QStringList rows;
        for (QAction* act : menu->menu()->actions())
            if (act->isVisible() && !act->isSeparator()) rows << act->text();
        const QString one = "1 " + QFileInfo(path("first.add")).absoluteFilePath();
        const QString two = "2 " + QFileInfo(path("second.add")).absoluteFilePath();
        QVERIFY2(rows.indexOf(one) >= 0 && rows.indexOf(two) == rows.indexOf(one) + 1, qPrintable(rows.join(" | ")));
        QVERIFY(window_->menuAction("Window/Close All Editors")->isEnabled());
        // Choosing a row brings its window forward.
        // (The row's caption holds slashes: it is found in the menu, not by a path.)
        QAction* firstRow = nullptr;
        for (QAction* act : window_->menuAction("Window")->menu()->actions())
            if (act->text() == one) firstRow = act;
        QVERIFY(firstRow);
        firstRow->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(a));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(a->text()));
        // A third window is listed at the next opening; Close All Editors closes them all.
        QVERIFY(openeditor("third.add"));
        QStringList again;
        for (QAction* act : window_->menuAction("Window")->menu()->actions()) again << act->text();
        QVERIFY(again.contains("3 " + QFileInfo(path("third.add")).absoluteFilePath()));
        window_->menuAction("Window/Close All Editors")->trigger();
        QCOMPARE(Main.editorCount, 0);
        QTRY_COMPARE(editorsshown(), 0);
        QVERIFY(!window_->menuAction("Window/Close All Editors")->isEnabled());
    }

    void fileMenuListsTheRecentFiles() {
        // The files the editors opened show as numbered items of the File menu when it opens
        // (a path enters the list when the next one comes, so the second is held back); an
        // item opens its file again.
        const QString one = QFileInfo(path("recent1.add")).absoluteFilePath();
        const QString two = QFileInfo(path("recent2.add")).absoluteFilePath();
        writefile(one, "text one\n");
        writefile(two, "text two\n");
        QVERIFY(openeditor(one));
        QVERIFY(openeditor(two));
        discardeditors();
        QAction* file = window_->menuAction("File");
        QVERIFY(file && file->menu());
        // Each listed path under its number, the digit its key: "&1 <path>" ... "&9 <path>".
        auto listed = [&](const QString& p) -> QAction* {
            for (QAction* act : file->menu()->actions())
                if (QRegularExpression("^&[1-9] " + QRegularExpression::escape(p) + "$").match(act->text()).hasMatch())
                    return act;
            return nullptr;
        };
        QStringList rows;
        for (QAction* act : file->menu()->actions()) rows << act->text();
        QVERIFY2(listed(one), qPrintable(rows.join(" | ")));
        listed(one)->trigger();
        QTRY_VERIFY(gui::editorwindow(EditForm));
        QCOMPARE(gui::editorwindow(EditForm)->windowTitle(), one);
    }

    void recentFilesListedOnceByTheirFullPathsAndShortenedInTheMenu() {
        // A file opened by its name as typed and closed, another with a long path: each is
        // one row of the File menu, by its full path; the long one shortened to fit the menu,
        // whole in the status bar, and its row opens it.
        const QString deep = "a-folder-with-a-rather-long-name/and-another-long-folder/deeper-still";
        QVERIFY(QDir(dir_.path()).mkpath(deep));
        writefile(path("typed.add"), "text typed\n");
        writefile(path(deep + "/far.add"), "text long\n");
        const QString typed = QFileInfo(path("typed.add")).absoluteFilePath();
        const QString longer = QFileInfo(path(deep + "/far.add")).absoluteFilePath();
        for (const QString& name : {QString("typed.add"), deep + "/far.add"}) {
            gui::EditorWindow* w = openeditor(name);
            QVERIFY(w);
            QAction* close = w->menuAction("File/Close");
            QVERIFY(close);
            close->trigger();
            QTRY_VERIFY(!gui::editorwindow(EditForm));
        }
        QAction* file = window_->menuAction("File");
        QVERIFY(file && file->menu());
        emit file->menu()->aboutToShow();
        QStringList rows;
        for (QAction* act : file->menu()->actions()) rows << act->text();
        const QString shortened = QString::fromStdString(shortenedpath(longer.toStdString(), 60));
        QVERIFY(shortened.size() <= 60 && shortened.size() < longer.size());
        QVERIFY2(rows.contains("&1 " + shortened) && rows.contains("&2 " + typed), qPrintable(rows.join(" | ")));
        for (const QString& shown : {typed, shortened})
            QCOMPARE(rows.filter(QRegularExpression("^&[1-9] " + QRegularExpression::escape(shown) + "$")).size(), 1);
        QAction* first = nullptr;
        for (QAction* act : file->menu()->actions())
            if (act->text() == "&1 " + shortened) first = act;
        QVERIFY(first);
        QCOMPARE(first->statusTip(), "1 " + longer);
        first->trigger();
        QTRY_VERIFY(gui::editorwindow(EditForm));
        QCOMPARE(gui::editorwindow(EditForm)->windowTitle(), longer);
    }

    void printProposesThePdfOfTheFileInTheWorkingFolder() {
        // The print dialog's file: the file's name, as a PDF, in the working folder (not the
        // home folder with the file's whole path after it).
        QVERIFY(QDir(dir_.path()).mkpath("elsewhere"));
        writefile(path("elsewhere/listing.add"), "text printed\n");
        gui::EditorWindow* w = openeditor("elsewhere/listing.add");
        QVERIFY(w);
        QAction* print = w->menuAction("File/Print");
        QVERIFY(print);
        QString proposed;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* file = d->findChild<QLineEdit*>("filename");
                QVERIFY(file);
                proposed = file->text();
                QTest::keyClick(d, Qt::Key_Escape);
            },
            [&] { print->trigger(); }));
        QCOMPARE(proposed, QDir(dir_.path()).absoluteFilePath("listing.pdf"));
        QVERIFY(!QFile::exists(path("listing.pdf")));
    }

    void findAndReplaceThroughTheDialogs() {
        writefile(path("fr.add"), "gdp and GDP and gdp\n");
        gui::EditorWindow* w = openeditor("fr.add");
        QVERIFY(w);
        place(w, 0, 0);
        // Replace All, case matched: only the lower-case ones.
        QString caption;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                caption = d->windowTitle();
                // At (20, 110) of the screen.
                QCOMPARE(d->frameGeometry().topLeft(), QPoint(20, 110));
                setfield(d, "FindText", "gdp");
                setfield(d, "ReplaceText", "gross");
                click(d, "MatchCase");
                click(d, "ReplaceAll");
                QTest::keyClick(d, Qt::Key_Escape);
            },
            [&] { QTest::keyClick(w->text(), Qt::Key_R, Qt::ControlModifier); }));
        QCOMPARE(caption, QString("Replace"));
        QCOMPARE(bytesof(w->form()), std::string("gross and GDP and gross\n"));
        QCOMPARE(w->text()->shownText(), QString("gross and GDP and gross\n"));
        // Find: the match is selected in the window while the dialog is still up.
        place(w, 0, 0);
        QString selectedWhileUp;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                setfield(d, "FindText", "gross");
                click(d, "FindNext");
                selectedWhileUp = w->text()->selectedText();
                QTest::keyClick(d, Qt::Key_Escape);
            },
            [&] { w->menuAction("Find")->trigger(); }));
        QCOMPARE(selectedWhileUp, QString("gross"));
        QCOMPARE(w->form().LastFindText, std::string("gross"));
        // Find Again (F3) goes on from there, then finds no more: the sorry form.
        focus(w);
        QTest::keyClick(w->text(), Qt::Key_F3);
        QCOMPARE(w->form().Editor.selStart(), std::size_t(18));
        QCOMPARE(std::min(w->text()->anchor(), w->text()->caret()), std::size_t(18));
        QString sorry;
        QColor notFoundColour;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                sorry = d->windowTitle();
                // Its notice in red.
                if (auto* label = d->findChild<QLabel*>("Label1"))
                    notFoundColour = label->palette().color(QPalette::WindowText);
                click(d, "OKSorry");
            },
            [&] { QTest::keyClick(w->text(), Qt::Key_F3); }));
        QCOMPARE(sorry, QString("Sorry, Not Found"));
        QCOMPARE(notFoundColour, QColor(Qt::red));
        QCOMPARE(w->form().Editor.selStart(), std::size_t(18));
        focus(w);
        // Undo takes back the Replace All in one step.
        QTest::keyClick(w->text(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->text()->shownText(), QString("gdp and GDP and gdp\n"));
    }

    void handlersShowInTheWindow_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::newRow("upper case") << "Edit/Text/Upper case" << 0 << 5 << "HELLO world\nnext line" << "HELLO";
        QTest::newRow("title case across a break")
            << "Edit/Text/Title Case" << 6 << 16 << "hello World\nnext line" << "World\nnext";
        QTest::newRow("delete") << "Edit/Delete" << 5 << 12 << "hellonext line" << "";
        QTest::newRow("cut") << "Edit/Cut" << 0 << 6 << "world\nnext line" << "";
        QTest::newRow("undo of a typed word") << "Edit/Undo" << 11 << 11 << "hello world\nnext line" << "";
    }

    void handlersShowInTheWindow() {
        QFETCH(QString, item);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        const auto from = static_cast<std::size_t>(anchor), to = static_cast<std::size_t>(position);
        writefile(path("h.add"), "hello world\nnext line");
        gui::EditorWindow* w = openeditor("h.add");
        QVERIFY(w);
        if (item == "Edit/Undo") {
            place(w, 11, 11);
            QTest::keyClicks(w->text(), " again");
            QCOMPARE(w->text()->shownText(), QString("hello world again\nnext line"));
        }
        place(w, from, to);
        QAction* a = w->menuAction(item);
        QVERIFY2(a && a->isEnabled(), qPrintable(item));
        a->trigger();
        QCOMPARE(w->text()->shownText(), text);
        QCOMPARE(QString::fromStdString(bytesof(w->form())), text);
        QCOMPARE(w->text()->selectedText(), selected);
        if (item == "Edit/Cut") QCOMPARE(QGuiApplication::clipboard()->text(), QString("hello "));
    }

    void popupMenuOfTheText() {
        writefile(path("p.add"), "copy me");
        gui::EditorWindow* w = openeditor("p.add");
        QVERIFY(w);
        place(w, 0, 4);
        QStringList items;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator()) items << a->text();
            for (QAction* a : menu->actions())
                if (a->text() == "Cut") {
                    menu->close();
                    a->trigger();
                }
        });
        QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), w->text()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w->text()->viewport(), &press);
        QCOMPARE(items, QStringList({"Cut", "Copy", "Paste", "File", "Type Series", "Graph Series"}));
        // The pop-up's Cut copies and leaves the text.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("copy"));
        QCOMPARE(bytesof(w->form()), std::string("copy me"));
    }

    void everyByteOfTheFileKept_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("shownLine");
        QTest::newRow("CR LF and Latin-1") << QByteArray("caf\xe9\r\nline two\r\n") << 1
                                           << QByteArray("caf\xe9\r\nXline two\r\n") << "Xline two";
        QTest::newRow("UTF-8") << QByteArray("na\xc3\xafve\ncr\xc3\xa8me\n") << 1
                               << QByteArray("na\xc3\xafve\nXcr\xc3\xa8me\n") << QString::fromUtf8("Xcr\xc3\xa8me");
        QTest::newRow("a lone CR and a NUL") << QByteArray("one\rtw\0o\nthree", 14) << 2
                                             << QByteArray("one\rtw\0o\nXthree", 15) << "Xthree";
        QTest::newRow("mixed breaks, a line of its own kind")
            << QByteArray("a\r\nb\nc\rd") << 3 << QByteArray("a\r\nb\nc\rXd") << "Xd";
    }

    void everyByteOfTheFileKept() {
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QByteArray, saved);
        QFETCH(QString, shownLine);
        writefile(path("bytes.add"), file);
        gui::EditorWindow* w = openeditor("bytes.add");
        QVERIFY(w);
        const std::size_t at = w->form().Editor.lineStart(static_cast<std::size_t>(line));
        place(w, at, at);
        QTest::keyClicks(w->text(), "X");
        QCOMPARE(w->text()->shownLine(static_cast<std::size_t>(line)), shownLine);
        QTest::keyClick(w->text(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(filebytes(path("bytes.add")), saved);
        // A selection over the line break covers the break's bytes.
        place(w, at - 1, at + 1);
        const std::string sel = w->form().Editor.selectedText();
        QVERIFY2(sel.size() >= 2 && sel.back() == 'X' && (sel[0] == '\n' || sel[0] == '\r'), sel.c_str());
    }

    void reloadWhenTheFileChangedOutside_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("OK loads the newer file") << "OK" << "second version\n";
        QTest::newRow("Cancel keeps the text") << "Cancel" << "first version\n";
    }

    void reloadWhenTheFileChangedOutside() {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        writefile(path("r.add"), "first version\n");
        gui::EditorWindow* w = openeditor("r.add");
        gui::EditorWindow* other = openeditor("other.add");
        QVERIFY(w && other);
        writefile(path("r.add"), "second version\n");
        // Its time a little later than the one the editor read.
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        ::clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec += 5;
        QCOMPARE(::utimensat(AT_FDCWD, path("r.add").toLocal8Bit().constData(), times, 0), 0);
        QString text;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                QVERIFY(box);
                text = box->text();
                QTest::mouseClick(box->button(answer == "OK" ? QMessageBox::Ok : QMessageBox::Cancel), Qt::LeftButton);
            },
            [&] {
                focus(w);
                QTest::qWait(200);
            }));
        QVERIFY(text.startsWith("Warning:  File was changed in another application."));
        QCOMPARE(w->text()->shownText(), shown);
        QCOMPARE(QString::fromStdString(bytesof(w->form())), shown);
        // Asked once: activating it again asks nothing.
        focus(other);
        bool asked = whendialog([](QWidget* d) { d->close(); },
                                [&] {
                                    focus(w);
                                    QTest::qWait(100);
                                });
        QVERIFY(!asked);
    }

    void placementSavedAndRestored() {
        gui::EditorWindow* w = openeditor("placed.add");
        QVERIFY(w);
        // Its own placement on the screen: its outer frame.
        gui::placeframe(w, QRect(30, 40, 420, 310));
        QTRY_COMPARE(w->frameGeometry(), QRect(30, 40, 420, 310));
        QCOMPARE(w->form().bounds.width, 420);
        w->menuAction("File/Save Window Position")->trigger();
        QCOMPARE(Main.editorWidth, 420u);
        QCOMPARE(Main.editorLeft, 30u);
        savesettings();
        const QString ini = QString::fromLatin1(filebytes(dir_.path() + "/home/JexReg.ini"));
        const QString section = ini.mid(ini.indexOf("[Editor Placement]"));
        QVERIFY2(section.contains("Width=420") && section.contains("Height=310") && section.contains("Top=40") &&
                     section.contains("Left=30"),
                 qPrintable(section.left(200)));
        Main.editorWidth = Main.editorHeight = Main.editorTop = Main.editorLeft = 0;
        loadsettings();
        QCOMPARE(Main.editorHeight, 310u);
        gui::EditorWindow* next = openeditor("next.add");
        QVERIFY(next && next != w);
        QCOMPARE(next->frameGeometry(), QRect(30, 40, 420, 310));
    }

    void aHundredThousandLines() {
        // 100,000 lines of some width: the time from Enter on the editor command to the
        // window painted, and the time of a keystroke in the middle of the text until the
        // window has painted it. The targets are half a second and well under a frame
        // (16 ms); the bounds asserted are generous for a loaded machine and the sanitizers.
        QByteArray big;
        for (int i = 0; i < 100000; ++i) big += "series x" + QByteArray::number(i) + " = x" + QByteArray::number(i) + " * 1.5 + 2\n";
        writefile(path("big.add"), big);
        QElapsedTimer clock;
        clock.start();
        gui::EditorWindow* w = openeditor("big.add");
        QVERIFY(w);
        w->repaint();
        const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QCOMPARE(w->form().Editor.lineCount(), std::size_t(100001));
        const std::size_t at = w->form().Editor.lineStart(50000);
        place(w, at, at);
        w->text()->viewport()->repaint();
        std::vector<double> keys;
        for (int i = 0; i < 21; ++i) {
            clock.restart();
            QTest::keyClick(w->text(), Qt::Key_A);
            w->text()->viewport()->repaint();
            keys.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        std::sort(keys.begin(), keys.end());
        qInfo("an editor of 100000 lines opened and painted in %.1f ms; a keystroke in its middle painted in %.2f ms "
              "(median of %zu, slowest %.2f ms)",
              openMs, keys[keys.size() / 2], keys.size(), keys.back());
        QVERIFY(openMs < 5000);
        QVERIFY(keys[keys.size() / 2] < 100);
        // The keys went into the text at its place, one undo step for the word.
        const std::string& bytes = w->form().Editor.bytes();
        QCOMPARE(bytes.substr(at, 21 + 14), std::string(21, 'a') + "series x50000 ");
        QCOMPARE(w->text()->shownLine(50000), QString(21, QLatin1Char('a')) + "series x50000 = x50000 * 1.5 + 2");
        QCOMPARE(bytes.size(), static_cast<std::size_t>(big.size()) + 21);
        QTest::keyClick(w->text(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->form().Editor.bytes().size(), static_cast<std::size_t>(big.size()));
    }

    void pictureOfAnEditorAtWork() {
        // The picture of the documentation: an editor beside the results of its run.
        typeline(*window_, "clear");
        writefile(path("tour.add"),
                  "# Output grows by two per cent a year\n"
                  "text F9 runs the file, F10 the selection, F11 the lines up to the caret.\n"
                  "do { text year %1 } (2021-2023)\n");
        gui::EditorWindow* w = openeditor("tour.add");
        QVERIFY(w);
        w->setGeometry(520, 10, 500, 400);
        QTest::keyClick(w->text(), Qt::Key_F9);
        QVERIFY(results().endsWith("year 2023 "));
        // Lines 2 and 3 selected, as they would be for F10.
        place(w, w->form().Editor.lineStart(1), w->form().Editor.lineStart(3));
        gui::snapshot(window_);
        gui::snapshot(w);
    }
};

QTEST_MAIN(EditorWindowsTest)
#include "editorwindows_test.moc"
