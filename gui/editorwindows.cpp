#include "gui/editorwindows.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "gui/formdialog.h"
#include "gui/graphwindows.h"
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

    void focusText(TEditForm& form) override {
        const platform::FloatingPointGuard keep;
        if (EditorWindow* w = find(&form)) w->takeKeyboard();
    }

    EditorWindow* find(const TEditForm* form) const {
        for (EditorWindow* w : windows_)
            if (&w->form() == form) return w;
        return nullptr;
    }

    void graphActivated(QWidget* window, bool handingBack) {
        for (EditorWindow* w : std::vector<EditorWindow*>(windows_)) w->graphActivated(window, handingBack);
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
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &EditorWindow::otherWindowActive);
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

void EditorWindow::comeForward() {
    if (isMinimized()) showNormal();
    raise();
    // (Asked of the window manager only when it is not the active window yet.)
    if (QApplication::activeWindow() != this) activateWindow();
    text_->setFocus(Qt::OtherFocusReason);
    main_->keepKeyboardWith(this);
}

void EditorWindow::takeKeyboard() {
    if (form_->closed || !isVisible()) return;
    comeForward();
    // What the run drew stays in sight: the graph windows it showed come in front, and stay
    // there while the window manager has still to map them, to make them or this window
    // active (see inFront_).
    inFront_.clear();
    for (QWidget* w : keepgraphsinfront()) inFront_.push_back(Kept{w});
    claimed_ = !inFront_.empty();
    settleInFront();
}

void EditorWindow::keyboardBack(QWidget* from) {
    // (From one of them, made active as it appeared, also after the claim had ended: it holds
    // again, the window manager being still at the run's showing.)
    if (Kept* k = kept(from)) {
        k->handingBack = false;
        claimed_ = true;
    }
    if (form_->closed || !isVisible()) return;
    comeForward();
    if (claimed_) raiseInFront();
    settleInFront();
}

void EditorWindow::graphActivated(QWidget* window, bool handingBack) {
    Kept* k = kept(window);
    if (!k) return;
    if (handingBack) k->handingBack = true;
    // (Made active by the person: the window chosen stays in front.)
    else endClaim();
}

EditorWindow::Kept* EditorWindow::kept(const QWidget* window) {
    for (Kept& k : inFront_)
        if (window && k.window == window) return &k;
    return nullptr;
}

void EditorWindow::raiseInFront() {
    for (const Kept& k : inFront_)
        if (k.window && k.window->isVisible() && !k.window->isMinimized()) k.window->raise();
}

void EditorWindow::endClaim() {
    inFront_.clear();
    claimed_ = false;
}

void EditorWindow::settleInFront() {
    if (!claimed_ || QApplication::activeWindow() != this) return;
    for (const Kept& k : inFront_) {
        const QWidget* w = k.window;
        if (!w || !w->isVisible() || w->isMinimized()) continue;
        // Not mapped yet (the window manager may make it active as it maps it), or its
        // keyboard not given back yet.
        if (!w->windowHandle() || !w->windowHandle()->isExposed() || k.handingBack) return;
    }
    claimed_ = false;
}

void EditorWindow::otherWindowActive(QWindow* active) {
    // (No active window for a moment: the window manager passing the keyboard on.)
    if (inFront_.empty() || !active || active == windowHandle()) return;
    for (const Kept& k : inFront_)
        if (k.window && active == k.window->windowHandle()) return;
    // Another window of the program made active: the person's choice stands.
    endClaim();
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
            // Made active by the window manager as the window asked after a run: what the run
            // drew in front again (not when the person clicks the window: it comes in front).
            if (claimed_) {
                QPointer<EditorWindow> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (!self || !self->claimed_) return;
                    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
                        self->endClaim();
                        return;
                    }
                    self->raiseInFront();
                    self->settleInFront();
                });
            }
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

void graphwindowactivated(QWidget* window, bool handingBack) {
    if (host) host->graphActivated(window, handingBack);
}

}  // namespace gui
