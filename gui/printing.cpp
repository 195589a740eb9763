#include "gui/printing.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "graphs/canvas.h"
#include "graphs/wmf.h"
#include "gui/formdialog.h"
#include "gui/graphpaint.h"
#include "platform/platform.h"
#include "platform/printspool.h"
#include "platform/qt/qt_platform.h"

namespace gui {

namespace {

QWidget* parentWidget = nullptr;
std::function<bool()> showDialogs;

QFont printfont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

// The page's paintable area in the painter's units (its origin at the top left of it).
QRectF pagearea(QPrinter& printer) { return QRectF(0, 0, printer.width(), printer.height()); }

bool painttext(QPrinter& printer, const std::string& text) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QFont font = printfont();
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    const double step = metrics.lineSpacing();
    const int perPage = linesperpage(printer);
    int onPage = 0;
    bool ok = true;
    std::size_t at = 0;
    while (at < text.size() && ok) {
        std::size_t end = text.find_first_of("\n\f", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Tabs to the next multiple of eight columns.
        std::string shown;
        for (char c : line) {
            if (c == '\t') shown.append(8 - shown.size() % 8, ' ');
            else shown += c;
        }
        if (onPage == perPage) {
            ok = printer.newPage();
            onPage = 0;
        }
        painter.drawText(QPointF(0, onPage * step + metrics.ascent()), QString::fromLocal8Bit(shown));
        ++onPage;
        // A form feed ends the page (a page already full is ended by the next line).
        if (end < text.size() && text[end] == '\f' && end + 1 < text.size() && onPage < perPage) onPage = perPage;
        at = end + 1;
    }
    return painter.end() && ok;
}

bool paintmetafile(QPrinter& printer, const platform::PrintJob& job) {
    const int w = job.pageWidth > 0 ? job.pageWidth : 1500, h = job.pageHeight > 0 ? job.pageHeight : 1125;
    graphs::Canvas canvas(w, h);
    // The file draws with the device's own pen and brush until it selects its own.
    canvas.setPen(graphs::Pen{});
    canvas.setBrush(graphs::Brush{});
    std::string error;
    if (graphs::readwmf(reinterpret_cast<const std::uint8_t*>(job.content.data()), job.content.size(), canvas,
                        error) != 0)
        return false;
    const QRectF page = pagearea(printer);
    const double scale = std::min(page.width() / w, page.height() / h);
    const QRectF target(page.left() + (page.width() - w * scale) / 2, page.top(), w * scale, h * scale);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    playrecords(painter, canvas.records(), w, h, target);
    return painter.end();
}

// The PDF file the print dialog proposes: the job's name (its title's last part, without its
// extension) in the working folder, as the spool writes its files there. (The dialog's own
// proposal puts the title after the home folder, a path that names no folder when the title
// is a full path.)
QString proposedpdf(const std::string& title) {
    QString name = QFileInfo(QString::fromStdString(title).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name.truncate(dot);
    if (name.trimmed().isEmpty()) name = "print";
    return QDir::current().absoluteFilePath(name + ".pdf");
}

std::string printername(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat) return printer.outputFileName().toStdString();
    return printer.printerName().toStdString();
}

int printdialog(const platform::PrintJob& job, std::string& where) {
    const platform::FloatingPointGuard keep;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(job.title));
    printer.setPageOrientation(job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!platform::answerQueue().empty()) {
        // A scripted run: the print dialog takes no queued answer (jex's takes none, and a list
        // of answers shared by both stays in step); the spool keeps the job, as jex's does.
        return -1;
    } else if (showDialogs && showDialogs()) {
        platform::countShowing();
        const KeyboardBack back;  // the dialog belongs to the main window
        QPrintDialog dialog(&printer, parentWidget);
        dialog.setWindowTitle("Print " + QString::fromStdString(job.title));
        if (auto* file = dialog.findChild<QLineEdit*>("filename"); file && printer.outputFileName().isEmpty())
            file->setText(proposedpdf(job.title));
        if (dialog.exec() != QDialog::Accepted) return 0;
    } else {
        // Nobody to answer: the dialog's default, the default printer; without one the spool
        // keeps the job.
        if (QPrinterInfo::defaultPrinter().isNull()) return -1;
    }
    if (!paintjob(printer, job)) return -1;
    where = printername(printer);
    return 1;
}

}  // namespace

int linesperpage(QPrinter& printer) {
    const QFontMetricsF metrics(printfont(), &printer);
    return std::max(1, static_cast<int>(pagearea(printer).height() / metrics.lineSpacing()));
}

bool paintjob(QPrinter& printer, const platform::PrintJob& job) {
    return job.text ? painttext(printer, job.content) : paintmetafile(printer, job);
}

void installprinting(QWidget* parent, std::function<bool()> dialogsShown) {
    parentWidget = parent;
    showDialogs = std::move(dialogsShown);
    platform::printDialogRenderer = parent ? printdialog : nullptr;
}

}  // namespace gui
