// The data views as windows of jexw's area, driven as a person drives them on the offscreen
// platform: the series grid of gridty (its cells, no edits, Copy against the model's own copy
// text, modal from an add file), the grid of Vam data (an edit typed into a cell and saved
// reads back from the bank; a refused paste and a cancelled close store nothing), the look
// window (its list and its actions), the Window menu's rows, the placements, and the paint
// times of a grid of 1999 periods by 20 series while it scrolls.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <time.h>

#include <algorithm>
#include <functional>

#include "forms/mainform.h"
#include "gui/gridwindows.h"
#include "gui/placement.h"
#include "gui/mainwindow.h"
#include "gui/session.h"
#include "tests/gui/gui_test_support.h"
#include "platform/clipboard.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "shell/settings.h"
#include "views/look_window.h"
#include "views/series_grid.h"
#include "views/small_dialogs.h"
#include "views/vam_grid.h"

namespace {

using guitest::typeline;
using guitest::whendialog;

// Runs `act` on every modal dialog that shows while `trigger` runs, each once, in the order
// they show; their captions in that order.
QStringList eachdialog(const std::function<void(QWidget*, int)>& act, const std::function<void()>& trigger) {
    QStringList captions;
    QList<QPointer<QWidget>> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || seen.contains(modal) || captions.size() > 10) return;
        seen.append(modal);
        captions << modal->windowTitle();
        // Acted on from a timer of its own: an action that opens the next dialog waits in it,
        // and this poll (which a timer does not re-enter) must go on.
        const int k = static_cast<int>(captions.size()) - 1;
        QTimer::singleShot(0, modal, [&act, modal, k] { act(modal, k); });
    });
    poll.start();
    trigger();
    return captions;
}

using guitest::click;

void writetext(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The keyboard's focus on a widget, its window active (keys of the menus work only there).
void focus(QWidget* widget) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
}

// A key pressed in a widget that has the focus.
void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    focus(widget);
    QTest::keyClick(widget, key, modifiers);
}

QByteArray readbytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString celltext(QAbstractItemView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

// The results' last line that begins with `start`.
QString lastline(gui::MainWindow& w, const QString& start) {
    const QStringList lines = w.results()->toPlainText().split(QLatin1Char('\n'));
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->trimmed().startsWith(start)) return it->simplified();
    return {};
}

}  // namespace

class GridWindowsTest : public guitest::SessionTest {
    Q_OBJECT

private:
    QTableView* table(const ViewWindow& model) { return qobject_cast<QTableView*>(gui::viewtable(model)); }
    // The copy options dialog answered: the three inclusions ticked, the notation chosen.
    static void copyoptions(QWidget* d, bool scientific) {
        for (const char* name : {"cbIncTitle", "cbIncRowHeaders", "cbIncColHeaders"}) {
            auto* box = d->findChild<QCheckBox*>(name);
            QVERIFY2(box, name);
            if (!box->isChecked()) click(d, name);
        }
        click(d, scientific ? "gbNotation_0" : "gbNotation_1");
        click(d, "BitBtn1");
    }

private slots:
    void initTestCase() {
        // A workspace of 1999 annual periods from 1900.
        writetext(dir_.path() + "/jex.cfg", "Name of workspace; ws.bnk\nName of workspace index; ws.ind\n"
                                            "Name of default bank; \nName of default bank index; \n"
                                            "Path to help files; x\nReserved for future use; x\n"
                                            "Default regression limits; 1990 2010\n"
                                            "Default base year of workspace file; 1900\nFirst month covered; 1\n"
                                            "Default maximum number of observations per series in workspace; 1999\n"
                                            "Add file to run at startup; \n");
        guitest::startsession(dir_, oldCwd_, window_, platform_);
        window_->resize(1300, 950);
        QApplication::setActiveWindow(window_);
        QApplication::processEvents();
        typeline(*window_, "data gdp 1990 100 102.5 105.3;");
        typeline(*window_, "data cons 1990 80 81 84;");
        // The Vam bank hist: the vector x (3 sectors) and the matrix am (3 by 4), 1990-1992.
        writetext(path("rows.txt"), "Farms;Agriculture\nMines;Mining\nMills;Manufacturing\n");
        writetext(path("cols.txt"), "c1\nc2\nc3\nc4\n");
        writetext(path("model.cfg"), "1990 1992\nx 3 1 0 rows.txt\nam 3 4 0 rows.txt cols.txt\n");
        typeline(*window_, "vamcreate model.cfg hist");
        typeline(*window_, "vam hist b");
        typeline(*window_, "dvam b");
        typeline(*window_, "vtitle Industry accounts 1990-1992");
        typeline(*window_, "fdates 1990 1992");
        QVERIFY(QFile::exists(path("hist.vam")));
    }

