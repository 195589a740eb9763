// The kinds of control a form's model names, drawn by jexw's form renderer as the desktop
// draws them (colour fields, drop-down lists, list boxes, memos, group boxes, tab pages, grids
// of one row per item), their values going both ways between the window and the model, the
// colour dialog's choice reaching the graph style, and every dialog of the program at the size
// its controls need within a 1024 x 768 work area.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

#include "forms/dialogs.h"
#include "forms/form.h"
#include "forms/mainform.h"
#include "graphs/annot_editor.h"
#include "graphs/graph_windows.h"
#include "graphs/line_styles.h"
#include "gui/formdialog.h"
#include "gui/graphwindows.h"
#include "gui_test_support.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/stepdialog.h"
#include "core/printout.h"
#include "models/fixforms.h"
#include "models/orybuild.h"
#include "models/oryrun.h"
#include "models/oryrunrev.h"
#include "models/runctrl.h"
#include "regress/settings_commands.h"
#include "models/tables.h"
#include "regress/regress_state.h"
#include "regress/regset_dialog.h"
#include "shell/configdialog.h"
#include "shell/dialogs.h"
#include "shell/menu_handlers.h"
#include "views/editor.h"
#include "views/look_window.h"
#include "views/series_grid.h"
#include "views/small_dialogs.h"
#include "views/vam_grid.h"

