// Save and Print of the graph windows: the graph written to a file of the kind its name says,
// the save dialog, the print dialog.
#include "gui/graphwindows.h"

#include "gui/graphwindows_internal.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/printout.h"
#include "forms/dialogs.h"
#include "graphs/annot_editor.h"
#include "graphs/graph_command.h"
#include "graphs/graph_windows.h"
#include "graphs/svg.h"
#include "gui/formdialog.h"
#include "gui/graphpaint.h"
#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "gui/session.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qtext.h"

namespace gui {

namespace {

using graphwindowsshared::mainWindow;
using graphwindowsshared::showDialogs;

using platform::qs;

bool personanswers() { return showDialogs && showDialogs() && !platform::current().answerQueued(); }

// The extension of a file name in lower case, without its dot; empty when it has none.
std::string extension(const std::string& name) {
    const std::size_t slash = name.find_last_of("\\/");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool knownkind(const std::string& ext) { return ext == "wmf" || ext == "svg" || ext == "png" || ext == "pdf"; }

// The client size of the graph window (the size of the pictures saved).
QSize graphclient() {
    graphs::GraphWindow& w = graphs::GraphForm;
    return QSize(w.clientWidth(), w.clientHeight());
}

}  // namespace

bool savegraph(const graphs::Metafile& m, const std::string& path) {
    const platform::FloatingPointGuard keep;
    return writegraphfile(m, path, graphclient());
}

// The save dialog: a file dialog whose filter chooses the kind of file unless the name's
// extension names one. Queued answers, and a run nobody answers, go to the model's own dialog.
bool askgraphfile(std::string& name) {
    const platform::FloatingPointGuard keep;
    std::string ext = "wmf";
    if (personanswers()) {
        platform::countShowing();
        const KeyboardBack back;
        QFileDialog dialog(mainWindow, "Give Filename for Graph");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        const QStringList filters{"Windows Metafile (*.wmf)", "SVG picture (*.svg)", "PNG picture (*.png)",
                                  "PDF document (*.pdf)"};
        dialog.setNameFilters(filters);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        name = dialog.selectedFiles().first().toStdString();
        static const char* const kinds[] = {"wmf", "svg", "png", "pdf"};
        const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
        if (chosen >= 0) ext = kinds[chosen];
    } else {
        if (graphs::SaveGrFm.showModalResult() != 1) return false;
        name = graphs::SaveGrFm.text("Edit1");
    }
    if (name.empty()) return false;
    if (!knownkind(extension(name))) name += "." + ext;
    return true;
}

int printgraph(const graphs::Metafile& m, const std::string& title) {
    // Queued answers and a run nobody answers take the console's dialog and the print spool.
    if (!personanswers()) return 1;
    const platform::FloatingPointGuard keep;
    platform::countShowing();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(qs(title));
    printer.setPageOrientation(printerOrientation == Orientation::landscape ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait);
    const KeyboardBack back;
    QPrintDialog dialog(&printer, mainWindow);
    dialog.setWindowTitle("Print");
    if (dialog.exec() != QDialog::Accepted) return 0;
    // Each copy is a print job of its own.
    const int copies = std::clamp(printer.copyCount(), 1, static_cast<int>(graphs::maxPrintCopies));
    printer.setCopyCount(1);
    for (int i = 0; i < copies; ++i) {
        QPainter painter;
        bool printed = painter.begin(&printer);
        if (printed) {
            const QRectF page(0, 0, printer.width(), printer.height());
            playrecords(painter, m.records, m.width, m.height, fittedbox(m.width, m.height, page));
            printed = painter.end();
        }
        if (!printed) {
            printout("\nError:  cannot print the graph on %s.\n", printer.printerName().toStdString().c_str());
            return -1;
        }
    }
    return 0;
}

bool writegraphfile(const graphs::Metafile& m, const std::string& path, QSize client) {
    const std::string ext = extension(path);
    const QSize size(std::max(client.width(), 1), std::max(client.height(), 1));
    if (ext == "svg") {
        const std::string svg = graphs::writesvg(m, size.width(), size.height());
        return graphs::writewholefile(path, svg.data(), svg.size());
    }
    if (ext != "png" && ext != "pdf") return graphs::savemetafile(m, path);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (ext == "png") {
        // The graph's own shape, as large as it fits the client area (the SVG copy's size).
        int shapeWidth = size.width(), shapeHeight = size.height();
        graphs::svgsize(m, shapeWidth, shapeHeight);
        const QSize shape = QSize(shapeWidth, shapeHeight).expandedTo(QSize(1, 1));
        QImage image(shape, QImage::Format_RGB32);
        QPainter painter(&image);
        paintpicture(painter, m, shape, recordcolour(static_cast<std::uint32_t>(graphs::GraphForm.colour)));
        painter.end();
        if (!image.save(&buffer, "PNG")) return false;
    } else {
        QPdfWriter pdf(&buffer);
        pdf.setCreator("Jex7");
        pdf.setTitle(qs(graphs::graphCaption));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&pdf)) return false;
        const QRectF page(0, 0, pdf.width(), pdf.height());
        playrecords(painter, m.records, m.width, m.height, fittedbox(m.width, m.height, page));
        if (!painter.end()) return false;
    }
    buffer.close();
    return graphs::writewholefile(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace gui
