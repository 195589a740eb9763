// The text control of the editor windows, painted straight from the editor's text.
#include "gui/editorwindows.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/formdialog.h"
#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "gui/session.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qtext.h"

namespace gui {

namespace {

// True when the bytes are UTF-8 that the control shows line for line: no paragraph or line
// separator (U+2028, U+2029), which a text layout takes for breaks of its own.
bool showableutf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t more = 0;
        std::uint32_t code = 0, least = 0;
        if ((c & 0xe0) == 0xc0) more = 1, code = c & 0x1f, least = 0x80;
        else if ((c & 0xf0) == 0xe0) more = 2, code = c & 0x0f, least = 0x800;
        else if ((c & 0xf8) == 0xf0) more = 3, code = c & 0x07, least = 0x10000;
        else return false;
        if (i + more >= n) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3f);
        }
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code == 0x2028 ||
            code == 0x2029)
            return false;
        i += more + 1;
    }
    return true;
}

// The bytes of a UTF-8 sequence that starts with this byte (1 for a byte that starts none).
inline std::size_t sequencelength(unsigned char c) {
    if (c >= 0xf0) return 4;
    if (c >= 0xe0) return 3;
    if (c >= 0xc0) return 2;
    return 1;
}

inline bool continuationbyte(unsigned char c) { return (c & 0xc0) == 0x80; }

// A letter, digit, '_' or a byte of a character beyond ASCII: what a word is made of.
inline bool wordchar(unsigned char c) { return wordbyte(c) || c >= 0x80; }

}  // namespace

EditorText::EditorText(EditorWindow* window, TextBuffer& buffer) : window_(window), buffer_(&buffer) {
    setObjectName("Editor");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    blink_ = new QTimer(this);
    connect(blink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        // Only the caret's line is painted again.
        if (!buffer_) return;
        const long long row = static_cast<long long>(buffer_->lineOf(caret_)) - verticalScrollBar()->value();
        if (row >= 0 && row <= visibleLines())
            viewport()->update(0, static_cast<int>(row) * lineHeight_, viewport()->width(), lineHeight_);
    });
    measure();
    buffer_->setListener(this);
}

EditorText::~EditorText() { detach(); }

void EditorText::detach() {
    if (buffer_) buffer_->setListener(nullptr);
    buffer_ = nullptr;
}

void EditorText::measure() {
    const QFontMetrics m(font());
    lineHeight_ = std::max(1, m.lineSpacing());
    charWidth_ = std::max(1, m.horizontalAdvance(QLatin1Char('x')));
    updateScrollBars();
}

int EditorText::visibleLines() const { return std::max(1, viewport()->height() / lineHeight_); }

void EditorText::updateScrollBars() {
    if (!buffer_) return;
    const int lines = static_cast<int>(std::min<std::size_t>(buffer_->lineCount(), 1u << 30));
    verticalScrollBar()->setRange(0, std::max(0, lines - visibleLines()));
    verticalScrollBar()->setPageStep(visibleLines());
    verticalScrollBar()->setSingleStep(1);
    const int width = static_cast<int>(std::min<std::size_t>(widest_ + 2, 1u << 20)) * charWidth_ + 4;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(charWidth_);
}

void EditorText::showAll() {
    if (!buffer_) return;
    utf8_ = showableutf8(buffer_->bytes());
    widest_ = 0;
    for (std::size_t line = 0, n = buffer_->lineCount(); line < n; ++line)
        widest_ = std::max(widest_, buffer_->lineTextEnd(line) - buffer_->lineStart(line));
    updateScrollBars();
    anchor_ = buffer_->selStart();
    caret_ = buffer_->selEnd();
    scrollTo(caret_);
    viewport()->update();
}

QString EditorText::shownLine(std::size_t line) const {
    if (!buffer_ || line >= buffer_->lineCount()) return {};
    const std::size_t from = buffer_->lineStart(line), to = buffer_->lineTextEnd(line);
    const char* p = buffer_->bytes().data() + from;
    const auto n = static_cast<qsizetype>(to - from);
    return utf8_ ? QString::fromUtf8(p, n) : QString::fromLatin1(p, n);
}