    void cleanupTestCase() { guitest::endsession(window_, oldCwd_); }

    void seriesGridShowsTheSeriesAndTakesNoEdits() {
        typeline(*window_, "gridty 1990 1992 gdp 2 cons 1");
        QVERIFY(MattyFm.visible());
        QWidget* sub = gui::viewframe(MattyFm);
        QVERIFY(sub && sub->isVisible());
        // A window of the desktop of its own, above the main window as one that belongs to it;
        // shown by a typed command it leaves the keyboard in the command box.
        QVERIFY(sub->isWindow());
        QCOMPARE(sub->parentWidget(), static_cast<QWidget*>(window_));
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window_));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window_->commandBox()));
        QCOMPARE(sub->windowTitle(), QString("Doruvud Display"));
        QTableView* t = table(MattyFm);
        QVERIFY(t);
        // The data cells below the fixed row of names and right of the fixed column of dates:
        // the values typed into the bank with the precisions asked for.
        QCOMPARE(t->model()->rowCount(), 3);
        QCOMPARE(t->model()->columnCount(), 2);
        const char* want[3][2] = {{"100.00", "80.0"}, {"102.50", "81.0"}, {"105.30", "84.0"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c) QCOMPARE(celltext(t, r, c), QString(want[r][c]));
        // The headers are the fixed cells: a row per period, a column per series.
        QCOMPARE(t->verticalHeader()->count(), 3);
        QVERIFY(t->horizontalHeader()->height() >= 18);
        QVERIFY(t->verticalHeader()->width() > t->fontMetrics().horizontalAdvance("1990.000"));
        // The series grid takes no edits: no editor opens and the table stays as it was.
        focus(t);
        t->setCurrentIndex(t->model()->index(1, 0));
        press(t, Qt::Key_F2);
        QTest::keyClicks(t, "77");
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->model()->index(1, 0)).center());
        QVERIFY(!t->findChild<QLineEdit*>());
        QVERIFY(!(t->model()->flags(t->model()->index(1, 0)) & Qt::ItemIsEditable));
        QCOMPARE(celltext(t, 1, 0), QString("102.50"));
        // Escape closes it (its Close item) and the command box takes the keys again.
        focus(t);
        press(t, Qt::Key_Escape);
        QVERIFY(!MattyFm.visible());
        QVERIFY(!sub->isVisible());
        QVERIFY(!platform::escapePressed());
        QTRY_VERIFY(QApplication::activeWindow() == window_ &&
                    (window_->commandBox()->lineEdit()->hasFocus() || window_->commandBox()->hasFocus()));
    }

    void copyPutsTheModelsTextOnTheClipboard() {
        typeline(*window_, "gridty 1990 1992 gdp 2 cons 1");
        QTableView* t = table(MattyFm);
        QVERIFY(t);
        // The first two periods of both series, chosen with the mouse.
        const QModelIndex a = t->model()->index(0, 0), b = t->model()->index(1, 1);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(a).center());
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ShiftModifier, t->visualRect(b).center());
        QCOMPARE(MattyFm.selection.left, 1);
        QCOMPARE(MattyFm.selection.top, 1);
        QCOMPARE(MattyFm.selection.right, 2);
        QCOMPARE(MattyFm.selection.bottom, 2);
        GridCopySource model;
        model.caption = MattyFm.caption();
        model.range = MattyFm.selection;
        model.cell = [](int c, int r) { return MattyFm.cellText(c, r); };
        model.value = [](int c, int r, double& v) {
            v = gridValues[static_cast<std::size_t>(r - 1) * gridCount + static_cast<std::size_t>(c - 1)];
            return true;
        };
        struct Case {
            bool scientific;
            const char* text;
        } cases[] = {
            {false, "Doruvud Display\nDates\tgdp\tcons\r\n1990.000\t100.00\t80.0\r\n1991.000\t102.50\t81.0"},
            {true, "Doruvud Display\nDates\tgdp\tcons\r\n1990.000\t1.000000E+0002\t8.000000E+0001\r\n"
                   "1991.000\t1.025000E+0002\t8.100000E+0001"},
        };
        for (const Case& c : cases) {
            QGuiApplication::clipboard()->clear();
            focus(t);
            QVERIFY(whendialog([&](QWidget* d) { copyoptions(d, c.scientific); },
                               [&] { press(t, Qt::Key_C, Qt::ControlModifier); }));
            const QString copied = QGuiApplication::clipboard()->text();
            QCOMPARE(copied, QString::fromStdString(gridcopytext(model, true, true, true, c.scientific)));
            QCOMPARE(copied, QString(c.text));
        }
        // The options are offered again as they were left; back to fixed decimals.
        QVERIFY(ShowCopy.rbScientific());
        QVERIFY(whendialog([&](QWidget* d) { copyoptions(d, false); },
                           [&] { gui::viewframe(MattyFm)->findChild<QAction*>("Copy")->trigger(); }));
        QVERIFY(!ShowCopy.rbScientific());
        MattyFm.close();
    }

    void gridOfAnAddFileIsModal() {
        // The add file waits until the window is closed; while it waits the window alone takes
        // input, and the Escape that closes it does not stop the add file.
        writetext(path("grid.add"), "gridty 1990 1992 gdp\ntext after the grid\n");
        bool shown = false, waiting = false, notYet = false, boxHeld = false, cells = false, escaped = false;
        QTimer::singleShot(300, window_, [&] {
            shown = MattyFm.visible();
            waiting = window_->busy();
            notYet = !window_->results()->toPlainText().contains("\nafter the grid");
            QLineEdit* box = window_->commandBox()->lineEdit();
            QTest::keyClicks(box, "xyz");
            boxHeld = box->text().isEmpty();
            QTableView* t = table(MattyFm);
            cells = t && celltext(t, 2, 0) == "105.300";
            if (t) {
                focus(t);
                press(t, Qt::Key_Escape);
            }
            escaped = !MattyFm.visible();
            // Whatever went wrong, the add file goes on.
            if (MattyFm.visible()) MattyFm.close();
        });
        typeline(*window_, "add grid.add");
        QVERIFY(shown);
        QVERIFY(waiting);
        QVERIFY(notYet);
        QVERIFY(boxHeld);
        QVERIFY(cells);
        QVERIFY(escaped);
        QVERIFY(!MattyFm.visible());
        QVERIFY(window_->results()->toPlainText().contains("\nafter the grid"));
        // What was typed into the command box while the grid was up is gone.
        QTest::qWait(20);
        QCOMPARE(window_->commandBox()->lineEdit()->text(), QString());
    }

    void vamGridEditIsStoredInTheBank_data() {
        QTest::addColumn<QString>("show");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("print");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("printed");
        // x: a column per period, a row per sector; sector 2 in 1991.
        QTest::newRow("vector over the periods") << "b.x" << 1 << 1 << "vp b.x" << "1991" << "1991 0.00 12.50 0.00";
        // am in 1991: two fixed rows (numbers, titles); row 3, column 2.
        QTest::newRow("matrix of one year") << "b.am y 1991" << 2 << 1 << "vp b.am y 1991" << "3"
                                            << "3 0.00 12.50 0.00 0.00";
    }

    void vamGridEditIsStoredInTheBank() {
        QFETCH(QString, show);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, print);
        QFETCH(QString, line);
        QFETCH(QString, printed);
        typeline(*window_, "show " + show);
        QVERIFY(ShowFm && ShowFm->visible());
        QTableView* t = table(*ShowFm);
        QVERIFY(t);
        QVERIFY(gui::viewframe(*ShowFm)->isVisible());
        // A value typed into the cell, as a person types it.
        const QModelIndex cell = t->model()->index(row, column);
        focus(t);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(cell).center());
        // Escape in the cell's editor ends the editing and leaves the cell and the window.
        press(t, Qt::Key_9);
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QApplication::processEvents();
        QVERIFY(ShowFm->visible());
        QVERIFY(!t->findChild<QLineEdit*>() || !t->findChild<QLineEdit*>()->isVisible());
        QCOMPARE(celltext(t, row, column), QString("0.00"));
        QCOMPARE(ShowFm->GridModified, 'n');
        press(t, Qt::Key_1);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit*>(editor));
        QTest::keyClicks(editor, "2.5");
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over at the next turn of the event loop.
        QTRY_COMPARE(celltext(t, row, column), QString("12.50"));
        QCOMPARE(ShowFm->GridModified, 'y');
        // File, Save (Ctrl+S).
        focus(t);
        press(t, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ShowFm->GridModified, 'n');
        // Read back from the bank's file: the bank closed (which closes the window) and
        // opened again, then printed.
        QWidget* sub = gui::viewframe(*ShowFm);
        typeline(*window_, "close b");
        QVERIFY(!ShowFm);
        QVERIFY(!sub || !sub->isVisible());
        typeline(*window_, "vam hist b");
        typeline(*window_, print);
        QCOMPARE(lastline(*window_, line + " "), printed);
    }

    void refusedEditsStoreNothing() {
        typeline(*window_, "show b.x");
        QVERIFY(ShowFm);
        QTableView* t = table(*ShowFm);
        const QByteArray before = readbytes(path("hist.vam"));
        QVERIFY(!before.isEmpty());
        // A paste with no text on the clipboard: the model's message, and nothing changes.
        QGuiApplication::clipboard()->clear();
        platform::clipboard().clear();
        focus(t);
        t->setCurrentIndex(t->model()->index(0, 0));
        QString message;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                QVERIFY(box);
                message = box->text();
                QTest::keyClick(box, Qt::Key_Return);
            },
            [&] { press(t, Qt::Key_V, Qt::ControlModifier); }));
        QCOMPARE(message, QString("Paste failed. Unsupported clipboard format!"));
        QCOMPARE(ShowFm->GridModified, 'n');
        // The desktop's text pasted: the fields from the current cell on.
        QGuiApplication::clipboard()->setText("7,8\n9");
        press(t, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(celltext(t, 0, 0), QString("7.00"));
        QCOMPARE(celltext(t, 0, 1), QString("8.00"));
        QCOMPARE(celltext(t, 1, 0), QString("9.00"));
        QCOMPARE(ShowFm->GridModified, 'y');
        // The close box with unsaved edits: the save question; Cancel keeps the window, No
        // closes it; neither writes the bank.
        QWidget* sub = gui::viewframe(*ShowFm);
        for (const char* answer : {"CancelBtn", "NoBtn"}) {
            QString caption;
            QVERIFY(whendialog(
                [&](QWidget* d) {
                    caption = d->windowTitle();
                    click(d, answer);
                },
                [&] { sub->close(); }));
            QCOMPARE(caption, QString("Save Query"));
            QCOMPARE(QString(answer) == "CancelBtn", ShowFm->visible());
            QCOMPARE(sub->isVisible(), ShowFm->visible());
        }
        QCOMPARE(readbytes(path("hist.vam")), before);
    }

    void vamGridOptionsAndTheSettingsFile() {
        // The options dialog: a new default of 4 decimals and 1 here: both use 4; the default
        // is kept in the settings file.
        typeline(*window_, "show b.x");
        QVERIFY(ShowFm);
        QWidget* sub = gui::viewframe(*ShowFm);
        QAction* display = sub->findChild<QAction*>("Options/Display");
        QVERIFY(display);
        QVERIFY(whendialog(
            [&](QWidget* d) {
                for (auto [name, text] : {std::pair{"DefDecPlacesEd", "4"}, std::pair{"LocDecPlacesEd", "1"}}) {
                    auto* edit = d->findChild<QLineEdit*>(name);
                    QVERIFY2(edit, name);
                    edit->selectAll();
                    QTest::keyClicks(edit, text);
                }
                click(d, "ShwOptOkBtn");
            },
            [&] { display->trigger(); }));
        QCOMPARE(showDecimals, short{4});
        QCOMPARE(ShowFm->Decimals, short{4});
        QCOMPARE(celltext(table(*ShowFm), 0, 0), QString("0.0000"));
        savesettings();
        const QString ini = QString::fromLatin1(readbytes(path("home/JexReg.ini")));
        QVERIFY2(ini.contains(QRegularExpression("\\[Show\\]\\s*\\r?\\nDecimals=4")), qPrintable(ini));
        showDecimals = 2;
        // A press on the top-left fixed cell fits every column to its widest text.
        QTableView* t = table(*ShowFm);
        QAbstractButton* corner = t->findChild<QAbstractButton*>();
        QVERIFY(corner);
        QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(3, 3));
        const int fitted = t->fontMetrics().horizontalAdvance("0.0000") + 4;
        QVERIFY2(t->horizontalHeader()->sectionSize(0) >= fitted && t->horizontalHeader()->sectionSize(0) < fitted + 20,
                 qPrintable(QString::number(t->horizontalHeader()->sectionSize(0))));
        // A press on a row title shows its long text.
        QTest::mouseClick(t->verticalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(ShowFm->colWidths[0] + 5, t->verticalHeader()->sectionViewportPosition(0) + 4));
        QCOMPARE(QString::fromStdString(ShowFm->hint), QString("Agriculture"));
        ShowFm->close();
    }

    void lookWindowListsTheStubFileAndItsActionsWork() {
        typeline(*window_, "wsb us");
        typeline(*window_, "data gdp 1990 100 102.5 105.3;");
        typeline(*window_, "data cons 1990 80 81 84;");
        typeline(*window_, "wsb ws");
        typeline(*window_, "bank us a");
        const QStringList stub = {"US bank", "  gdp ; Gross domestic product", "  cons ; Personal consumption",
                                  "# consumption notes"};
        writetext(path("us.stb"), stub.join("\n").toLatin1() + "\n");
        typeline(*window_, "look a");
        QVERIFY(LookForm2.visible());
        QWidget* sub = gui::viewframe(LookForm2);
        QVERIFY(sub && sub->isVisible());
        auto* list = qobject_cast<QListView*>(gui::viewtable(LookForm2));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), stub.size());
        for (int i = 0; i < stub.size(); ++i) QCOMPARE(celltext(list, i, 0), stub[i]);
        QCOMPARE(sub->windowTitle(), QString::fromStdString(LookForm2.caption()));
        // Home: the second line.
        sub->findChild<QAction*>("Home")->trigger();
        QCOMPARE(list->currentIndex().row(), 1);
        // Find: the next line holding the text, shown while the dialog stays open.
        int found = -1;
        focus(list);
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* edit = d->findChild<QLineEdit*>("FindText");
                QVERIFY(edit);
                QTest::keyClicks(edit, "cons");
                // Enter in the field is Find Next.
                QTest::keyClick(edit, Qt::Key_Return);
                found = list->currentIndex().row();
                click(d, "Cancel");
            },
            [&] { press(list, Qt::Key_F, Qt::ControlModifier); }));
        QCOMPARE(found, 2);
        // F3: the next match; from the last line the search starts again at the second.
        press(list, Qt::Key_F3);
        QCOMPARE(list->currentIndex().row(), 3);
        press(list, Qt::Key_F3);
        QCOMPARE(list->currentIndex().row(), 2);
        // The find dialog is shown without waiting: a window beside the list. A search that
        // finds nothing: the find dialog closes, the not-found notice shows, then the find
        // dialog again; the selected line stays.
        sub->findChild<QAction*>("Find")->trigger();
        auto findwindow = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == "Find") return w;
            return static_cast<QWidget*>(nullptr);
        };
        QWidget* find = findwindow();
        QVERIFY(find && !QApplication::activeModalWidget());
        QVERIFY(LookForm2.FindDialogOpen);
        auto* edit = find->findChild<QLineEdit*>("FindText");
        edit->selectAll();
        QTest::keyClicks(edit, "zzz");
        const QStringList shown = eachdialog(
            [&](QWidget* d, int) {
                QCOMPARE(d->findChild<QLabel*>("Label1")->text(), QString("     Not Found"));
                click(d, "OKSorry");
            },
            [&] { click(find, "FindNext"); });
        QCOMPARE(shown, QStringList({"Sorry, Not Found"}));
        find = findwindow();
        QVERIFY(find);
        QVERIFY(LookForm2.FindDialogOpen);
        click(find, "Cancel");
        QVERIFY(!findwindow());
        QVERIFY(!LookForm2.FindDialogOpen);
        QCOMPARE(list->currentIndex().row(), 2);
        // A double click on a line types and graphs its series over whole years.
        focus(list);
        const QPoint second = list->visualRect(list->model()->index(1, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        const QString results = window_->results()->toPlainText();
        QVERIFY2(results.contains("  gdp ; Gross domestic product"), qPrintable(results.right(600)));
        QVERIFY2(lastline(*window_, "1990").contains("100"), qPrintable(results.right(600)));
        QCOMPARE(lookLineIndex, 1);
        // Enter on a line does the same.
        list->setCurrentIndex(list->model()->index(2, 0));
        press(list, Qt::Key_Return);
        QVERIFY(window_->results()->toPlainText().contains("  cons ; Personal consumption"));
        QVERIFY(lastline(*window_, "1990").contains("80"));
        // Closing the bank closes the window.
        typeline(*window_, "close a");
        QVERIFY(!LookForm2.visible());
        QVERIFY(!sub->isVisible());
    }

    void windowMenuRowsActivateTheRealWindows() {
        typeline(*window_, "gridty 1990 1992 gdp cons");
        typeline(*window_, "show b.am y 1991");
        typeline(*window_, "bank us a");
        typeline(*window_, "look a");
        struct Row {
            const char* path;
            std::function<ViewWindow*()> model;
        } rows[] = {{"Window/GridTy", [] { return static_cast<ViewWindow*>(&MattyFm); }},
                    {"Window/Show Form", [] { return static_cast<ViewWindow*>(ShowFm); }},
                    {"Window/Look", [] { return static_cast<ViewWindow*>(&LookForm2); }}};
        for (const Row& row : rows) {
            ViewWindow* model = row.model();
            QVERIFY(model && model->visible());
            // Another window active first.
            QApplication::setActiveWindow(window_);
            window_->commandBox()->setFocus();
            QAction* a = window_->menuAction(row.path);
            QVERIFY2(a, row.path);
            if (!a->menu()) a->trigger();
            // The row's window is active, the keyboard in its list or table.
            QTRY_COMPARE(QApplication::activeWindow(), gui::viewframe(*model));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(gui::viewtable(*model)));
        }
        // The picture of a grid's window, when pictures are asked for.
        if (qEnvironmentVariableIsSet("JEXW_SNAPSHOTS"))
            gui::viewframe(*ShowFm)->grab().save(qEnvironmentVariable("JEXW_SNAPSHOTS") + "/jexw-grid.png");
        // Close All Other closes them.
        window_->menuAction("Window/Close All Other")->trigger();
        QVERIFY(!MattyFm.visible() && !LookForm2.visible() && !(ShowFm && ShowFm->visible()));
        QVERIFY(!gui::viewframe(MattyFm)->isVisible() && !gui::viewframe(LookForm2)->isVisible());
    }

    void placements() {
        // The look window at the top of the screen, right of the middle, scaled to the screen's
        // width: a window of its own at that place (its outer frame); the grids centred on the
        // work area.
        typeline(*window_, "look a");
        const float f = 1024.0f / 800.0f;
        QWidget* look = gui::viewframe(LookForm2);
        QVERIFY(look->isWindow() && look->isVisible());
        const QRect want(static_cast<int>(455 * f), 0, static_cast<int>(342 * f), static_cast<int>(251 * f));
        QVERIFY2(gui::workarea().contains(want), "the work area is too small for the test");
        QCOMPARE(look->frameGeometry(), want);
        // Moved by the person, it comes back where it was left when shown again.
        look->move(look->pos() - QPoint(100, 0) + QPoint(0, 40));
        const QRect moved = look->frameGeometry();
        LookForm2.close();
        QVERIFY(!look->isVisible());
        typeline(*window_, "look a");
        QCOMPARE(look->frameGeometry(), moved);
        LookForm2.close();
        typeline(*window_, "gridty 1990 1992 gdp cons");
        typeline(*window_, "show b.am y 1990");
        for (const ViewWindow* model : {static_cast<ViewWindow*>(&MattyFm), static_cast<ViewWindow*>(ShowFm)}) {
            QWidget* grid = gui::viewframe(*model);
            QVERIFY(grid->isWindow());
            const QPoint centre = grid->frameGeometry().center();
            const QPoint middle = gui::workarea().center();
            QVERIFY2((centre - middle).manhattanLength() <= 2, qPrintable(QString("%1,%2").arg(centre.x()).arg(centre.y())));
        }
        MattyFm.close();
        ShowFm->close();
    }

    void largeGridScrollsWithoutAStall() {
        typeline(*window_, "fdates 1900 3898");
        typeline(*window_, "f one = 1");
        typeline(*window_, "f t = 0");
        typeline(*window_, "f t = @cum(t, one, 0)");
        typeline(*window_, "do { f s%1 = t * %1 } (1-20)");
        QString names;
        for (int i = 1; i <= 20; ++i) names += QString(" s%1").arg(i);
        typeline(*window_, "gridty 1900 3898" + names);
        typeline(*window_, "fdates 1990 1992");
        QTableView* t = table(MattyFm);
        QVERIFY(t);
        QCOMPARE(t->model()->rowCount(), 1999);
        QCOMPARE(t->model()->columnCount(), 20);
        QCOMPARE(celltext(t, 1998, 19), QString("39980.000"));
        QWidget* sub = gui::viewframe(MattyFm);
        sub->resize(gui::workarea().size() * 9 / 10);
        sub->move(0, 0);
        QApplication::processEvents();
        // Each step scrolls, then the table's whole view and headers are painted at once: the
        // time it takes on the clock, and the processor time of this thread (which a loaded
        // machine stretches less).
        QScrollBar* bar = t->verticalScrollBar();
        std::vector<double> wall, cpu;
        auto threadms = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
        };
        auto paint = [&] {
            QElapsedTimer clock;
            const double start = threadms();
            clock.start();
            t->viewport()->repaint();
            t->verticalHeader()->viewport()->repaint();
            t->horizontalHeader()->viewport()->repaint();
            wall.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            cpu.push_back(threadms() - start);
        };
        auto scroll = [&] {
            wall.clear();
            cpu.clear();
            for (int step = 0; step < 100; ++step) {  // three rows at a time, as the wheel turns
                bar->setValue(step * 3);
                paint();
            }
            for (int step = 0; step <= 100; ++step) {  // jumps over the whole table
                bar->setValue(bar->maximum() * step / 100);
                paint();
            }
            t->horizontalScrollBar()->setValue(t->horizontalScrollBar()->maximum());
            paint();
            t->horizontalScrollBar()->setValue(0);
        };
        auto quantile = [](std::vector<double> v, double q) {
            std::sort(v.begin(), v.end());
            return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
        };
        const int rows = t->rowAt(t->viewport()->height() - 1) - t->rowAt(0) + 1;
        auto report = [&](const char* what) {
            qInfo("%s: %d paints of %d rows x %d columns: clock median %.2f ms, 95%% %.2f ms, worst %.2f ms; "
                  "processor median %.2f ms, 95%% %.2f ms, worst %.2f ms",
                  what, static_cast<int>(wall.size()), rows, t->columnAt(t->viewport()->width() - 1) - t->columnAt(0) + 1,
                  quantile(wall, 0.5), quantile(wall, 0.95), quantile(wall, 1), quantile(cpu, 0.5), quantile(cpu, 0.95),
                  quantile(cpu, 1));
        };
        // The same scrolling with the style's own painting of the cells, for comparison.
        QAbstractItemDelegate* own = t->itemDelegate();
        QStyledItemDelegate styled;
        t->setItemDelegate(&styled);
        scroll();
        const double styledMedian = quantile(cpu, 0.5);
        report("grid of 1999 x 20, cells painted by the style");
        t->setItemDelegate(own);
        scroll();
        report("grid of 1999 x 20");
        qInfo("the style's painting takes %.1f times the processor time of the grid's own",
              styledMedian / quantile(cpu, 0.5));
        QVERIFY(rows > 20);
        // The bound is generous for a loaded machine and the sanitizers; the figure is reported.
        QVERIFY2(quantile(cpu, 0.5) < 100, qPrintable(QString::number(quantile(cpu, 0.5))));
        MattyFm.close();
    }
};

QTEST_MAIN(GridWindowsTest)
#include "gridwindows_test.moc"
