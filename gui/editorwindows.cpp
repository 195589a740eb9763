#include "gui/editorwindows.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/mainwindow.h"
#include "gui/session.h"
#include "platform/qt/qt_platform.h"

namespace gui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A colour of the settings: red in the low byte, then green, then blue.
QColor settingscolor(int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

// True when the bytes are UTF-8 that the control shows line for line: no paragraph or line
// separator (U+2028, U+2029), which the control would take for breaks of its own.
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

QString withoutamp(QString s) {
    s = s.section(QLatin1Char('\t'), 0, 0);
    return s.remove(QLatin1Char('&'));
}

class Host;
Host* host = nullptr;

class Host : public QObject, public EditorWindowHost {
public:
    explicit Host(MainWindow* main) : main_(main) {
        // Activating an editor's window checks its file for changes made outside, once the
        // event that activated it is over (and not while a command runs: the command that
        // showed the window has checked it).
        connect(main->area(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            if (sub) activated(sub);
        });
        // So does coming back to the program from another one.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                if (QMdiSubWindow* sub = main_->area()->activeSubWindow()) activated(sub);
        });
    }

    void show(TEditForm& form) override {
        const platform::FloatingPointGuard keep;
        EditorWindow* w = find(&form);
        if (!w) {
            w = new EditorWindow(main_, form.shared_from_this());
            windows_.push_back(w);
        }
        w->showInArea();
    }

    void closed(TEditForm& form) override {
        const platform::FloatingPointGuard keep;
        if (EditorWindow* w = find(&form)) w->gone();
        // The command box takes the focus.
        main_->commandBox()->setFocus();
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

    MainWindow* main() const { return main_; }

private:
    void activated(QMdiSubWindow* sub) {
        QPointer<QMdiSubWindow> which(sub);
        QTimer::singleShot(0, this, [this, which] {
            if (!which || main_->busy() || QApplication::activeModalWidget()) return;
            for (EditorWindow* w : windows_)
                if (w->subWindow() == which && !w->form().closed) {
                    TEditForm& form = w->form();
                    w->run([&form] { form.FormActivate(); });
                    return;
                }
        });
    }

    MainWindow* main_;
    std::vector<EditorWindow*> windows_;
};

}  // namespace

// ---- the text control ----