QString EditorText::shownText() const {
    QStringList lines;
    for (std::size_t line = 0; buffer_ && line < buffer_->lineCount(); ++line) lines << shownLine(line);
    return lines.join(QLatin1Char('\n'));
}

QString EditorText::selectedText() const {
    if (!buffer_) return {};
    const std::size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    const std::size_t first = buffer_->lineOf(a), last = buffer_->lineOf(b);
    QStringList parts;
    for (std::size_t line = first; line <= last; ++line) {
        const std::size_t start = buffer_->lineStart(line);
        const std::size_t from = line == first ? a - std::min(a, start) : 0;
        const std::size_t end = std::min(b, buffer_->lineTextEnd(line)) - start;
        parts << shownLine(line).mid(unitOf(line, from), unitOf(line, std::max(end, from)) - unitOf(line, from));
    }
    return parts.join(QLatin1Char('\n'));
}

std::string EditorText::encode(const QString& text) const {
    const QByteArray bytes = utf8_ ? text.toUtf8() : text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int EditorText::unitOf(std::size_t line, std::size_t column) const {
    if (!utf8_) return static_cast<int>(column);
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_->bytes().data() + buffer_->lineStart(line));
    int units = 0;
    for (std::size_t i = 0; i < column;) {
        const std::size_t n = sequencelength(p[i]);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

std::size_t EditorText::columnOf(std::size_t line, int unit) const {
    const std::size_t length = buffer_->lineTextEnd(line) - buffer_->lineStart(line);
    if (!utf8_) return std::min(static_cast<std::size_t>(std::max(unit, 0)), length);
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_->bytes().data() + buffer_->lineStart(line));
    std::size_t i = 0;
    for (int units = 0; i < length && units < unit;) {
        const std::size_t n = sequencelength(p[i]);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return std::min(i, length);
}

void EditorText::layoutLine(std::size_t line, QTextLayout& layout) const {
    layout.setText(shownLine(line));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(8.0 * charWidth_);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    if (l.isValid()) l.setLineWidth(1e7);
    layout.endLayout();
}

QPoint EditorText::pointOf(std::size_t pos) const {
    const std::size_t line = buffer_->lineOf(pos);
    const std::size_t column = std::min(pos, buffer_->lineTextEnd(line)) - buffer_->lineStart(line);
    QTextLayout layout;
    layoutLine(line, layout);
    const QTextLine l = layout.lineAt(0);
    const qreal x = l.isValid() ? l.cursorToX(unitOf(line, column)) : 0;
    const auto row = static_cast<long long>(line) - verticalScrollBar()->value();
    return QPoint(static_cast<int>(x) + 2 - horizontalScrollBar()->value(),
                  static_cast<int>(row * lineHeight_ + lineHeight_ / 2));
}

std::size_t EditorText::positionInLine(std::size_t line, int x) const {
    QTextLayout layout;
    layoutLine(line, layout);
    const QTextLine l = layout.lineAt(0);
    const int unit = l.isValid() ? l.xToCursor(x - 2 + horizontalScrollBar()->value()) : 0;
    return buffer_->lineStart(line) + columnOf(line, unit);
}

std::size_t EditorText::positionAt(const QPoint& point) const {
    const long long row = point.y() < 0 ? -1 - (-point.y() - 1) / lineHeight_ : point.y() / lineHeight_;
    const long long line = std::clamp<long long>(verticalScrollBar()->value() + row, 0,
                                                 static_cast<long long>(buffer_->lineCount()) - 1);
    return positionInLine(static_cast<std::size_t>(line), point.x());
}

void EditorText::scrollTo(std::size_t pos) {
    if (!buffer_) return;
    const auto line = static_cast<int>(std::min<std::size_t>(buffer_->lineOf(pos), 1u << 30));
    const int first = verticalScrollBar()->value();
    if (line < first) verticalScrollBar()->setValue(line);
    else if (line >= first + visibleLines()) verticalScrollBar()->setValue(line - visibleLines() + 1);
    const int x = pointOf(pos).x() + horizontalScrollBar()->value();
    if (x > horizontalScrollBar()->maximum() + viewport()->width() - charWidth_)
        horizontalScrollBar()->setMaximum(x - viewport()->width() + 2 * charWidth_);
    if (x < horizontalScrollBar()->value() + charWidth_) horizontalScrollBar()->setValue(std::max(0, x - 4 * charWidth_));
    else if (x > horizontalScrollBar()->value() + viewport()->width() - charWidth_)
        horizontalScrollBar()->setValue(x - viewport()->width() + 4 * charWidth_);
}

std::size_t EditorText::nextPosition(std::size_t pos) const {
    const std::size_t size = buffer_->size();
    if (pos >= size) return size;
    const std::size_t line = buffer_->lineOf(pos);
    if (pos >= buffer_->lineTextEnd(line)) return buffer_->lineBreakEnd(line);
    if (!utf8_) return pos + 1;
    return std::min(pos + sequencelength(static_cast<unsigned char>(buffer_->bytes()[pos])), buffer_->lineTextEnd(line));
}

std::size_t EditorText::previousPosition(std::size_t pos) const {
    if (pos == 0) return 0;
    const std::size_t line = buffer_->lineOf(pos);
    const std::size_t start = buffer_->lineStart(line);
    if (pos <= start) return buffer_->lineTextEnd(line - 1);
    if (pos > buffer_->lineTextEnd(line)) return buffer_->lineTextEnd(line);
    --pos;
    if (utf8_)
        while (pos > start && continuationbyte(static_cast<unsigned char>(buffer_->bytes()[pos]))) --pos;
    return pos;
}

std::size_t EditorText::nextWord(std::size_t pos) const {
    const std::string& t = buffer_->bytes();
    const std::size_t end = buffer_->lineTextEnd(buffer_->lineOf(pos));
    if (pos >= end) return nextPosition(pos);
    while (pos < end && wordchar(static_cast<unsigned char>(t[pos]))) ++pos;
    while (pos < end && !wordchar(static_cast<unsigned char>(t[pos]))) ++pos;
    return pos;
}

std::size_t EditorText::previousWord(std::size_t pos) const {
    const std::string& t = buffer_->bytes();
    const std::size_t start = buffer_->lineStart(buffer_->lineOf(pos));
    if (pos <= start) return previousPosition(pos);
    while (pos > start && !wordchar(static_cast<unsigned char>(t[pos - 1]))) --pos;
    while (pos > start && wordchar(static_cast<unsigned char>(t[pos - 1]))) --pos;
    return pos;
}

void EditorText::pushSelection() {
    if (!buffer_) return;
    const std::size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    if (buffer_->selStart() == a && buffer_->selEnd() == b) return;
    forwarding_ = true;
    buffer_->select(a, b - a);
    forwarding_ = false;
}

void EditorText::setSelection(std::size_t anchor, std::size_t caret) {
    if (!buffer_) return;
    anchor_ = std::min(anchor, buffer_->size());
    caret_ = std::min(caret, buffer_->size());
    pushSelection();
    scrollTo(caret_);
    restartCaret();
}

void EditorText::moveTo(std::size_t pos, bool extend, bool keepColumn) {
    if (!keepColumn) desiredX_ = -1;
    caret_ = pos;
    if (!extend) anchor_ = pos;
    pushSelection();
    scrollTo(caret_);
    restartCaret();
}

void EditorText::restartCaret() {
    caretOn_ = true;
    if (hasFocus() && QApplication::cursorFlashTime() > 0) blink_->start(QApplication::cursorFlashTime() / 2);
    viewport()->update();
}

void EditorText::typeBytes(const std::string& bytes) {
    if (!buffer_) return;
    const std::size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    if (a == b && bytes.empty()) return;
    forwarding_ = true;
    buffer_->type(a, b - a, bytes);
    forwarding_ = false;
    anchor_ = caret_ = buffer_->selStart();
    desiredX_ = -1;
    window_->form().EditorChange();
    scrollTo(caret_);
    restartCaret();
    window_->sync();
}

void EditorText::eraseTo(std::size_t other) {
    if (anchor_ == caret_) anchor_ = other;
    typeBytes({});
}

void EditorText::textChanged(std::size_t pos, std::size_t, std::size_t inserted) {
    if (!buffer_) return;
    const platform::FloatingPointGuard keep;
    // Nothing is copied: the lines are painted from the text. What is kept about them follows:
    // the longest line, and whether the text is still UTF-8 (a text loaded whole is looked at
    // again).
    const std::size_t first = buffer_->lineOf(pos), last = buffer_->lineOf(pos + inserted);
    if (pos == 0 && inserted == buffer_->size()) {
        utf8_ = showableutf8(buffer_->bytes());
        widest_ = 0;
    }
    const std::size_t from = buffer_->lineStart(first), to = buffer_->lineTextEnd(last);
    if (utf8_ && !showableutf8(std::string_view(buffer_->bytes()).substr(from, to - from))) utf8_ = false;
    for (std::size_t line = first; line <= last; ++line)
        widest_ = std::max(widest_, buffer_->lineTextEnd(line) - buffer_->lineStart(line));
    anchor_ = std::min(anchor_, buffer_->size());
    caret_ = std::min(caret_, buffer_->size());
    updateScrollBars();
    viewport()->update();
}

void EditorText::selectionChanged() {
    if (forwarding_ || !buffer_) return;
    // A selection the editor's handlers made (Find, Undo, a run's caret put back).
    const std::size_t a = buffer_->selStart(), b = buffer_->selEnd();
    if (std::min(anchor_, caret_) == a && std::max(anchor_, caret_) == b) return;
    anchor_ = a;
    caret_ = b;
    desiredX_ = -1;
    scrollTo(caret_);
    viewport()->update();
}

void EditorText::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(event->rect(), pal.color(QPalette::Base));
    if (!buffer_) return;
    p.setPen(pal.color(QPalette::Text));
    const std::size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    const auto top = static_cast<std::size_t>(verticalScrollBar()->value());
    const int x0 = 2 - horizontalScrollBar()->value();
    const int firstRow = std::max(0, event->rect().top() / lineHeight_);
    const int lastRow = event->rect().bottom() / lineHeight_;
    const std::size_t caretLine = buffer_->lineOf(caret_);
    QTextCharFormat selected;
    selected.setBackground(pal.color(QPalette::Highlight));
    selected.setForeground(pal.color(QPalette::HighlightedText));
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::size_t line = top + static_cast<std::size_t>(row);
        if (line >= buffer_->lineCount()) break;
        const std::size_t start = buffer_->lineStart(line), end = buffer_->lineTextEnd(line);
        QTextLayout layout;
        layoutLine(line, layout);
        const QPointF at(x0, row * lineHeight_);
        QList<QTextLayout::FormatRange> marks;
        if (a < b && a <= end && b >= start) {
            const int from = unitOf(line, std::max(a, start) - start);
            const int to = unitOf(line, std::min(b, end) - start);
            if (to > from) marks.push_back({from, to - from, selected});
        }
        layout.draw(&p, at, marks);
        // The line's break, when selected, as a blank's width.
        if (a <= end && b > end && line + 1 < buffer_->lineCount()) {
            const qreal x = layout.lineAt(0).cursorToX(unitOf(line, end - start));
            p.fillRect(QRectF(at.x() + x, at.y(), charWidth_, lineHeight_), pal.color(QPalette::Highlight));
        }
        if (line == caretLine && caretOn_ && hasFocus())
            layout.drawCursor(&p, at, unitOf(line, std::min(caret_, end) - start), 1);
    }
}

