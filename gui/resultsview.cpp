// The results window: what the commands print, in the settings' font and colours.
#include "gui/mainwindow.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTimer>

#include "forms/mainform.h"
#include "platform/qt/qtext.h"

namespace gui {

namespace {

using platform::qs;

// A colour of the settings: red in the low byte, then green, then blue.
QColor settingscolor(int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

}  // namespace

ResultsView::ResultsView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("Results");
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    applySettings();
}

void ResultsView::applySettings(int pointSize) {
    QFont font;
    if (QFontDatabase::families().contains(qs(mainFont.name))) {
        font = QFont(qs(mainFont.name));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    font.setStyleHint(QFont::TypeWriter);
    if (pointSize > 0) font.setPointSize(pointSize);
    else if (mainFont.size > 0) font.setPointSize(mainFont.size);
    font.setBold(mainFont.bold);
    font.setItalic(mainFont.italic);
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Base, settingscolor(mainColor));
    p.setColor(QPalette::Text, settingscolor(mainFont.color));
    setPalette(p);
}

void ResultsView::append(const std::string& line) {
    // Line breaks inside a line show as further lines, as on the console.
    QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    if (!pending_.isEmpty()) pending_ += QLatin1Char('\n');
    pending_ += text;
    lastAppend_.start();
    unpainted_ = true;
    // Lines printed outside a command (a timer, start-up) are shown at the next turn of the
    // event loop.
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            flushQueued_ = false;
            flush();
        });
    }
}

void ResultsView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (unpainted_ && pending_.isEmpty()) {
        unpainted_ = false;
        latencyMs_ = static_cast<double>(lastAppend_.nsecsElapsed()) / 1e6;
    }
}

void ResultsView::clear() {
    pending_.clear();
    QPlainTextEdit::clear();
}

void ResultsView::flush() {
    if (pending_.isEmpty()) return;
    // One block of lines in one insertion; the view keeps to the end.
    QString text;
    text.swap(pending_);
    appendPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace gui