EditorText::EditorText(EditorWindow* window, TextBuffer& buffer) : window_(window), buffer_(&buffer) {
    setObjectName("Editor");
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(false);  // Tab types a tab
    setUndoRedoEnabled(false);  // the text's own undo
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { controlChanged(position, removed, added); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { controlSelected(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { controlSelected(); });
    buffer_->setListener(this);
}

EditorText::~EditorText() { detach(); }

void EditorText::detach() {
    if (buffer_) buffer_->setListener(nullptr);
    buffer_ = nullptr;
}

QString EditorText::decode(std::string_view bytes) const {
    const auto n = static_cast<qsizetype>(bytes.size());
    return utf8_ ? QString::fromUtf8(bytes.data(), n) : QString::fromLatin1(bytes.data(), n);
}

std::string EditorText::encode(const QString& text) const {
    const QByteArray bytes = utf8_ ? text.toUtf8() : text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString EditorText::lines(std::size_t first, std::size_t last) const {
    const std::string& t = buffer_->bytes();
    const std::size_t from = buffer_->lineStart(first), to = buffer_->lineTextEnd(last);
    QString text = decode(std::string_view(t).substr(from, to - from));
    if (first != last) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

void EditorText::showAll() {
    if (!buffer_) return;
    utf8_ = showableutf8(buffer_->bytes());
    ++quiet_;
    setPlainText(lines(0, buffer_->lineCount() - 1));
    --quiet_;
    selectionChanged();
}

int EditorText::controlPosition(std::size_t byte) const {
    const std::size_t line = buffer_->lineOf(byte);
    const std::size_t start = buffer_->lineStart(line);
    const std::size_t column = std::min(byte, buffer_->lineTextEnd(line)) - start;
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(line));
    if (!block.isValid()) return document()->characterCount() - 1;
    const int offset = utf8_ ? static_cast<int>(decode(std::string_view(buffer_->bytes()).substr(start, column)).size())
                             : static_cast<int>(column);
    return block.position() + std::min(offset, block.length() - 1);
}

std::size_t EditorText::textPosition(int position) const {
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) block = document()->lastBlock();
    const auto line = static_cast<std::size_t>(block.blockNumber());
    const int column = std::clamp(position - block.position(), 0, block.length() - 1);
    const std::size_t bytes = utf8_ ? static_cast<std::size_t>(block.text().left(column).toUtf8().size())
                                    : static_cast<std::size_t>(column);
    return std::min(buffer_->lineStart(line) + bytes, buffer_->lineTextEnd(line));
}

void EditorText::textChanged(std::size_t pos, std::size_t, std::size_t inserted) {
    if (forwarding_ || !buffer_) return;
    const platform::FloatingPointGuard keep;
    // The lines from the one that holds the change to the one that holds its end are shown
    // anew; those before and after it stand as they are (the bytes that make their breaks
    // are untouched).
    const std::size_t first = buffer_->lineOf(pos);
    const std::size_t last = buffer_->lineOf(pos + inserted);
    const std::size_t after = buffer_->lineCount() - 1 - last;
    const int blocks = document()->blockCount();
    const std::string_view changed =
        std::string_view(buffer_->bytes())
            .substr(buffer_->lineStart(first), buffer_->lineTextEnd(last) - buffer_->lineStart(first));
    if ((first == 0 && after == 0) || static_cast<std::size_t>(blocks) < first + after + 1 ||
        (utf8_ && !showableutf8(changed))) {
        showAll();
        return;
    }
    const QTextBlock from = document()->findBlockByNumber(static_cast<int>(first));
    const QTextBlock to = document()->findBlockByNumber(blocks - 1 - static_cast<int>(after));
    QTextCursor c(document());
    c.setPosition(from.position());
    c.setPosition(to.position() + to.length() - 1, QTextCursor::KeepAnchor);
    ++quiet_;
    c.insertText(lines(first, last));
    --quiet_;
}

void EditorText::selectionChanged() {
    if (forwarding_ || !buffer_) return;
    const platform::FloatingPointGuard keep;
    const std::size_t start = buffer_->selStart(), end = buffer_->selEnd();
    QTextCursor c = textCursor();
    if (textPosition(c.selectionStart()) == start && textPosition(c.selectionEnd()) == end) return;
    c.setPosition(controlPosition(start));
    c.setPosition(controlPosition(end), QTextCursor::KeepAnchor);
    ++quiet_;
    setTextCursor(c);
    --quiet_;
    ensureCursorVisible();
}

void EditorText::controlChanged(int position, int, int added) {
    if (quiet_ || !buffer_) return;
    const platform::FloatingPointGuard keep;
    // The control's lines from the change's first to its last stand for the text's lines
    // between the same unchanged lines before and after; the bytes that differ are the edit.
    QTextDocument* doc = document();
    QTextBlock first = doc->findBlock(position);
    QTextBlock last = doc->findBlock(position + added);
    if (!first.isValid()) first = doc->lastBlock();
    if (!last.isValid()) last = doc->lastBlock();
    const auto after = static_cast<std::size_t>(doc->blockCount() - 1 - last.blockNumber());
    const auto firstLine = static_cast<std::size_t>(first.blockNumber());
    if (buffer_->lineCount() < firstLine + after + 1) {
        // Out of step (cannot happen while every change goes through here): the text wins.
        showAll();
        return;
    }
    const std::size_t lastLine = buffer_->lineCount() - 1 - after;
    const std::string lineBreak = buffer_->lineBreak();
    std::string now;
    for (QTextBlock b = first;; b = b.next()) {
        now += encode(b.text());
        if (b == last || !b.isValid()) break;
        now += lineBreak;
    }
    const std::string& was = buffer_->bytes();
    const std::size_t from = buffer_->lineStart(firstLine), to = buffer_->lineTextEnd(lastLine);
    std::size_t same = 0;
    while (same < now.size() && from + same < to && now[same] == was[from + same]) ++same;
    std::size_t tail = 0;
    while (tail < now.size() - same && to - tail > from + same && now[now.size() - 1 - tail] == was[to - 1 - tail])
        ++tail;
    if (same == now.size() && from + same == to) return;  // no change of the text (a format)
    forwarding_ = true;
    buffer_->type(from + same, to - tail - from - same, std::string_view(now).substr(same, now.size() - same - tail));
    forwarding_ = false;
    window_->form().EditorChange();
    // Breaks of a file's own kinds may join or part (a LF typed after a lone CR is one break
    // with it): the lines are shown again as the text has them.
    if (static_cast<std::size_t>(doc->blockCount()) != buffer_->lineCount()) {
        const std::size_t keepStart = buffer_->selStart();
        showAll();
        buffer_->setCaret(keepStart);
    }
    controlSelected();
    window_->sync();
}

void EditorText::controlSelected() {
    if (quiet_ || !buffer_) return;
    const QTextCursor c = textCursor();
    const std::size_t start = textPosition(c.selectionStart()), end = textPosition(c.selectionEnd());
    if (buffer_->selStart() == start && buffer_->selEnd() == end) return;
    forwarding_ = true;
    buffer_->select(start, end - start);
    forwarding_ = false;
}

bool EditorText::event(QEvent* event) {
    // The window's keys are its own (Ctrl+C is the editor's Copy, Ctrl+Z its Undo), not the
    // control's: the control does not claim them ahead of the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const EditorKey& k : editorKeys)
            if (QKeySequence::fromString(k.key) == pressed) {
                event->ignore();
                return true;
            }
    }
    return QPlainTextEdit::event(event);
}

void EditorText::contextMenuEvent(QContextMenuEvent* event) { window_->popup(event->globalPos()); }

// ---- the window ----

EditorWindow::EditorWindow(MainWindow* main, std::shared_ptr<TEditForm> form)
    : main_(main), form_(std::move(form)) {
    setObjectName("EditForm");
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

QAction* EditorWindow::menuAction(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    QList<QAction*> level = bar_->actions();
    QAction* found = nullptr;
    for (const QString& part : parts) {
        found = nullptr;
        for (QAction* a : level)
            if (withoutamp(a->text()).compare(part, Qt::CaseInsensitive) == 0) found = a;
        if (!found) return nullptr;
        if (QMenu* m = found->menu()) {
            emit m->aboutToShow();
            level = m->actions();
        }
    }
    return found;
}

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
    if (self && !keep->closed && sub_ && sub_->isVisible() && main_->area()->activeSubWindow() == sub_) {
        text_->setFocus();
        snapshot(sub_);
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
    if (form_->closed || !sub_) return;
    const platform::FloatingPointGuard keep;
    sub_->setWindowTitle(qs(form_->caption));
    applyLook();
    for (const MenuItem& item : items_)
        if (runItem_ && item.caption == "&Run") runItem_->setEnabled(item.isEnabled());
    const Bounds& b = form_->bounds;
    const QRect want(b.left, b.top, b.width, b.height);
    if (want.isValid() && sub_->geometry() != want && !sub_->isMaximized() && !sub_->isMinimized())
        sub_->setGeometry(want);
}

void EditorWindow::showInArea() {
    if (form_->closed) return;
    const bool first = sub_ == nullptr;
    if (first) {
        sub_ = main_->addWindow(this, qs(form_->caption));
        sub_->setObjectName("EditorWindow");
        // Within the window area, as large as the editors' placement says where it fits.
        Bounds& b = form_->bounds;
        const QSize area = main_->area()->viewport()->size();
        if (area.width() > 100 && area.height() > 100) {
            b.width = std::clamp(b.width, 100, area.width());
            b.height = std::clamp(b.height, 80, area.height());
            b.left = std::clamp(b.left, 0, area.width() - b.width);
            b.top = std::clamp(b.top, 0, area.height() - b.height);
        }
        sub_->installEventFilter(this);
        text_->showAll();
    }
    sync();
    if (sub_->isMinimized() || sub_->isMaximized()) sub_->showNormal();
    sub_->show();
    main_->area()->setActiveSubWindow(sub_);
    text_->setFocus();
    if (first) {
        QPointer<QMdiSubWindow> shown(sub_);
        QTimer::singleShot(0, this, [shown] {
            if (shown) snapshot(shown);
        });
    }
}

void EditorWindow::gone() {
    text_->detach();
    if (host) host->forget(this);
    if (sub_) {
        sub_->removeEventFilter(this);
        sub_->hide();
        sub_->deleteLater();
    } else {
        deleteLater();
    }
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != sub_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // The editor's placement is the window's (Save Window Position keeps it).
            if (!form_->closed && !sub_->isMaximized() && !sub_->isMinimized()) {
                const QRect g = sub_->geometry();
                form_->bounds = Bounds{g.width(), g.height(), g.y(), g.x()};
            }
            break;
        case QEvent::Close:
            // The window's close button: the editor's close, which may ask to save and may
            // refuse (then the window stays).
            if (form_->closed) break;
            if (main_->busy()) {
                event->ignore();
                return true;
            }
            {
                TEditForm& f = *form_;
                run([&f] { f.FormClose(); });
            }
            if (!form_->closed) {
                event->ignore();
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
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