void EditorText::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void EditorText::scrollContentsBy(int, int) { viewport()->update(); }

bool EditorText::focusNextPrevChild(bool) { return false; }  // Tab types a tab

void EditorText::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartCaret();
}

void EditorText::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_->stop();
    viewport()->update();  // the selection stays shown
}

void EditorText::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure();
        viewport()->update();
    }
}

void EditorText::keyPressEvent(QKeyEvent* event) {
    if (!buffer_) return;
    const platform::FloatingPointGuard keep;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const std::size_t line = buffer_->lineOf(caret_);
    auto vertical = [&](long long by) {
        if (desiredX_ < 0) desiredX_ = pointOf(caret_).x();
        const long long target = std::clamp<long long>(static_cast<long long>(line) + by, 0,
                                                       static_cast<long long>(buffer_->lineCount()) - 1);
        const std::size_t pos = positionInLine(static_cast<std::size_t>(target), desiredX_);
        if (by != 0 && std::abs(by) > 1)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(by));
        moveTo(pos, shift, true);
    };
    switch (event->key()) {
        case Qt::Key_Left:
            if (!shift && anchor_ != caret_ && !ctrl) moveTo(std::min(anchor_, caret_), false);
            else moveTo(ctrl ? previousWord(caret_) : previousPosition(caret_), shift);
            return;
        case Qt::Key_Right:
            if (!shift && anchor_ != caret_ && !ctrl) moveTo(std::max(anchor_, caret_), false);
            else moveTo(ctrl ? nextWord(caret_) : nextPosition(caret_), shift);
            return;
        case Qt::Key_Up: vertical(-1); return;
        case Qt::Key_Down: vertical(1); return;
        case Qt::Key_PageUp: vertical(-visibleLines()); return;
        case Qt::Key_PageDown: vertical(visibleLines()); return;
        case Qt::Key_Home: moveTo(ctrl ? 0 : buffer_->lineStart(line), shift); return;
        case Qt::Key_End: moveTo(ctrl ? buffer_->size() : buffer_->lineTextEnd(line), shift); return;
        case Qt::Key_Backspace:
            eraseTo(ctrl ? previousWord(caret_) : previousPosition(caret_));
            return;
        case Qt::Key_Delete:
            eraseTo(ctrl ? nextWord(caret_) : nextPosition(caret_));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: typeBytes(buffer_->lineBreak()); return;
        case Qt::Key_Tab:
            if (!ctrl) typeBytes("\t");
            return;
        default: break;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        anchor_ = 0;
        moveTo(buffer_->size(), true);
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return c.isPrint() || c == QLatin1Char('\t');
    });
    if (printable && !(ctrl && !(event->modifiers() & Qt::AltModifier))) {
        typeBytes(encode(typed));
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void EditorText::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) typeBytes(encode(event->commitString()));
    event->accept();
}

