// jexw's graph windows and annotation editor driven as a person drives them, on the offscreen
// platform: a graph typed into the command box shows in a window of the main window's area with
// its lines where its SVG twin draws them; a resized window draws again at its new size and
// keeps its placement; Save writes a metafile, an SVG, a PNG and a PDF of the graph; Shift1 and
// the graph browser show their graphs; the mouse draws lines and places a text in the
// annotation editor, whose file reads back. The painting of a long graph is timed.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

#include "core/date.h"
#include "forms/mainform.h"
#include "graphs/annot_editor.h"
#include "graphs/drawgraph.h"
#include "graphs/graph_command.h"
#include "graphs/graph_model.h"
#include "graphs/graph_windows.h"
#include "graphs/line_styles.h"
#include "graphs/svg.h"
#include "graphs/wmf.h"
#include "gui/graphpaint.h"
#include "gui/graphwindows.h"
#include "gui/mainwindow.h"
#include "gui/session.h"
#include "tests/gui/gui_test_support.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"

namespace graphwindows_test {

// The painting of a long graph: the target of the optimised build; the sanitizers' build is
// only kept from hanging.
#if defined(__SANITIZE_ADDRESS__)
#define GRAPHWINDOWS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAPHWINDOWS_SANITIZED 1
#endif
#endif
#ifdef GRAPHWINDOWS_SANITIZED
constexpr double paintBoundMs = 500;
#else
constexpr double paintBoundMs = 50;
#endif

using guitest::typeline;
using guitest::whendialog;

// The colour of a series' line style as the SVG twin writes it ("#rrggbb").
QString svgcolour(std::int32_t c) {
    return QString::asprintf("#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The lines of an SVG drawn in one colour: in the SVG's pixels, its view box laid over its
// width and height as an SVG viewer lays it (as large as it fits, centred); or, given a
// `stretched` size, its view box stretched over that whole size, as a graph window draws
// it. Longest first.
std::vector<QLineF> svglines(const std::string& svg, const QString& colour, QSize stretched = QSize()) {
    const QString text = QString::fromStdString(svg);
    static const QRegularExpression head(R"re(<svg[^>]*width="(\d+)" height="(\d+)" viewBox="0 0 (\d+) (\d+)")re");
    const QRegularExpressionMatch h = head.match(text);
    if (!h.hasMatch()) return {};
    const double w = h.captured(1).toDouble(), ht = h.captured(2).toDouble();
    const double vw = h.captured(3).toDouble(), vh = h.captured(4).toDouble();
    const double s = std::min(w / vw, ht / vh);
    double ox = (w - vw * s) / 2, oy = (ht - vh * s) / 2, sx = s, sy = s;
    if (stretched.isValid()) ox = oy = 0, sx = stretched.width() / vw, sy = stretched.height() / vh;
    static const QRegularExpression line(
        R"re(<line x1="(-?\d+)" y1="(-?\d+)" x2="(-?\d+)" y2="(-?\d+)" stroke="(#[0-9a-f]{6})")re");
    std::vector<QLineF> out;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(5) != colour) continue;
        out.emplace_back(ox + m.captured(1).toDouble() * sx, oy + m.captured(2).toDouble() * sy,
                         ox + m.captured(3).toDouble() * sx, oy + m.captured(4).toDouble() * sy);
    }
    std::stable_sort(out.begin(), out.end(), [](const QLineF& a, const QLineF& b) { return a.length() > b.length(); });
    return out;
}

// Whether the picture has the colour within two pixels of the point.
bool colournear(const QImage& picture, QPointF at, const QColor& colour) {
    const QPoint c = at.toPoint();
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p(c.x() + dx, c.y() + dy);
            if (picture.valid(p) && QColor(picture.pixel(p)) == colour) return true;
        }
    return false;
}

// Of the `n` longest lines, how many show their colour at their middle.
int middlesshown(const QImage& picture, const std::vector<QLineF>& lines, const QColor& colour, std::size_t n) {
    int shown = 0;
    for (std::size_t i = 0; i < std::min(n, lines.size()); ++i)
        if (colournear(picture, lines[i].center(), colour)) ++shown;
    return shown;
}

// The share of the picture's pixels in the colour.
double share(const QImage& picture, const QColor& colour) {
    long count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (QColor(picture.pixel(x, y)) == colour) ++count;
    return static_cast<double>(count) / (static_cast<double>(picture.width()) * picture.height());
}

QColor stylecolour(int style) { return gui::recordcolour(static_cast<std::uint32_t>(graphs::lineStyles[style].colour)); }

// The two series' lines shown where the SVG twin of `m` stretched over the whole picture draws
// them (and, for a `sparse` graph, the picture is not filled with their colours).
void expectseries(const QImage& picture, const graphs::Metafile& m, bool sparse = true) {
    const std::string svg = graphs::writesvg(m, picture.width(), picture.height());
    for (int style : {1, 2}) {
        const std::vector<QLineF> lines = svglines(svg, svgcolour(graphs::lineStyles[style].colour), picture.size());
        QVERIFY2(lines.size() >= 5, qPrintable(QString("series %1: %2 lines").arg(style).arg(lines.size())));
        const std::size_t n = std::min<std::size_t>(10, lines.size());
        const int shown = middlesshown(picture, lines, stylecolour(style), n);
        QVERIFY2(shown * 10 >= static_cast<int>(n) * 6,
                 qPrintable(QString("series %1: %2 of %3 lines shown").arg(style).arg(shown).arg(n)));
        if (sparse) QVERIFY(share(picture, stylecolour(style)) < 0.05);
    }
}

QByteArray readall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The content streams of a PDF, inflated.
QByteArray pdfcontent(const QByteArray& pdf) {
    QByteArray out;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        qsizetype begin = at + 6;
        if (pdf.mid(begin, 2) == "\r\n") begin += 2;
        else if (pdf.mid(begin, 1) == "\n") begin += 1;
        else {
            at = begin;
            continue;
        }
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0) break;
        // zlib data (its first byte 0x78), which qUncompress takes after a four-byte length
        // (a first guess; it grows).
        const QByteArray data = pdf.mid(begin, end - begin);
        QByteArray packed(4, '\0');
        packed[1] = 0x10;
        packed += data;
        out += data.startsWith('\x78') ? qUncompress(packed) : data;
        at = end + 9;
    }
    return out;
}

}  // namespace graphwindows_test

