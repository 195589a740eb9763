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

using platform::qs;

// A colour of the settings: red in the low byte, then green, then blue.
QColor settingscolor(int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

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

// The menu path of a key's item in the form the menus are walked ("File/&Save").
const EditorKey* keyofitem(const std::string& path) {
    for (const EditorKey& k : editorKeys)
        if (path == k.item) return &k;
    return nullptr;
}

class Host;
Host* host = nullptr;

class Host : public QObject, public EditorWindowHost {
public:
    explicit Host(MainWindow* main) : main_(main) {
        // Coming back to the program from another one checks the file of the editor that
        // becomes active.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                if (auto* w = dynamic_cast<EditorWindow*>(QApplication::activeWindow())) activated(w);
        });
    }
    ~Host() override {
        // The windows left at the end go with the host.
        for (EditorWindow* w : std::vector<EditorWindow*>(windows_)) delete w;
    }

    void show(TEditForm& form) override {
        const platform::FloatingPointGuard keep;
        EditorWindow* w = find(&form);
        if (!w) {
            w = new EditorWindow(main_, form.shared_from_this());
            windows_.push_back(w);
        }
        w->showWindow();
    }

    void closed(TEditForm& form) override {
        const platform::FloatingPointGuard keep;
        if (EditorWindow* w = find(&form)) w->gone();
        // The command box takes the keyboard (the main window made active).
        if (!main_->ended() && main_->isVisible()) main_->focusCommandBox();
    }

    EditorWindow* find(const TEditForm* form) const {
        for (EditorWindow* w : windows_)
            if (&w->form() == form) return w;
        return nullptr;
    }

    void forget(EditorWindow* w) { windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end()); }

    // What a handler changed in any window (a Save As of one, the look of all).
    void syncAll() {
        for (EditorWindow* w : std::vector<EditorWindow*>(windows_)) w->sync();
    }

    // Activating an editor's window checks its file for changes made outside, once the
    // event that activated it is over (and not while a command runs: the command that
    // showed the window has checked it).
    void activated(EditorWindow* window) {
        QPointer<EditorWindow> which(window);
        QTimer::singleShot(0, this, [this, which] {
            if (!which || main_->busy() || QApplication::activeModalWidget()) return;
            if (std::find(windows_.begin(), windows_.end(), which.data()) == windows_.end() || which->form().closed)
                return;
            TEditForm& form = which->form();
            which->run([&form] { form.FormActivate(); });
        });
    }

private:
    MainWindow* main_;
    std::vector<EditorWindow*> windows_;
};

}  // namespace

// ---- the text control ----

