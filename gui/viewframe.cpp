// The frame of a data view's window: its menus from the model, then what it shows.
#include "gui/gridwindows_internal.h"

namespace gui {

namespace {

// The keys of the windows' menu items, by the item's path of captions without '&'.
struct Shortcut {
    const char* path;
    const char* keys;
};
const Shortcut shortcuts[] = {
    {"Close", "Esc"},           {"Copy", "Ctrl+C"},         {"File/Save", "Ctrl+S"},
    {"File/Close", "Esc"},      {"Edit/Delete", "Ctrl+D"},  {"Edit/Copy", "Ctrl+C"},
    {"Edit/Paste", "Ctrl+V"},   {"Find", "Ctrl+F"},         {"Hidden/FindAgain", "F3"},
};

QKeySequence shortcutof(const QString& path) {
    for (const Shortcut& s : shortcuts)
        if (path == QLatin1String(s.path)) return QKeySequence(QString::fromLatin1(s.keys));
    return {};
}

// The menu item at a path of indices into a window's menu; null when there is none.
MenuItem* itemat(std::vector<MenuItem>& menu, const std::vector<std::size_t>& path) {
    std::vector<MenuItem>* level = &menu;
    MenuItem* item = nullptr;
    for (std::size_t k : path) {
        if (k >= level->size()) return nullptr;
        item = &(*level)[k];
        level = &item->items;
    }
    return item;
}

}  // namespace

Frame::Frame(ViewWindow& model, Host& h) : QWidget(&h.window(), Qt::Window), model_(&model), host_(h) {
    setWindowIcon(programicon());
    setAttribute(Qt::WA_DeleteOnClose, false);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    bar_ = new QMenuBar(this);
    bar_->setNativeMenuBar(false);
    layout_->setMenuBar(bar_);
}

void Frame::run(const std::function<void()>& action) {
    host_.run([this, action] {
        if (model_) action();
    });
}

QAction* Frame::actionFor(const MenuItem& item, const std::vector<std::size_t>& path, const QString& name) {
    auto* a = new QAction(qs(item.caption), this);
    a->setObjectName(name);
    a->setShortcut(shortcutof(name));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);  // its key works wherever the window has the focus
    connect(a, &QAction::triggered, this, [this, path] {
        run([this, path] {
            MenuItem* it = itemat(model_->menu(), path);
            if (!it || !it->onClick || !it->isEnabled()) return;
            const std::function<void()> click = it->onClick;
            click();
        });
    });
    return a;
}

void Frame::addItems(QMenu* menu, const std::vector<MenuItem>& items, const std::vector<std::size_t>& at,
                     const QString& prefix, bool shown) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.separator) {
            if (menu) menu->addSeparator();
            continue;
        }
        std::vector<std::size_t> path = at;
        path.push_back(i);
        const QString name = prefix + qs(plaincaption(item.caption));
        // An item that is not shown keeps its key (the look window's Find Again).
        const bool visible = shown && item.isVisible();
        if (!item.items.empty() && !item.onClick) {
            QMenu* sub = nullptr;
            if (visible) {
                sub = menu ? menu->addMenu(qs(item.caption)) : bar_->addMenu(qs(item.caption));
                sub->setObjectName(name);
            }
            addItems(sub, item.items, path, name + "/", visible);
            continue;
        }
        QAction* a = actionFor(item, path, name);
        if (!visible) continue;
        if (menu) menu->addAction(a);
        else bar_->addAction(a);
    }
}

void Frame::buildMenus() { addItems(nullptr, model_->menu(), {}, QString(), true); }

}  // namespace gui