using namespace graphwindows_test;

class GraphWindowsTest : public guitest::SessionTest {
    Q_OBJECT

private:
    QWidget* graphwindow() { return gui::graphwindowof(graphs::GraphForm); }
    // What the window's drawing area shows (it must be on the screen).
    QImage viewpicture(const graphs::GraphWindow& w) {
        QWidget* view = gui::graphview(w);
        if (!view || !view->isVisible()) return QImage();
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void drawtwoseries() {
        typeline(*window_, "data a 1990 10 12 15 11 14 18 20 17 22 25 24 ;");
        typeline(*window_, "data b 1990 25 22 18 20 17 14 15 11 9 8 6 ;");
        typeline(*window_, "title Two series");
        typeline(*window_, "graph a b 1990 2000");
    }

private slots:
    void initTestCase() {
        // A workspace of 200 years from 1980, then the session in that folder.
        QVERIFY(dir_.isValid());
        guitest::writeworkspaceconfig(dir_.path(), 1980, 200);
        guitest::startsession(dir_, oldCwd_, window_, platform_);
        window_->resize(1100, 780);
        QApplication::processEvents();
    }

    void cleanupTestCase() { guitest::endsession(window_, oldCwd_); }

    void graphShowsItsLinesInTheirColours() {
        drawtwoseries();
        QWidget* sub = graphwindow();
        QVERIFY(sub);
        QVERIFY(sub->isVisible());
        // A window of the desktop of its own, not one over the results.
        QVERIFY(sub->isWindow());
        QCOMPARE(sub->windowTitle(), QString("Two series"));
        QVERIFY(graphs::graphItemsEnabled);
        QVERIFY(graphs::graphMetafile);
        // No picture files on the console's behalf.
        QVERIFY(!QFile::exists("jexgraph.svg"));
        const QImage picture = viewpicture(graphs::GraphForm);
        QVERIFY(!picture.isNull());
        expectseries(picture, *graphs::graphMetafile);
        // The window's own colour around the picture, and the graph's background inside it.
        QCOMPARE(QColor(picture.pixel(picture.width() - 1, picture.height() - 1)), QColor(Qt::white));
    }

    void resizedWindowDrawsAgainAndKeepsItsPlacement() {
        QWidget* sub = graphwindow();
        QVERIFY(sub);
        const QImage before = viewpicture(graphs::GraphForm);
        const QSize was = sub->size();
        sub->resize(was.width() * 3 / 2, was.height() * 5 / 4);
        QApplication::processEvents();
        const QImage after = viewpicture(graphs::GraphForm);
        QVERIFY(after.size() != before.size());
        expectseries(after, *graphs::graphMetafile);
        // The series' lines moved with the size: the middle of the longest red line.
        const QString red = svgcolour(graphs::lineStyles[1].colour);
        const QLineF old =
            svglines(graphs::writesvg(*graphs::graphMetafile, before.width(), before.height()), red, before.size()).front();
        const QLineF now =
            svglines(graphs::writesvg(*graphs::graphMetafile, after.width(), after.height()), red, after.size()).front();
        QVERIFY(QLineF(old.center(), now.center()).length() > 5);
        // Wider than the graph's shape: the graph still reaches the window's right edge (ink in
        // the right tenth of it, no blank strip), while its SVG copy keeps the graph's shape.
        sub->resize(900, 360);
        QApplication::processEvents();
        const QImage wide = viewpicture(graphs::GraphForm);
        QVERIFY(wide.width() > 2 * wide.height());
        expectseries(wide, *graphs::graphMetafile);
        const QImage rightTenth = wide.copy(wide.width() - wide.width() / 10, 0, wide.width() / 10, wide.height());
        QVERIFY2(share(rightTenth, Qt::white) < 0.98, "the right tenth of the window is blank");
        int svgWidth = wide.width(), svgHeight = wide.height();
        graphs::svgsize(*graphs::graphMetafile, svgWidth, svgHeight);
        QVERIFY(std::abs(svgWidth * graphs::graphMetafile->height - svgHeight * graphs::graphMetafile->width) <=
                graphs::graphMetafile->width);
        QCOMPARE(svgHeight, wide.height());
        // The placement is the window's outer frame.
        QCOMPARE(Main.graphForm.width, sub->frameGeometry().width());
        QCOMPARE(Main.graphForm.height, sub->frameGeometry().height());
        sub->move(12, 9);
        QCOMPARE(Main.graphForm.left, 12);
        QCOMPARE(Main.graphForm.top, 9);
        // Closed by its frame: the Graph menu's items wait for the next graph, which shows
        // where the window was.
        sub->close();
        QVERIFY(!graphs::GraphForm.visible);
        QVERIFY(!graphs::graphItemsEnabled);
        QVERIFY(!window_->menuAction("Graph/Save")->isEnabled());
        typeline(*window_, "graph a b 1990 2000");
        QVERIFY(sub->isVisible());
        QCOMPARE(sub->pos(), QPoint(12, 9));
        expectseries(viewpicture(graphs::GraphForm), *graphs::graphMetafile);
        QVERIFY(window_->menuAction("Graph/Save")->isEnabled());
    }

    void saveWritesFourKinds() {
        QVERIFY(graphs::graphMetafile);
        // Through the model's dialog (queued answers): the name's extension, or a metafile.
        struct Case {
            const char* typed;
            const char* file;
        };
        for (const Case& c : {Case{"figw", "figw.wmf"}, Case{"figs.svg", "figs.svg"}, Case{"figp.PNG", "figp.PNG"}}) {
            platform::answerQueue().push_back(std::string("Edit1=") + c.typed);
            platform::answerQueue().push_back("OK");
            window_->menuAction("Graph/Save")->trigger();
            QVERIFY2(QFile::exists(c.file), c.file);
        }
        // Through the file dialog: its filter chooses the kind of a name without extension.
        const bool answered = whendialog(
            [&](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                QVERIFY(d);
                d->selectNameFilter("PDF document (*.pdf)");
                d->selectFile(dir_.path() + "/figd");
                static_cast<QDialog*>(d)->accept();
            },
            [&] { window_->menuAction("Graph/Save")->trigger(); });
        QVERIFY(answered);
        QVERIFY(platform::answerQueue().empty());

        const QByteArray wmf = readall("figw.wmf");
        QVERIFY(wmf.startsWith(QByteArray("\xD7\xCD\xC6\x9A", 4)));
        graphs::Canvas played(graphs::graphMetafile->width, graphs::graphMetafile->height);
        std::string error;
        QCOMPARE(graphs::readwmf(reinterpret_cast<const std::uint8_t*>(wmf.constData()),
                                 static_cast<std::size_t>(wmf.size()), played, error),
                 0);
        const QByteArray svg = readall("figs.svg");
        QVERIFY(svg.startsWith("<?xml") && svg.contains("<svg"));
        QVERIFY(svg.contains(svgcolour(graphs::lineStyles[1].colour).toLatin1()));

        const QByteArray png = readall("figp.PNG");
        QVERIFY(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
        const QImage saved = QImage::fromData(png).convertToFormat(QImage::Format_RGB32);
        // The graph's own shape, as large as it fits the window (the SVG copy's size).
        int shapeWidth = gui::graphview(graphs::GraphForm)->width(), shapeHeight = gui::graphview(graphs::GraphForm)->height();
        graphs::svgsize(*graphs::graphMetafile, shapeWidth, shapeHeight);
        QCOMPARE(saved.size(), QSize(shapeWidth, shapeHeight));
        expectseries(saved, *graphs::graphMetafile);

        const QByteArray pdf = readall(dir_.path() + "/figd.pdf");
        QVERIFY(pdf.startsWith("%PDF-"));
        // The page strokes in the series' colours, one line a segment or more.
        const QByteArray content = pdfcontent(pdf);
        const QColor red = stylecolour(1), blue = stylecolour(2);
        auto stroked = [&](const QColor& c) {
            const QRegularExpression colour(QString(R"((^|\s)%1 %2 %3 (RG|SCN))")
                                                .arg(c.redF()).arg(c.greenF()).arg(c.blueF()));
            return QString::fromLatin1(content).contains(colour);
        };
        QVERIFY2(stroked(red) && stroked(blue), content.left(2000).constData());
        QVERIFY(content.count(" l\n") >= 20);
    }

    void printGoesThroughThePrintDialog() {
        QVERIFY(graphs::graphMetafile);
        // One print dialog (to a PDF file here); the page holds the graph's lines.
        const QString pdf = dir_.path() + "/printed.pdf";
        const bool answered = whendialog(
            [&](QWidget* d) {
                auto* file = d->findChild<QLineEdit*>("filename");
                QVERIFY(file);
                file->setText(pdf);
                auto* buttons = d->findChild<QDialogButtonBox*>();
                QVERIFY(buttons && buttons->button(QDialogButtonBox::Ok));
                buttons->button(QDialogButtonBox::Ok)->click();
            },
            [&] { window_->menuAction("Graph/Print")->trigger(); });
        QVERIFY(answered);
        QVERIFY(!QApplication::activeModalWidget());
        const QByteArray printed = readall(pdf);
        QVERIFY(printed.startsWith("%PDF-"));
        QVERIFY(pdfcontent(printed).count(" l\n") >= 20);
    }

    void shiftAndBrowserShowTheirGraphs() {
        QVERIFY(graphs::graphMetafile);
        window_->menuAction("Graph/Shift1")->trigger();
        QVERIFY(!graphs::graphMetafile);
        QVERIFY(graphs::graphMetafile1);
        QWidget* one = gui::graphwindowof(graphs::GrForm1);
        QVERIFY(one && one->isVisible());
        QCOMPARE(one->windowTitle(), QString("Graph Form 1"));
        one->resize(500, 400);
        QApplication::processEvents();
        expectseries(viewpicture(graphs::GrForm1), *graphs::graphMetafile1);
        // Closing it by its frame releases its graph.
        one->close();
        QVERIFY(!graphs::graphMetafile1);

        // The browser: Open reads a metafile and draws it over the window.
        window_->menuAction("Graph/Graph Browser")->trigger();
        QWidget* browser = gui::graphwindowof(graphs::BrowseGraph);
        QVERIFY(browser && browser->isVisible());
        QCOMPARE(browser->windowTitle(), QString("Jex7 Graph Browser"));
        browser->resize(520, 420);
        auto* open = browser->findChild<QAction*>("Open1");
        QVERIFY(open);
        platform::answerQueue().push_back(dir_.path().toStdString() + "/figw.wmf");
        open->trigger();
        QCOMPARE(browser->windowTitle(), QString("figw.wmf - Jex7 Graph Browser"));
        expectseries(viewpicture(graphs::BrowseGraph), static_cast<graphs::GraphWindow&>(graphs::BrowseGraph).picture());
        browser->findChild<QAction*>("Exit1")->trigger();
        QVERIFY(!browser->isVisible());
        QVERIFY(graphs::BrowseGraph.fileName.empty());
    }

    void annotationKeysWorkBeforeAClick() {
        // The editor's keys work as soon as it is the active window, with nothing in it clicked
        // (nothing in it has the keyboard), and again after a file dialog was cancelled.
        window_->menuAction("Graph/Annotations")->trigger();
        QWidget* sub = gui::annotationwindow();
        QVERIFY(sub);
        QTRY_VERIFY(QApplication::activeWindow() == sub);
        if (QWidget* f = sub->focusWidget()) f->clearFocus();
        for (int round = 0; round < 2; ++round) {
            QVERIFY2(whendialog(
                         [](QWidget* d) {
                             QVERIFY(qobject_cast<QFileDialog*>(d));
                             QTest::keyClick(d, Qt::Key_Escape);
                         },
                         [&] { QTest::keyClick(sub, Qt::Key_O, Qt::ControlModifier); }),
                     round == 0 ? "Ctrl+O in a fresh editor" : "Ctrl+O after a cancelled dialog");
            QTRY_VERIFY(QApplication::activeWindow() == sub);
        }
        QTest::keyClick(sub, Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!sub->isVisible());
        QVERIFY(!graphs::AnnGraphFm.visible);
    }

    void annotationDrawnWithTheMouseReadsBack() {
        window_->menuAction("Graph/Annotations")->trigger();
        QWidget* sub = gui::annotationwindow();
        QWidget* view = gui::annotationview();
        QVERIFY(sub && view);
        // A window of its own above the main window, opened maximised over the screen.
        QVERIFY(sub->isWindow());
        QCOMPARE(sub->parentWidget(), static_cast<QWidget*>(window_));
        QVERIFY(sub->isMaximized());
        QVERIFY(graphs::AnnGraphFm.visible);
        QCOMPARE(graphs::AnnGraphFm.clientWidth, view->width());
        QCOMPARE(graphs::AnnGraphFm.clientHeight, view->height());
        const int w = view->width(), h = view->height();
        QVERIFY(graphs::annScript.empty());

        // A plain line with the left button, a line with a head with the right one.
        const QPoint a(10, 20), b(w / 2, h / 2), c(w - 30, h / 3);
        QTest::mousePress(view, Qt::LeftButton, {}, a);
        QTest::mouseMove(view, b);
        QVERIFY(graphs::AnnGraphFm.dragging && graphs::AnnGraphFm.bandShown);
        QTest::mouseRelease(view, Qt::LeftButton, {}, b);
        QTest::mousePress(view, Qt::RightButton, {}, b);
        QTest::mouseMove(view, c);
        QTest::mouseRelease(view, Qt::RightButton, {}, c);
        // A text: the Text item's dialog, then a click where it goes.
        auto* text = sub->findChild<QAction*>("EditingText");
        QVERIFY(text);
        // The text dialog stays up beside the editor until Okay.
        QVERIFY(whendialog(
            [](QWidget* d) {
                QVERIFY(!QApplication::activeModalWidget());
                auto* edit = d->findChild<QLineEdit*>("TextEdit");
                QVERIFY(edit);
                QTest::keyClicks(edit, "Peak");
                auto* ok = d->findChild<QPushButton*>("OKBtn");
                QVERIFY(ok);
                ok->click();
                QVERIFY(!d->isVisible());
            },
            [&] { text->trigger(); }));
        QVERIFY(graphs::textPlacing);
        const QPoint t(40, h - 50);
        QTest::mouseClick(view, Qt::LeftButton, {}, t);

        // The script: the two lines and the text, in fractions of the client area.
        const QStringList lines = QString::fromStdString(graphs::annScript).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        auto numbers = [](const QString& line, int skip) {
            std::vector<double> v;
            const QStringList parts = line.split(' ');
            for (int i = 1; i <= skip; ++i) v.push_back(QString(parts[i]).remove('>').toDouble());
            return v;
        };
        const std::vector<double> first = numbers(lines[0], 4), second = numbers(lines[1], 4);
        const double expectFirst[] = {10.0 / w, 20.0 / h, double(b.x()) / w, double(b.y()) / h};
        const double expectSecond[] = {double(b.x()) / w, double(b.y()) / h, double(c.x()) / w, double(c.y()) / h};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(std::fabs(first[i] - expectFirst[i]) < 1e-12);
            QVERIFY(std::fabs(second[i] - expectSecond[i]) < 1e-12);
        }
        QVERIFY(lines[0].startsWith("annline ") && !lines[0].endsWith(">"));
        QVERIFY(lines[1].startsWith("annline ") && lines[1].endsWith(">"));
        QVERIFY(lines[2].startsWith("anntext ") && lines[2].endsWith(" Peak"));
        const std::vector<double> at = numbers(lines[2], 2);
        QVERIFY(std::fabs(at[0] - double(t.x()) / w) < 1e-12 && std::fabs(at[1] - double(t.y()) / h) < 1e-12);
        // The green line of the editor's pen on the window.
        const QColor green(0, 0x80, 0);
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(colournear(shown, QLineF(a, b).center(), green));
        QVERIFY(colournear(shown, QLineF(b, c).center(), green));

        // Saved (in the working directory, by its base name) and read back.
        const std::string script = graphs::annScript;
        platform::answerQueue().push_back(dir_.path().toStdString() + "/sub/pic.ann");
        sub->findChild<QAction*>("Save/Annotation")->trigger();
        QCOMPARE(readall("pic.ann").toStdString(), script);
        sub->findChild<QAction*>("File/New")->trigger();
        QVERIFY(graphs::annScript.empty());
        QVERIFY(!colournear(view->grab().toImage().convertToFormat(QImage::Format_RGB32), QLineF(a, b).center(), green));
        platform::answerQueue().push_back("pic.ann");
        sub->findChild<QAction*>("Open/Annotation")->trigger();
        QCOMPARE(graphs::annScript, script);
        const QImage replayed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(colournear(replayed, QLineF(a, b).center(), green));
        // Resizing keeps the script.
        sub->showNormal();
        sub->resize(400, 300);
        QApplication::processEvents();
        QCOMPARE(graphs::AnnGraphFm.clientWidth, view->width());
        QCOMPARE(graphs::annScript, script);
        // Exit closes it.
        sub->findChild<QAction*>("Exit1")->trigger();
        QVERIFY(!sub->isVisible());
        QVERIFY(!graphs::AnnGraphFm.visible);
    }

    void annotationFileDialogsListTheirKindOfFile_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("open an annotation") << "Open/Annotation" << QStringList{"Annotations (ann) (*.ann)"};
        QTest::newRow("open a metafile") << "Open/Metafile" << QStringList{"Windows Metafiles (wmf, emf) (*.wmf *.emf)"};
        QTest::newRow("save an annotation") << "Save/Annotation" << QStringList{"Annotations (ann) (*.ann)"};
        QTest::newRow("save a metafile") << "Save/Metafile" << QStringList{"Metafiles (wmf) (*.wmf)"};
    }