QVariant EditorText::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle && buffer_) {
        const QPoint at = pointOf(caret_);
        return QRect(at.x(), at.y() - lineHeight_ / 2, 1, lineHeight_);
    }
    if (query == Qt::ImEnabled) return true;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void EditorText::mousePressEvent(QMouseEvent* event) {
    if (!buffer_ || event->button() != Qt::LeftButton) return;
    dragging_ = true;
    moveTo(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void EditorText::mouseMoveEvent(QMouseEvent* event) {
    if (!buffer_ || !dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    moveTo(positionAt(event->position().toPoint()), true);
}

void EditorText::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void EditorText::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!buffer_ || event->button() != Qt::LeftButton) return;
    // The word under the mouse.
    const std::size_t at = positionAt(event->position().toPoint());
    const std::string& t = buffer_->bytes();
    const std::size_t line = buffer_->lineOf(at);
    std::size_t from = at, to = at;
    const std::size_t start = buffer_->lineStart(line), end = buffer_->lineTextEnd(line);
    while (from > start && wordchar(static_cast<unsigned char>(t[from - 1]))) --from;
    while (to < end && wordchar(static_cast<unsigned char>(t[to]))) ++to;
    anchor_ = from;
    moveTo(to, true);
}

void EditorText::contextMenuEvent(QContextMenuEvent* event) { window_->popup(event->globalPos()); }

}  // namespace gui
