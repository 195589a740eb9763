// The main window's menu bar and tool bar, built from the menu tree, and the tree's shortcut keys.
#include "gui/mainwindow.h"

#include <string>
#include <vector>

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "forms/dialogs.h"
#include "forms/mainform.h"
#include "platform/qt/qtext.h"
#include "shell/menu.h"

namespace gui {

namespace {

using platform::qs;

QString withoutamp(QString s) { return s.remove(QLatin1Char('&')); }

// The tool bar's buttons by the names of the menu tree's "Toolbar" entry: what each says and
// the icon of the desktop's theme that shows it.
struct ToolButton {
    const char* name;
    const char* text;
    const char* tip;
    const char* icon;
};
const ToolButton toolButtons[] = {
    {"FileOpenBtn", "Editor", "Open Editor", "document-new"},
    {"SpeedButton3", "Folder", "Change Directory", "folder-open"},
    {"SpeedButton4", "Font", "Change Font", "preferences-desktop-font"},
    {"SpeedButton5", "Look", "Look at a Bank", "system-search"},
    {"SpeedButton6", "Graph", "Graph Settings", "preferences-system"},
    {"CmdBtn", "Box", "Command Box at the Bottom", "go-bottom"},
    {"SpeedButton1", "Reference", "Command Reference", "help-contents"},
    {"SpeedButton2", "Run", "Run Add File", "system-run"},
    {"Load", "Load", "Load an Add File into the Execute Box", "document-open"},
};

// The item at a path of indices into the menu tree; null when the tree no longer has it.
MenuItem* itemat(const std::vector<int>& path) {
    std::vector<MenuItem>* level = &mainmenu();
    MenuItem* item = nullptr;
    for (int i : path) {
        if (i < 0 || i >= static_cast<int>(level->size())) return nullptr;
        item = &(*level)[static_cast<std::size_t>(i)];
        level = &item->items;
    }
    return item;
}

// The item of the menu tree whose shortcut is the key (hidden items too: their keys work);
// the path of indices to it, empty when none has it.
bool findshortcut(const std::vector<MenuItem>& level, const QKeySequence& key, std::vector<int>& path) {
    for (std::size_t i = 0; i < level.size(); ++i) {
        path.push_back(static_cast<int>(i));
        const MenuItem& item = level[i];
        if (!item.shortcut.empty() && item.onClick &&
            QKeySequence::fromString(QString::fromStdString(item.shortcut), QKeySequence::PortableText) == key)
            return true;
        if (findshortcut(item.items, key, path)) return true;
        path.pop_back();
    }
    return false;
}

}  // namespace

void MainWindow::keyPressEvent(QKeyEvent* event) {
    std::vector<int> path;
    if (!busy_ && !ended_ && findshortcut(mainmenu(), QKeySequence(event->keyCombination()), path)) {
        event->accept();
        runMainAction([path] {
            MenuItem* it = itemat(path);
            if (it && it->isEnabled() && it->onClick) it->onClick();
        });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::fillMenu(QMenu* menu, const std::vector<int>& path, bool opening) {
    MenuItem* parent = itemat(path);
    if (!parent) return;
    if (opening && parent->onOpen) parent->onOpen();
    parent = itemat(path);  // opening may rebuild the tree
    if (!parent) return;
    menu->clear();
    for (std::size_t i = 0; i < parent->items.size(); ++i) {
        const MenuItem& item = parent->items[i];
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        if (!item.isVisible()) continue;
        std::vector<int> sub = path;
        sub.push_back(static_cast<int>(i));
        if (!item.items.empty() && !item.onClick) {
            QMenu* child = menu->addMenu(qs(item.caption));
            child->setEnabled(item.isEnabled());
            connect(child, &QMenu::aboutToShow, this, [this, child, sub] { fillMenu(child, sub); });
            fillMenu(child, sub, false);
            continue;
        }
        // The shortcut key shows beside the caption (the main window takes the key itself); a
        // caption shortened for the menu shows whole in the status bar.
        const QString shown = qs(item.windowCaption.empty() ? item.caption : item.windowCaption);
        QAction* a = menu->addAction(item.shortcut.empty() ? shown : shown + "\t" + qs(item.shortcut));
        if (!item.windowCaption.empty()) a->setStatusTip(qs(plaincaption(item.caption)));
        a->setEnabled(item.isEnabled());
        if (item.checked) {
            a->setCheckable(true);
            a->setChecked(item.isChecked());
        }
        const std::string caption = item.caption;
        connect(a, &QAction::triggered, this, [this, sub, caption] {
            runMainAction([&] {
                MenuItem* it = itemat(sub);
                if (!it || it->caption != caption) return;
                if (it->onClick) it->onClick();
                else notavailable(plaincaption(caption));
            });
        });
    }
}

void MainWindow::buildMenus() {
    menuBar()->clear();
    for (QToolBar* old : findChildren<QToolBar*>("SpeedBar")) delete old;
    std::vector<MenuItem>& tree = mainmenu();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const MenuItem& top = tree[i];
        const std::vector<int> path{static_cast<int>(i)};
        if (top.caption == "Toolbar") {
            auto* bar = new QToolBar("Tool bar", this);
            bar->setObjectName("SpeedBar");
            bar->setMovable(false);
            bool icons = true;
            for (const ToolButton& b : toolButtons) icons = icons && QIcon::hasThemeIcon(b.icon);
            bar->setToolButtonStyle(icons ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
            for (std::size_t k = 0; k < top.items.size(); ++k) {
                const MenuItem& item = top.items[k];
                if (!item.isVisible()) continue;
                const ToolButton* look = nullptr;
                for (const ToolButton& b : toolButtons)
                    if (item.caption == b.name) look = &b;
                if (item.caption == "ExecuteBox") {
                    auto* box = new QLineEdit(bar);
                    box->setObjectName("ExecuteBox");
                    box->setPlaceholderText("add file");
                    box->setMaximumWidth(160);
                    connect(box, &QLineEdit::textChanged, this, [](const QString& t) { Main.executeBoxText = t.toStdString(); });
                    connect(box, &QLineEdit::returnPressed, this, [this] {
                        if (QAction* a = findChild<QAction*>("SpeedButton2")) a->trigger();
                    });
                    bar->addWidget(box);
                    continue;
                }
                QAction* a = bar->addAction(look ? QString(look->text) : qs(item.caption));
                a->setObjectName(qs(item.caption));
                if (look) {
                    a->setIcon(QIcon::fromTheme(look->icon));
                    a->setToolTip(look->tip);
                }
                if (item.checked) {
                    a->setCheckable(true);
                    a->setChecked(item.isChecked());
                }
                std::vector<int> sub = path;
                sub.push_back(static_cast<int>(k));
                const std::string caption = item.caption;
                connect(a, &QAction::triggered, this, [this, a, sub, caption] {
                    runMainAction([&] {
                        MenuItem* it = itemat(sub);
                        if (it && it->caption == caption && it->onClick) it->onClick();
                    });
                    if (MenuItem* it = itemat(sub); it && it->checked) a->setChecked(it->isChecked());
                });
            }
            addToolBar(Qt::TopToolBarArea, bar);
            bar->show();  // made after the window was shown
            continue;
        }
        if (top.items.empty()) {
            // A top-level item of its own (Editor).
            QAction* a = menuBar()->addAction(qs(top.caption));
            const std::string caption = top.caption;
            connect(a, &QAction::triggered, this, [this, path, caption] {
                runMainAction([&] {
                    MenuItem* it = itemat(path);
                    if (it && it->caption == caption && it->onClick) it->onClick();
                });
            });
            continue;
        }
        QMenu* menu = menuBar()->addMenu(qs(top.caption));
        connect(menu, &QMenu::aboutToShow, this, [this, menu, path] { fillMenu(menu, path); });
        fillMenu(menu, path);
    }
}

QAction* findmenuaction(const QList<QAction*>& bar, const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    QList<QAction*> level = bar;
    QAction* found = nullptr;
    for (const QString& part : parts) {
        found = nullptr;
        for (QAction* a : level)
            if (withoutamp(a->text().section(QLatin1Char('\t'), 0, 0)).compare(part, Qt::CaseInsensitive) == 0)
                found = a;
        if (!found) return nullptr;
        if (QMenu* m = found->menu()) {
            emit m->aboutToShow();
            level = m->actions();
        }
    }
    return found;
}

QAction* MainWindow::menuAction(const QString& path) { return findmenuaction(menuBar()->actions(), path); }

}  // namespace gui