namespace {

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

// ---- the window ----

EditorWindow::EditorWindow(MainWindow* main, std::shared_ptr<TEditForm> form)
    : QWidget(nullptr, Qt::Window), main_(main), form_(std::move(form)) {
    // A window of the program's own, owned by no other window.
    setObjectName("EditForm");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(programicon());
    setWindowTitle(qs(form_->caption));
    items_ = form_->menu();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QMenuBar(this);
    column->setMenuBar(bar_);
    for (const MenuItem& item : items_) {
        if (item.caption == "Popup") continue;  // the pop-up menu of the text
        addItem(bar_, item, item.caption, true);
    }
    text_ = new EditorText(this, form_->Editor);
    column->addWidget(text_);
    // The window's keys, wherever the focus is inside it.
    for (const EditorKey& k : editorKeys) {
        auto* a = new QAction(this);
        a->setShortcut(QKeySequence::fromString(k.key));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        const std::string key = k.key;
        connect(a, &QAction::triggered, this, [this, key] {
            TEditForm& f = *form_;
            run([&f, &key] { f.pressKey(key); });
        });
        addAction(a);
    }
}

EditorWindow::~EditorWindow() {
    text_->detach();
    if (host) host->forget(this);
}

void EditorWindow::addItem(QWidget* where, const MenuItem& item, const std::string& path, bool inBar) {
    if (item.separator) {
        if (auto* m = qobject_cast<QMenu*>(where)) m->addSeparator();
        return;
    }
    if (!item.items.empty() && !item.onClick) {
        QMenu* menu = inBar ? static_cast<QMenuBar*>(where)->addMenu(qs(item.caption))
                            : static_cast<QMenu*>(where)->addMenu(qs(item.caption));
        menu->menuAction()->setVisible(item.isVisible());
        const MenuItem* parent = &item;
        connect(menu, &QMenu::aboutToShow, this, [this, menu, parent, path] { fillMenu(menu, *parent, path); });
        fillMenu(menu, item, path);
        return;
    }
    QString caption = qs(item.caption);
    if (!inBar)
        if (const EditorKey* k = keyofitem(path)) caption += QLatin1Char('\t') + QString(k->key);
    QAction* a = new QAction(caption, where);
    a->setEnabled(item.isEnabled());
    a->setVisible(item.isVisible());
    const MenuItem* it = &item;
    connect(a, &QAction::triggered, this, [this, it] {
        const MenuItem& chosen = *it;
        run([&chosen] {
            if (chosen.isEnabled() && chosen.onClick) chosen.onClick();
        });
    });
    where->addAction(a);
    if (item.caption == "&Run" && inBar) runItem_ = a;
}

void EditorWindow::fillMenu(QMenu* menu, const MenuItem& parent, const std::string& path) {
    // The items anew each time the menu opens: Undo only when there is something to undo,
    // the case changes only with a selection.
    menu->clear();
    for (const MenuItem& item : parent.items) addItem(menu, item, path + "/" + item.caption, false);
}

QAction* EditorWindow::menuAction(const QString& path) { return findmenuaction(bar_->actions(), path); }

void EditorWindow::popup(const QPoint& global) {
    for (const MenuItem& item : items_) {
        if (item.caption != "Popup") continue;
        QMenu menu(this);
        menu.setObjectName("PopupMenu1");
        fillMenu(&menu, item, "Popup");
        menu.exec(global);
        return;
    }
}

void EditorWindow::run(const std::function<void()>& handler) {
    QPointer<EditorWindow> self(this);
    const std::shared_ptr<TEditForm> keep = form_;
    main_->runMenuAction(handler);
    // A run typed the add command into the command box: its history shows it.
    main_->refreshHistory();
    if (host) host->syncAll();
    // The keyboard stays in the text while the window is the active one (the results show
    // beside it).
    if (self && !keep->closed && isVisible()) {
        if (QApplication::activeWindow() == this) text_->setFocus();
        snapshot(this);
    }
}

void EditorWindow::applyLook() {
    const WindowFont& f = form_->font;
    const bool same = look_ && f.name == shownFont_.name && f.size == shownFont_.size &&
                      f.color == shownFont_.color && f.bold == shownFont_.bold && f.italic == shownFont_.italic &&
                      f.underline == shownFont_.underline && f.strikeout == shownFont_.strikeout &&
                      form_->color == shownColor_;
    if (same) return;
    look_ = true;
    shownFont_ = f;
    shownColor_ = form_->color;
    QFont font = QFontDatabase::families().contains(qs(f.name)) ? QFont(qs(f.name))
                                                                 : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (f.size > 0) font.setPointSize(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeout);
    text_->setFont(font);
    QPalette p = text_->palette();
    p.setColor(QPalette::Base, settingscolor(form_->color));
    p.setColor(QPalette::Text, settingscolor(f.color));
    text_->setPalette(p);
}

void EditorWindow::sync() {
    if (form_->closed) return;
    const platform::FloatingPointGuard keep;
    setWindowTitle(qs(form_->caption));
    applyLook();
    for (const MenuItem& item : items_)
        if (runItem_ && item.caption == "&Run") runItem_->setEnabled(item.isEnabled());
    // A placement the editor was given (the Window menu keeps it on the screen).
    const Bounds& b = form_->bounds;
    const QRect want(b.left, b.top, b.width, b.height);
    if (shown_ && want.isValid() && !framepending(this) && outerframe(this) != want &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        place();
}

void EditorWindow::place() {
    Bounds& b = form_->bounds;
    const QRect frame = inside(QRect(b.left, b.top, std::max(b.width, 100), std::max(b.height, 80)), workarea());
    placing_ = true;
    placeframe(this, frame);
    placing_ = false;
    b = Bounds{frame.width(), frame.height(), frame.y(), frame.x()};
}

void EditorWindow::showWindow() {
    if (form_->closed) return;
    const bool first = !shown_;
    if (first) {
        text_->showAll();
        place();
        shown_ = true;
    }
    sync();
    if (isMinimized() || isMaximized()) showNormal();
    else show();
    raise();
    activateWindow();
    text_->setFocus();
    // The editor the command opened or brought forward keeps the keyboard when the command
    // ends.
    main_->keepKeyboardWith(this);
    if (first) {
        QPointer<EditorWindow> shown(this);
        QTimer::singleShot(0, this, [shown] {
            if (shown) snapshot(shown);
        });
    }
}

void EditorWindow::gone() {
    text_->detach();
    if (host) host->forget(this);
    // The windows of forms opened from it stay (the main window holds them), but for its own
    // find and replace dialogs, which go with it.
    for (QDialog* child : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        auto* d = dynamic_cast<FormDialog*>(child);
        Form* f = d ? d->form() : nullptr;
        if (!f || f == &form_->findDialog() || f == &form_->replaceDialog()) continue;
        const bool up = d->isVisible();
        d->setParent(main_, d->windowFlags());
        if (up) d->show();
    }
    hide();
    deleteLater();
}

bool EditorWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // The editor's placement is the window's outer frame on the screen (Save Window
            // Position keeps it).
            if (shown_ && !placing_ && !form_->closed && isVisible() && !framepending(this) &&
                !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
                const QRect g = outerframe(this);
                form_->bounds = Bounds{g.width(), g.height(), g.y(), g.x()};
            }
            break;
        case QEvent::WindowActivate:
            if (host && !form_->closed) host->activated(this);
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    // The window's close button: the editor's close, which may ask to save and may refuse
    // (then the window stays).
    if (form_->closed) {
        event->accept();
        return;
    }
    if (main_->busy()) {
        event->ignore();
        return;
    }
    {
        TEditForm& f = *form_;
        run([&f] { f.FormClose(); });
    }
    if (!form_->closed) event->ignore();
    else event->accept();
}

void installeditorwindows(MainWindow* main) {
    if (host) {
        editorWindowHost = nullptr;
        delete host;
        host = nullptr;
    }
    if (!main) return;
    host = new Host(main);
    editorWindowHost = host;
}

EditorWindow* editorwindow(const TEditForm* form) { return host ? host->find(form) : nullptr; }

}  // namespace gui