    void annotationFileDialogsListTheirKindOfFile() {
        // Each file dialog of the annotation editor lists the files of its kind, not every file.
        QFETCH(QString, item);
        QFETCH(QStringList, filters);
        window_->menuAction("Graph/Annotations")->trigger();
        QWidget* sub = gui::annotationwindow();
        QVERIFY(sub);
        auto* action = sub->findChild<QAction*>(item);
        QVERIFY2(action, qPrintable(item));
        QStringList listed;
        QString chosen;
        QVERIFY(whendialog(
            [&](QWidget* d) {
                auto* dialog = qobject_cast<QFileDialog*>(d);
                QVERIFY(dialog);
                listed = dialog->nameFilters();
                chosen = dialog->selectedNameFilter();
                QTest::keyClick(d, Qt::Key_Escape);
            },
            [&] { action->trigger(); }));
        QCOMPARE(listed, filters);
        QCOMPARE(chosen, filters.first());
        sub->findChild<QAction*>("Exit1")->trigger();
        QVERIFY(!sub->isVisible());
    }

    void longGraphPaintsQuickly() {
        // Four series of 1999 observations, drawn as the graph command draws them.
        graphs::JexGraph g;
        float none[10] = {};
        g.setTitles("Four long series", "", "", 'y', 'i', 'y', 0, 0, none, none);
        for (int s = 0; s < 4; ++s) {
            std::vector<float> v(1999);
            for (int t = 0; t < 1999; ++t) v[t] = static_cast<float>(100 + 10 * s + 20 * std::sin(t * 0.01 * (s + 1)));
            g.addSeries(("s" + std::to_string(s + 1)).c_str(), JexDate(1, 1, 1), v.data(), 1999);
        }
        g.setRange(0, 0, 1998);
        graphs::Canvas canvas;
        QCOMPARE(graphs::drawgraph(g, canvas, {}), 32);
        graphs::graphMetafile = std::make_unique<graphs::Metafile>();
        graphs::graphMetafile->records = canvas.takeRecords();
        QVERIFY(graphs::graphMetafile->records.size() > 8000);
        graphs::GraphForm.show();
        QWidget* sub = graphwindow();
        sub->showNormal();
        sub->resize(900, 680);
        QWidget* view = gui::graphview(graphs::GraphForm);
        // The processor time of this thread, where the painting runs: what other processes
        // of a loaded machine take does not count against the bound.
        auto threadms = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
        };
        std::vector<double> ms;
        for (int i = 0; i < 11; ++i) {
            const double started = threadms();
            graphs::GraphForm.paint();
            view->repaint();
            ms.push_back(threadms() - started);
        }
        std::sort(ms.begin(), ms.end());
        // The same picture through its SVG twin and Qt's SVG renderer, for comparison.
        std::vector<double> svgms;
        for (int i = 0; i < 5; ++i) {
            const double started = threadms();
            QImage image(view->size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QSvgRenderer svg(QByteArray::fromStdString(
                graphs::writesvg(*graphs::graphMetafile, view->width(), view->height())));
            QPainter painter(&image);
            svg.render(&painter, gui::picturebox(graphs::graphMetafile->width, graphs::graphMetafile->height, view->size()));
            painter.end();
            svgms.push_back(threadms() - started);
        }
        std::sort(svgms.begin(), svgms.end());
        qInfo("a graph of 4 series of 1999 observations (%zu records) painted in %.1f ms at %dx%d (median of 11); "
              "through its SVG twin %.1f ms (median of 5), %.3f of that",
              graphs::graphMetafile->records.size(), ms[5], view->width(), view->height(), svgms[2], ms[5] / svgms[2]);
        // (With pictures asked for, each painting also writes one.)
        if (!qEnvironmentVariableIsSet("JEXW_SNAPSHOTS")) QVERIFY(ms[5] < paintBoundMs);
        expectseries(viewpicture(graphs::GraphForm), *graphs::graphMetafile, false);
    }
};

QTEST_MAIN(GraphWindowsTest)
#include "graphwindows_test.moc"