namespace {

using guitest::click;
using guitest::typeline;

// The work area every dialog must fit, and the frame a window manager adds around it.
constexpr int workWidth = 1024, workHeight = 768;
constexpr int frameWidth = 16, frameHeight = 40;

// Runs `act` on the first form dialog that shows while `trigger` runs (message boxes before
// it are answered with their default), or on the window of a form shown without waiting that
// is up when `trigger` has returned; true when one showed.
bool whenformdialog(const std::function<void(gui::FormDialog*)>& act, const std::function<void()>& trigger) {
    return guitest::whendialog([&](QWidget* w) { act(static_cast<gui::FormDialog*>(w)); }, trigger,
                               [](QWidget* w) {
                                   if (auto* box = qobject_cast<QMessageBox*>(w)) {
                                       box->accept();
                                       return false;
                                   }
                                   return dynamic_cast<gui::FormDialog*>(w) != nullptr;
                               });
}

// A picture of a dialog for the README, when JEXW_SNAPSHOTS names a folder.
void picture(QWidget* w, const QString& name) {
    if (!qEnvironmentVariableIsSet("JEXW_SNAPSHOTS")) return;
    QApplication::processEvents();
    w->grab().save(qEnvironmentVariable("JEXW_SNAPSHOTS") + "/" + name + ".png");
}

// A form of every kind of control, with a layout that names some of them.
struct Sample : Form {
    int chosen = -1;
    Sample() : Form("Every Kind") {
        field("Name", "Name", "first");
        Field& colour = field("Colour", "Colour", "255");
        colour.kind = Field::Kind::colour;
        Field& mode = field("Mode", "Mode", "Simple");
        mode.kind = Field::Kind::dropDown;
        mode.items = {"Simple", "Advanced"};
        Field& letter = field("Letter", "Letter", "b");
        letter.kind = Field::Kind::listBox;
        letter.items = {"None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
        Field& memo = field("Memo", "Memo", "line one\nline two");
        memo.kind = Field::Kind::memo;
        label("Note", "A note that is only read.");
        check("Keep", "&Keep", true);
        Radio& style = radio("Style", "Style", {"Solid", "Dash", "Dot"});
        style.dropDown = true;
        style.index = 1;
        radio("Side", "Side", {"Left", "Right"}).index = 0;
        list("Items", {"one", "two", "three"}).onChoose = [this] {
            chosen = lists()[0].index;
            close();
        };
        Button& ok = button("OKBtn", "&OK");
        ok.isDefault = true;
        button("WindowOnly", "Window only").inConsole = false;
        using L = Layout;
        layout(L::column({L::pages("Pages", {L::page("First", "First page", {L::control("Name"), L::control("Colour"),
                                                                            L::control("Mode")}),
                                             L::page("Second", "Second page",
                                                     {L::group("A group", {L::control("Keep"), L::control("Side")}),
                                                      L::grid(2, {L::text("Style"), L::control("Style"),
                                                                  L::text("Letter"), L::control("Letter")})})})}));
    }
};

// The dialogs of the program: a name, the picture made of it (none when empty) and how it is
// shown.
struct Shown {
    const char* name;
    const char* picture;
    std::function<void()> show;
};
const std::vector<Shown>& dialogs() {
    static const std::vector<Shown> all = {
        {"Set Graph Style", "jexw-graph-style", [] { graphs::showgraphsettings(true); }},
        {"Jex7 Options", "jexw-options", showoptions},
        {"Currently Assigned Banks", "jexw-bank-list", Look1Click},
        {"AssignBank2", "jexw-assign-banks", Assign1Click},
        {"Tables", "jexw-tables", [] { TablesFm().showModal(true); }},
        {"Save Query", "", [] { SaveQuFm.ask(); }},
        {"Sorry, Not Found", "", [] { SorryFm.notfound(); }},
        {"Copy options", "", [] { ShowCopy.ask(); }},
        {"Specify Options for Show Command", "", [] { ShwOptFm.showModal(true); }},
        {"Give Filename for Graph", "", [] { graphs::SaveGrFm.showModalResult(); }},
        {"Edit Text", "", [] { graphs::TextDlg.show(); }},
        {"File Error", "",
         [] {
             graphs::FileErrorDlg.Label1 = "Cannot open file missing.ann.";
             graphs::FileErrorDlg.SvorOp = "Operation cancelled.";
             graphs::FileErrorDlg.show();
         }},
        {"Folder Selection", "", ChangeDirClick},
        {"About Jex7", "",
         [] {
             TAboutBox box;
             box.showModal();
         }},
        {"Wren's Box", "",
         [] {
             TWren1 box;
             box.showModal();
         }},
        {"jexconfig3", "",
         [] {
             Tjexconfig3 config;
             config.configLoaded = true;  // (its activation would change the directory)
             config.showModal();
         }},
        {"Run Options", "", [] { RunForm().showModal(true); }},
        {"Orrery Run Specification", "", [] { ORYRunFm().showModal(true); }},
        {"OryRun", "", [] { ORYRunRevForm().showModal(true); }},
        {"Run OryBuild", "", [] { OryBldForm().showModal(true); }},
        {"MacMender Configuration", "", [] { MacFixFm().showModal(true); }},
        {"Mender Configuration", "", [] { VecFixFm().showModal(true); }},
        {"Regression Settings", "", [] { regsetdialog(); }},
        {"Printer Setup", "jexw-printer-setup", printersetupdialog},
        {"Font", "jexw-font",
         [] {
             WindowFont font = mainFont;  // (a copy: the dialog is cancelled)
             fontdialog(font, "Font");
         }},
        {"DateConfig1", "", [] { MattyFm.Gdates1Click(); }},
        {"Jex7 Script Control", "", [] { Jex7ScriptControl.showModal(); }},
    };
    return all;
}

// The dialogs with a Help button: how each is shown, its button, and words its help says.
struct HelpOf {
    const char* caption;
    std::function<void()> show;
    const char* button;
    const char* says;
};
const std::vector<HelpOf>& helps() {
    static const std::vector<HelpOf> all = {
        {"jexconfig3",
         [] {
             Tjexconfig3 config;
             config.configLoaded = true;  // (its activation would change the directory)
             config.showModal();
         },
         "Button2", "Workspace Bank: the workspace bank file"},
        {"Run OryBuild", [] { OryBldForm().showModal(true); }, "HelpBtn", "orymodel.bat"},
        {"Orrery Run Specification", [] { ORYRunFm().showModal(true); }, "HelpButton", "Run.Bat"},
        {"MacMender Configuration", [] { MacFixFm().showModal(true); }, "Button2", "MacMender.bat"},
        {"Mender Configuration", [] { VecFixFm().showModal(true); }, "HelpButton", "Mender.bat"},
    };
    return all;
}

}  // namespace

class FormKindsTest : public guitest::SessionTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        guitest::writeworkspaceconfig(dir_.path(), 1990, 40);
        guitest::startsession(dir_, oldCwd_, window_, platform_);
        QApplication::setActiveWindow(window_);
        // Two banks for the bank list: us in slot a, and the Vam bank hist in slot c.
        typeline(*window_, "wsb us");
        typeline(*window_, "data gdp 1990 100 102.5 105.3;");
        typeline(*window_, "wsb ws");
        typeline(*window_, "bank us a");
        QFile rows(path("rows.txt"));
        QVERIFY(rows.open(QIODevice::WriteOnly));
        rows.write("Farms\nMines\n");
        rows.close();
        QFile model(path("model.cfg"));
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.write("1990 1992\nx 2 1 0 rows.txt\n");
        model.close();
        typeline(*window_, "vamcreate model.cfg hist");
        typeline(*window_, "vam hist c");
    }

    void cleanupTestCase() { guitest::endsession(window_, oldCwd_); }

    void everyKindIsItsWidgetAndItsValuesGoBothWays() {
        Sample form;
        QVERIFY(whenformdialog(
            [&](gui::FormDialog* d) {
                auto* pages = d->findChild<QTabWidget*>("Pages");
                QVERIFY(pages);
                QCOMPARE(pages->count(), 2);
                QCOMPARE(pages->tabText(1), QString("Second page"));
                // The controls on their pages, in the group box the layout names.
                QVERIFY(pages->widget(0)->isAncestorOf(d->findChild<QLineEdit*>("Name")));
                auto* keep = d->findChild<QCheckBox*>("Keep");
                QVERIFY(keep && qobject_cast<QGroupBox*>(keep->parentWidget()));
                QCOMPARE(qobject_cast<QGroupBox*>(keep->parentWidget())->title(), QString("A group"));
                // Each kind its widget, showing the model's value.
                auto* colour = d->findChild<QPushButton*>("Colour");
                QVERIFY(colour);
                QCOMPARE(colour->property("colour").toInt(), 255);
                auto* mode = d->findChild<QComboBox*>("Mode");
                QVERIFY(mode);
                QCOMPARE(mode->currentText(), QString("Simple"));
                auto* letter = d->findChild<QListWidget*>("Letter");
                QVERIFY(letter);
                QCOMPARE(letter->currentItem()->text(), QString("B"));
                QCOMPARE(letter->selectionMode(), QAbstractItemView::SingleSelection);
                auto* memo = d->findChild<QPlainTextEdit*>("Memo");
                QVERIFY(memo);
                QCOMPARE(memo->toPlainText(), QString("line one\nline two"));
                auto* style = d->findChild<QComboBox*>("Style");
                QVERIFY(style);
                QCOMPARE(style->currentText(), QString("Dash"));
                QVERIFY(d->findChild<QRadioButton*>("Side_0")->isChecked());
                auto* items = d->findChild<QListWidget*>("Items");
                QVERIFY(items && items->count() == 3);
                // A label is never greyed.
                auto* note = d->findChild<QLabel*>("Note");
                QVERIFY(note && note->isEnabled());
                QVERIFY(d->findChild<QPushButton*>("WindowOnly"));
                // The window's changes reach the model.
                mode->setCurrentIndex(1);
                emit mode->activated(1);
                QCOMPARE(form.text("Mode"), std::string("Advanced"));
                letter->setCurrentRow(4);
                QTRY_COMPARE(form.text("Letter"), std::string("D"));
                style->setCurrentIndex(2);
                emit style->activated(2);
                QCOMPARE(form.findRadio("Style")->index, 2);
                memo->setPlainText("changed\ntext");
                QCOMPARE(form.text("Memo"), std::string("changed\ntext"));
                // The model's changes reach the window.
                form.findField("Mode")->text = "simple";
                form.findField("Letter")->text = "j";
                form.findField("Colour")->text = "65280";
                form.findRadio("Style")->index = 0;
                d->sync();
                QCOMPARE(mode->currentIndex(), 0);
                QCOMPARE(letter->currentRow(), 10);
                QCOMPARE(colour->property("colour").toInt(), 65280);
                QCOMPARE(style->currentIndex(), 0);
                // More items than rows: the list box scrolls. A double click chooses an item
                // of a list.
                pages->setCurrentIndex(1);
                QApplication::processEvents();
                QVERIFY(letter->verticalScrollBar()->maximum() > 0);
                const QPoint third = items->visualItemRect(items->item(2)).center();
                QTest::mousePress(items->viewport(), Qt::LeftButton, {}, third);
                QTest::mouseRelease(items->viewport(), Qt::LeftButton, {}, third);
                QTest::mouseDClick(items->viewport(), Qt::LeftButton, {}, third);
            },
            [&] { form.showModal(); }));
        QCOMPARE(form.chosen, 2);
        QVERIFY(!form.isOpen());
    }

    void everyDialogAtItsSizeWithinTheWorkArea_data() {
        QTest::addColumn<int>("which");
        for (std::size_t i = 0; i < dialogs().size(); ++i)
            QTest::newRow(dialogs()[i].name) << static_cast<int>(i);
    }

    void everyDialogAtItsSizeWithinTheWorkArea() {
        // The size its controls need fits a 1024 x 768 work area with the window's frame, so
        // that it is shown whole, without scrolling; on a smaller screen it is no larger than
        // the screen's work area.
        QFETCH(int, which);
        const Shown& shown = dialogs()[static_cast<std::size_t>(which)];
        QVERIFY2(whenformdialog(
                     [&](gui::FormDialog* d) {
                         // Closed however the checks end.
                         const std::shared_ptr<void> close(nullptr, [d](void*) {
                             QTest::keyClick(d, Qt::Key_Escape);
                             if (d->isVisible()) d->close();
                         });
                         // The README's pictures, and one of every other dialog to look at.
                         QString name = *shown.picture ? QString(shown.picture) : QString("form-") + shown.name;
                         name.replace(QRegularExpression("[^A-Za-z0-9-]+"), "-");
                         if (auto* pages = d->findChild<QTabWidget*>()) {
                             // Each page, and the pages two by two in one picture.
                             QList<QImage> shots;
                             for (int k = 0; k < pages->count(); ++k) {
                                 pages->setCurrentIndex(k);
                                 QApplication::processEvents();
                                 shots << d->grab().toImage();
                             }
                             pages->setCurrentIndex(0);
                             if (qEnvironmentVariableIsSet("JEXW_SNAPSHOTS")) {
                                 const QSize one = shots.first().size();
                                 QImage all(one.width() * 2 + 8, one.height() * ((shots.size() + 1) / 2) + 8,
                                            QImage::Format_RGB32);
                                 all.fill(Qt::white);
                                 QPainter p(&all);
                                 for (int k = 0; k < shots.size(); ++k)
                                     p.drawImage((k % 2) * (one.width() + 8), (k / 2) * (one.height() + 8), shots[k]);
                                 p.end();
                                 all.save(qEnvironmentVariable("JEXW_SNAPSHOTS") + "/" + name + ".png");
                             }
                         } else {
                             picture(d, name);
                         }
                         const QSize natural = d->naturalSize();
                         QVERIFY2(natural.width() + frameWidth <= workWidth && natural.height() + frameHeight <= workHeight,
                                  qPrintable(QString("%1 x %2").arg(natural.width()).arg(natural.height())));
                         // (The test runs on a screen of 1024 x 768: the work area is that.)
                         const QRect area = gui::dialogworkarea();
                         QCOMPARE(area.size(), QSize(workWidth, workHeight));
                         QVERIFY(d->width() + frameWidth <= area.width() && d->height() + frameHeight <= area.height());
                         // No narrower than its caption.
                         QVERIFY(d->width() >= gui::captionwidth(d->windowTitle(), d->font()));
                         // A dialog's frame: its caption and the close box, no buttons to
                         // minimise or maximise it.
                         const Qt::WindowFlags flags = d->windowFlags();
                         QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
                         QVERIFY(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
                         QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
                         // At its size when it fits: no scroll bar.
                         auto* scroll = d->findChild<QScrollArea*>();
                         QVERIFY(scroll);
                         if (natural.width() + frameWidth <= area.width())
                             QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
                         if (natural.height() + frameHeight <= area.height())
                             QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
                     },
                     shown.show),
                 shown.name);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void theDialogsDrawnWithTheirKindsActOnTheirModels() {
        // Set Graph Style: a row a style, its lists drop-down lists; OK applies the row.
        const graphs::LineStyle before = graphs::lineStyles[3];
        QVERIFY(whenformdialog(
            [](gui::FormDialog* d) {
                auto* mark = d->findChild<QComboBox*>("ML3");
                QVERIFY(mark);
                QCOMPARE(mark->count(), 9);
                mark->setCurrentIndex(2);
                emit mark->activated(2);  // square
                auto* fill = d->findChild<QComboBox*>("Fill3");
                fill->setCurrentIndex(6);
                emit fill->activated(6);  // Cross
                click(d, "OKBtn");
            },
            [] { graphs::showgraphsettings(true); }));
        QTRY_VERIFY(!graphs::graphsettingsopen());
        QCOMPARE(graphs::lineStyles[3].mark, 's');
        QCOMPARE(int(graphs::lineStyles[3].barFill), 6);
        graphs::lineStyles[3] = before;

        // The options dialog: four tab pages; the Zip box on the third sets the switch.
        const char zipBefore = regZip;
        QVERIFY(whenformdialog(
            [](gui::FormDialog* d) {
                auto* pages = d->findChild<QTabWidget*>("Jex7OptionsPages");
                QVERIFY(pages);
                QStringList tabs;
                for (int k = 0; k < pages->count(); ++k) tabs << pages->tabText(k);
                QCOMPARE(tabs, QStringList({"Output Window Options", "Graph Window Options",
                                            "RegressionOptionsPage", "Orrery Options"}));
                QVERIFY(pages->widget(0)->isAncestorOf(d->findChild<QWidget*>("AutoCompleteBox")));
                QVERIFY(pages->widget(1)->isAncestorOf(d->findChild<QWidget*>("ConfigurePrinterBtn")));
                QVERIFY(pages->widget(3)->isAncestorOf(d->findChild<QWidget*>("OryRunType")));
                pages->setCurrentIndex(2);
                QApplication::processEvents();
                QVERIFY(!pages->isAncestorOf(d->findChild<QWidget*>("DoneBtn")));  // below the pages
                click(d, "ZipBox");
                click(d, "DoneBtn");
            },
            showoptions));
        QCOMPARE(regZip, zipBefore == 'y' ? 'n' : 'y');
        setregzip(zipBefore == 'y');

        // The tables dialog: a bank's kind chosen from its drop-down list.
        QVERIFY(whenformdialog(
            [](gui::FormDialog* d) {
                auto* kind = d->findChild<QComboBox*>("BT7");
                QVERIFY(kind);
                QCOMPARE(kind->itemText(2), QString("vam"));
                kind->setCurrentIndex(2);
                emit kind->activated(2);
                QCOMPARE(TablesFm().kind(7), 2);
                click(d, "CancelBtn");
            },
            [] { TablesFm().showModal(true); }));
        TablesFm().radios()[6].index = 0;

        // The bank list: a list box of the banks; a double click on a line opens the look
        // window on that bank.
        QFile stub(path("us.stb"));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        stub.write("US bank\n  gdp ; Gross domestic product\n");
        stub.close();
        QVERIFY(whenformdialog(
            [](gui::FormDialog* d) {
                auto* banks = d->findChild<QListWidget*>("BankList");
                QVERIFY(banks);
                QCOMPARE(banks->count(), 2);
                QVERIFY(banks->item(0)->text().startsWith("Bank a: us.bnk"));
                for (const char* name : {"OKBtn", "CancelBtn", "AssignBanksBtn", "CloseAllBtn"})
                    QVERIFY2(d->findChild<QPushButton*>(name), name);
                QCOMPARE(d->findChild<QPushButton*>("AssignBanksBtn")->text(), QString("&Assign Data Banks"));
                QCOMPARE(d->findChild<QPushButton*>("CloseAllBtn")->text(), QString("Close All Banks"));
                const QPoint first = banks->visualItemRect(banks->item(0)).center();
                QTest::mousePress(banks->viewport(), Qt::LeftButton, {}, first);
                QTest::mouseRelease(banks->viewport(), Qt::LeftButton, {}, first);
                QTest::mouseDClick(banks->viewport(), Qt::LeftButton, {}, first);
            },
            Look1Click));
        QVERIFY(LookForm2.visible());
        QCOMPARE(LookForm2.BankIndex, 0);
        LookForm2.close();

        // The full run dialog in its window: its batch editor a text box whose lines are the
        // editor's, both ways.
        QVERIFY(whenformdialog(
            [](gui::FormDialog* d) {
                auto* memo = d->findChild<QPlainTextEdit*>("Edit");
                QVERIFY(memo);
                memo->setPlainText("copy bws.* rws.*\nrun 2001 2010");
                QCOMPARE(ORYRunFm().edit.lines(), std::vector<std::string>({"copy bws.* rws.*", "run 2001 2010"}));
                QVERIFY(batchModified);
                QVERIFY(d->findChild<QPushButton*>("SaveBtn")->isEnabled());
                ORYRunFm().edit.setLines({"pause"});
                gui::syncformwindows();
                QCOMPARE(memo->toPlainText(), QString("pause"));
                QVERIFY(!d->findChild<QPushButton*>("Cut")->isVisible());
                // Save Batch File: the file dialog (the main window's), cancelled, gives the
                // keyboard back to the run dialog, where it was; nothing is saved.
                QApplication::setActiveWindow(d);
                memo->setFocus();
                QVERIFY(guitest::whendialog(
                    [&](QWidget* f) {
                        QVERIFY(qobject_cast<QFileDialog*>(f));
                        QTRY_COMPARE(QApplication::activeWindow(), f);
                        QTest::keyClick(f, Qt::Key_Escape);
                    },
                    [&] { d->findChild<QPushButton*>("SaveBtn")->click(); }));
                QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(d));
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(memo));
                QVERIFY(batchModified);
                click(d, "CancelBtn");
            },
            [] { ORYRunFm().showModal(true); }));
        ORYRunFm().edit.clear();
        batchModified = false;
    }

    void aWindowClosedByItsCloseBoxOrEscapeLeavesItsModelClosed() {
        // The text dialog and the file error, shown without waiting, closed by the close box:
        // no longer shown in their models either.
        graphs::TextDlg.show();
        gui::FormDialog* text = gui::formwindow(graphs::TextDlg);
        QVERIFY(text && text->isVisible() && graphs::TextDlg.visible);
        QVERIFY(text->windowFlags() & Qt::WindowStaysOnTopHint);
        text->close();
        QVERIFY(!graphs::TextDlg.visible);
        QVERIFY(!graphs::TextDlg.isOpen());
        QVERIFY(!gui::formwindow(graphs::TextDlg));
        graphs::FileErrorDlg.show();
        gui::FormDialog* error = gui::formwindow(graphs::FileErrorDlg);
        QVERIFY(error && graphs::FileErrorDlg.visible);
        error->close();
        QVERIFY(!graphs::FileErrorDlg.visible);
        // The editor's find dialog left by Escape: no longer open.
        typeline(*window_, "editor");
        TEditForm* editor = EditForm;
        QVERIFY(editor);
        editor->Find1Click();
        QVERIFY(editor->FindDialogOpen);
        gui::FormDialog* find = gui::formwindow(editor->findDialog());
        QVERIFY(find && find->isVisible());
        QTest::keyClick(find->findChild<QLineEdit*>("FindText"), Qt::Key_Escape);
        QVERIFY(!find->isVisible() || !gui::formwindow(editor->findDialog()));
        QVERIFY(!editor->FindDialogOpen);
        // And by its close box.
        editor->Find1Click();
        QVERIFY(editor->FindDialogOpen);
        gui::formwindow(editor->findDialog())->close();
        QVERIFY(!editor->FindDialogOpen);
        editor->Editor.setModified(false);
        editor->FormClose();
    }

    void runOptionsSizesItselfToThePanelShown() {
        // Stochastic shows the panel of iterations and errors: the dialog grows to show it
        // whole, without scroll bars; Deterministic hides it and the dialog shrinks back.
        RunForm().showModal(true);
        gui::FormDialog* d = gui::formwindow(RunForm());
        QVERIFY(d && d->isVisible());
        const QSize first = d->size();
        auto* scroll = d->findChild<QScrollArea*>();
        QVERIFY(scroll);
        click(d, "RadioGroup1_1");
        QApplication::processEvents();
        auto* iterations = d->findChild<QLineEdit*>("IterNumb");
        QVERIFY(iterations && iterations->isVisible());
        QVERIFY2(d->height() > first.height(), qPrintable(QString("%1 <= %2").arg(d->height()).arg(first.height())));
        QVERIFY(!scroll->verticalScrollBar()->isVisible() && !scroll->horizontalScrollBar()->isVisible());
        QVERIFY(iterations->visibleRegion().boundingRect().height() == iterations->height());
        QVERIFY(d->frameGeometry().bottom() <= gui::dialogworkarea().bottom());
        click(d, "RadioGroup1_0");
        QApplication::processEvents();
        QVERIFY(!iterations->isVisible());
        QCOMPARE(d->size(), first);
        click(d, "CancelBtn");
        QTRY_VERIFY(!RunForm().isOpen());
    }

    void theStepDialogIsDrawnFromItsForm() {
        // The command's name, the buttons with their letters, the input buffer shown by View
        // Buffer and saved into the reader; Continue closes it with its result.
        std::strcpy(commandBuffer, "f x = y + z\n");
        readPointer = commandBuffer + 1;
        Jex7ScriptControl.result = TJex7ScriptControl::resultStep;
        QStringList captions;
        bool bufferHidden = false, saveHidden = false, saveShown = false;
        QString viewed;
        QVERIFY(whenformdialog(
            [&](gui::FormDialog* d) {
                QCOMPARE(d->windowTitle(), QString("Jex7 Script Control"));
                QCOMPARE(d->findChild<QLabel*>("CommandName")->text(), QString("f"));
                for (const char* name : {"StepButton", "ContinueButton", "CancelButton", "ViewBufferButton"})
                    captions << d->findChild<QPushButton*>(name)->text();
                auto* buffer = d->findChild<QLineEdit*>("Buffer");
                bufferHidden = !buffer->isVisible();
                saveHidden = !d->findChild<QPushButton*>("SaveButton")->isVisible();
                click(d, "ViewBufferButton");
                viewed = buffer->text();
                buffer->selectAll();
                QTest::keyClicks(buffer, "x = 2");
                saveShown = d->findChild<QPushButton*>("SaveButton")->isVisible();
                click(d, "SaveButton");
                click(d, "ContinueButton");
            },
            [] { runstepdialog("f"); }));
        QCOMPARE(captions, QStringList({"&Step", "&Continue", "Ca&ncel", "&View Buffer"}));
        QVERIFY(bufferHidden && saveHidden && saveShown);
        QCOMPARE(viewed, QString(" x = y + z"));
        QCOMPARE(std::string(commandBuffer), std::string("x = 2\n"));
        QCOMPARE(Jex7ScriptControl.result, TJex7ScriptControl::resultContinue);
        QVERIFY(!Jex7ScriptControl.bufferVisible);
    }

    void dialogsStandWhereTheirFormsSay() {
        // Save Query and Copy options in the middle of the screen, not over the main window
        // (which takes the left half); Folder Selection at the left, a quarter down.
        const QRect before = window_->geometry();
        const std::shared_ptr<void> back(nullptr, [this, before](void*) { window_->setGeometry(before); });
        window_->setGeometry(0, 0, 400, 700);
        const QPoint middle = gui::dialogworkarea().center();
        // The outer frame of the dialog that `show` shows, closed with Escape.
        auto frameof = [](const std::function<void()>& show) {
            QRect frame;
            [&] {
                QVERIFY(whenformdialog(
                    [&](gui::FormDialog* d) {
                        frame = d->frameGeometry();
                        QTest::keyClick(d, Qt::Key_Escape);
                    },
                    show));
            }();
            return frame;
        };
        for (const auto& show : std::vector<std::function<void()>>{[] { SaveQuFm.ask(); }, [] { ShowCopy.ask(); }}) {
            const QPoint centre = frameof(show).center();
            QVERIFY2((centre - middle).manhattanLength() <= 4,
                     qPrintable(QString("%1,%2").arg(centre.x()).arg(centre.y())));
        }
        const QPoint corner = frameof(ChangeDirClick).topLeft();
        QCOMPARE(corner, QPoint(0, 1024 * 200 / 800));
        // The copy options' letters: the radio items have theirs too.
        QVERIFY(whenformdialog(
            [&](gui::FormDialog* d) {
                QCOMPARE(d->findChild<QRadioButton*>("gbNotation_0")->text(), QString("&Scientific"));
                QCOMPARE(d->findChild<QRadioButton*>("gbNotation_1")->text(), QString("&Fixed decimals"));
                QCOMPARE(d->findChild<QCheckBox*>("cbIncTitle")->text(), QString("&Title"));
                QTest::keyClick(d, Qt::Key_Escape);
            },
            [] { ShowCopy.ask(); }));
    }

    void aMessageBoxShowsItsCaptionWhole() {
        int width = 0, needed = 0;
        QVERIFY(guitest::whendialog(
            [&](QWidget* box) {
                width = box->width();
                needed = platform::captionwidth(box->windowTitle(), box->font());
                QTest::keyClick(box, Qt::Key_Return);
            },
            [] { pausebox("Warning:  not found!", "Warning: a caption longer than its text"); }));
        QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    }

    void thePauseBoxShowsItsCaptionWhole() {
        int width = 0, needed = 0;
        QVERIFY(guitest::whendialog(
            [&](QWidget* box) {
                width = box->width();
                needed = gui::captionwidth(box->windowTitle(), box->font());
                QCOMPARE(box->windowTitle(), QString("Continue Add File?"));
                QTest::keyClick(box, Qt::Key_Return);
            },
            [] { ContAddFileDB.showModal(); }));
        QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    }

    void thePauseBoxHasNoCloseBoxAndMovesByItsCaption() {
        // No frame of the window manager's (whose title bar might hold buttons to close,
        // minimise or maximise it): a caption of its own, which moves the box when dragged;
        // Escape still stops.
        const int left = ContAddFileDB.left, top = ContAddFileDB.top;
        ContAddFileDB.left = 100;
        ContAddFileDB.top = 80;
        Qt::WindowFlags flags;
        QString caption;
        QPoint dropped;
        int result = 0;
        QVERIFY(guitest::whendialog(
            [&](QWidget* box) {
                flags = box->windowFlags();
                auto* label = box->findChild<QLabel*>("Caption");
                if (!label) return;
                caption = label->text();
                const QPoint from = label->rect().center();
                QTest::mousePress(label, Qt::LeftButton, {}, from);
                QTest::mouseMove(label, from + QPoint(50, 40));
                QTest::mouseRelease(label, Qt::LeftButton, {}, from + QPoint(50, 40));
                dropped = box->frameGeometry().topLeft();
                QTest::keyClick(box, Qt::Key_Escape);
            },
            [&] { result = ContAddFileDB.showModal(); }));
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(!flags.testAnyFlags(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        QCOMPARE(caption, QString("Continue Add File?"));
        QCOMPARE(dropped, QPoint(150, 120));
        QCOMPARE(result, 2);
        // Where it was left is kept.
        QCOMPARE(ContAddFileDB.left, 150);
        QCOMPARE(ContAddFileDB.top, 120);
        ContAddFileDB.left = left;
        ContAddFileDB.top = top;
    }

    void helpShowsItsTextInABoxOverItsDialog_data() {
        QTest::addColumn<int>("which");
        for (std::size_t i = 0; i < helps().size(); ++i) QTest::newRow(helps()[i].caption) << static_cast<int>(i);
    }

    void helpShowsItsTextInABoxOverItsDialog() {
        // The Help button of the start-directory dialog (shown until it closes) and of the model
        // dialogs (windows that stay up): the help text in a box over the dialog, modal to that
        // dialog, the dialog still up after it; nothing of it in the results.
        QFETCH(int, which);
        const HelpOf& help = helps()[static_cast<std::size_t>(which)];
        const QString before = window_->results()->toPlainText();
        QString title, text;
        Qt::WindowModality modality = Qt::NonModal;
        bool ownedByIt = false, overIt = false, upAfter = false;
        QVERIFY(whenformdialog(
            [&](gui::FormDialog* d) {
                const std::shared_ptr<void> close(nullptr, [d](void*) {
                    QTest::keyClick(d, Qt::Key_Escape);
                    if (d->isVisible()) d->close();
                });
                QVERIFY(guitest::whendialog(
                    [&](QWidget* box) {
                        auto* message = qobject_cast<QMessageBox*>(box);
                        QVERIFY(message);
                        title = message->windowTitle();
                        text = message->text();
                        ownedByIt = message->parentWidget() == d;
                        modality = message->windowModality();
                        overIt = d->frameGeometry().contains(message->frameGeometry().center());
                        QTest::keyClick(message, Qt::Key_Return);
                    },
                    [&] { guitest::click(d, help.button); }));
                upAfter = d->isVisible();
            },
            help.show));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(title, QString("Help: ") + help.caption);
        QVERIFY2(text.contains(help.says), qPrintable(text));
        QVERIFY(ownedByIt);
        QCOMPARE(modality, Qt::WindowModal);
        QVERIFY(overIt);
        QVERIFY(upAfter);
        QCOMPARE(window_->results()->toPlainText(), before);
    }

    void theAboutBoxIsWhiteAndSaysWhatJexwIs() {
        QVERIFY(whenformdialog(
            [&](gui::FormDialog* d) {
                QCOMPARE(d->windowTitle(), QString("About Jex7"));
                auto* memo = d->findChild<QLabel*>("Memo1");
                QVERIFY(memo);
                const QString text = memo->text();
                QVERIFY2(text.contains("This is version 7.41") && text.contains("jexw") &&
                             text.contains("windows of the desktop"),
                         qPrintable(text));
                QVERIFY2(!text.contains("terminal"), qPrintable(text));
                // White behind the pictures and the text: the window's corners, the ends of
                // the text's lines.
                QApplication::processEvents();
                const QImage shown = d->grab().toImage();
                const QPoint memoEnd = memo->mapTo(d, QPoint(memo->width() - 2, memo->height() - 2));
                for (const QPoint p : {QPoint(1, 1), QPoint(shown.width() - 2, 1), QPoint(1, shown.height() - 2),
                                       QPoint(shown.width() - 2, shown.height() - 2), memoEnd})
                    QVERIFY2(QColor(shown.pixel(p)) == QColor(Qt::white),
                             qPrintable(QString("%1,%2: %3").arg(p.x()).arg(p.y()).arg(QColor(shown.pixel(p)).name())));
                picture(d, "form-About-Jex7-white");
                QTest::keyClick(d, Qt::Key_Space);  // any key closes it
            },
            [] {
                TAboutBox box;
                box.showModal();
            }));
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void theConsoleShowsTheKindsAsBefore() {
        // The console form of the same controls: fields as name = text, the drop-down list as
        // its radio items, the list's items numbered before the buttons, no window-only button.
        Sample form;
        QCOMPARE(QString::fromStdString(form.consoleText()),
                 QString("[Every Kind]\n  Name = first\n  Colour = 255\n  Mode = Simple\n  Letter = b\n"
                         "  Memo = line one\nline two\n  A note that is only read.\n  [x] Keep\n"
                         "  Style: ( ) Solid (*) Dash ( ) Dot\n  Side: (*) Left ( ) Right\n"
                         "  <1  one> <2  two> <3  three> <OK>\n"));
    }

    void aColourFieldRunsTheColourDialogAndTheStyleTakesItsChoice() {
        const int before = graphs::lineStyles[3].colour;
        // Confirmed, and cancelled after a choice (the choice is taken all the same).
        for (const bool confirm : {true, false}) {
            const QColor pick = confirm ? QColor(10, 20, 30) : QColor(200, 100, 50);
            QVERIFY(whenformdialog(
                [&](gui::FormDialog* d) {
                    auto* field = d->findChild<QPushButton*>("ColorM3");
                    QVERIFY(field);
                    QCOMPARE(field->property("colour").toInt(), graphs::lineStyles[3].colour);
                    QTimer::singleShot(0, [&] {
                        auto* colours = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                        QVERIFY(colours);
                        colours->setCurrentColor(pick);
                        if (confirm) colours->accept();
                        else colours->reject();
                    });
                    field->click();
                    const int value = pick.red() + 256 * pick.green() + 65536 * pick.blue();
                    QCOMPARE(graphs::lineStyles[3].colour, value);
                    QCOMPARE(field->property("colour").toInt(), value);
                    click(d, "CancelBtn");
                },
                [] { graphs::showgraphsettings(true); }));
            QTRY_VERIFY(!graphs::graphsettingsopen());
        }
        graphs::lineStyles[3].colour = before;
    }
};

QTEST_MAIN(FormKindsTest)
#include "formkinds_test.moc"
